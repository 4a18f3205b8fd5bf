#include "Waveform.h"

#include "HudDrawing.h"
#include "dictation/DictationCoordinator.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

Waveform::Waveform(DictationCoordinator &coordinator, bool animated, QWidget *parent)
    : AnimatedView(animated, parent), m_coordinator(coordinator)
{
    setFixedSize(sizeHint());
}

QSize Waveform::sizeHint() const { return {Hud::kWaveformWidth, Hud::kWaveformHeight}; }

QColor Waveform::barColour() const { return isAnimated() ? Hud::cycleColour(m_lastTick) : Hud::coral(); }

void Waveform::tick()
{
    m_lastTick = secondsShown();
    m_history.push(m_lastTick, m_coordinator.recorder().level());
    update();
}

void Waveform::paintEvent(QPaintEvent *)
{
    if (!isAnimated()) {
        // A paused timeline still shows the level of the moment it is drawn.
        m_lastTick = secondsShown();
        m_history.push(m_lastTick, m_coordinator.recorder().level());
    }

    const auto &samples = m_history.samples();
    const double radius = Hud::kBarWidth / 2;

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
    beginPaint(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    // One bar at a time: Qt hands a large antialiased fill to a pool of threads, which at 60
    // frames a second costs thousands of thread wake-ups; a single bar it draws on the spot.
    for (int i = 0; i < Hud::kBarCount; ++i) {
        const double h = Hud::barHeight(samples[size_t(i)]);
        painter.drawRoundedRect(QRectF(i * Hud::kBarPitch, (Hud::kWaveformHeight - h) / 2, Hud::kBarWidth, h), radius,
                                radius);
    }
}
