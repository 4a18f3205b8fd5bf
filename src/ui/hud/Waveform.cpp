#include "Waveform.h"

#include "HudDrawing.h"
#include "dictation/DictationCoordinator.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

Waveform::Waveform(DictationCoordinator &coordinator, bool animated, QWidget *parent)
    : QWidget(parent), m_coordinator(coordinator), m_animated(animated)
{
    m_start.start();
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(Hud::kFrameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Waveform::tick);
}

QSize Waveform::sizeHint() const { return {Hud::kWaveformWidth, Hud::kWaveformHeight}; }

void Waveform::setAnimated(bool animated)
{
    if (animated == m_animated)
        return;
    m_animated = animated;
    updateTimer();
    update();
}

QColor Waveform::barColour() const { return m_animated ? Hud::cycleColour(m_lastTick) : Hud::coral(); }

void Waveform::setContentOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void Waveform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void Waveform::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void Waveform::updateTimer()
{
    // No wake-ups at all unless someone can see the bars move.
    if (m_animated && isVisible())
        m_timer.start();
    else
        m_timer.stop();
}

void Waveform::tick()
{
    m_lastTick = seconds();
    m_history.push(m_lastTick, m_coordinator.recorder().level());
    update();
}

void Waveform::paintEvent(QPaintEvent *)
{
    if (!m_animated) {
        // A paused timeline still shows the level of the moment it is drawn.
        m_lastTick = seconds();
        m_history.push(m_lastTick, m_coordinator.recorder().level());
    }

    QPainterPath bars;
    const auto &samples = m_history.samples();
    const double radius = Hud::kBarWidth / 2;
    for (int i = 0; i < Hud::kBarCount; ++i) {
        const double h = Hud::barHeight(samples[size_t(i)]);
        bars.addRoundedRect(QRectF(i * Hud::kBarPitch, (Hud::kWaveformHeight - h) / 2, Hud::kBarWidth, h), radius,
                            radius);
    }

    // The fade of the oldest bars is a mask; with one colour for all bars it is the same as
    // a gradient from clear to that colour.
    const QColor colour = barColour();
    QColor clear = colour;
    clear.setAlphaF(0);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(Hud::kWaveformFade, colour);
    gradient.setColorAt(1, colour);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.fillPath(bars, gradient);
}
