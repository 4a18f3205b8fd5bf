#include "Spinner.h"

#include "HudDrawing.h"

#include <QDateTime>
#include <QPainter>

Spinner::Spinner(bool animated, int size, QWidget *parent) : QWidget(parent), m_animated(animated), m_size(size)
{
    m_start.start();
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(Hud::kFrameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void Spinner::setAnimated(bool animated)
{
    if (animated == m_animated)
        return;
    m_animated = animated;
    updateTimer();
    update();
}

QColor Spinner::colour() const
{
    return m_animated ? Hud::cycleColour(double(m_start.elapsed()) / 1000.0) : Hud::coral();
}

double Spinner::angle() const
{
    return m_animated ? Hud::spinnerAngle(QDateTime::currentMSecsSinceEpoch()) : 0.0;
}

void Spinner::setContentOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void Spinner::updateTimer()
{
    if (m_animated && isVisible())
        m_timer.start();
    else
        m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);

    // The stroke stays inside the frame.
    const double inset = Hud::kSpinnerLineWidth / 2;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QColor full = colour();
    QColor track = full;
    track.setAlphaF(full.alphaF() * Hud::kSpinnerTrackOpacity);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, Hud::kSpinnerLineWidth));
    painter.drawEllipse(circle);

    // From three o'clock, clockwise; Qt counts angles anticlockwise in sixteenths.
    painter.setPen(QPen(full, Hud::kSpinnerLineWidth, Qt::SolidLine, Qt::RoundCap));
    const int start = -qRound(angle() * 16);
    const int span = -qRound(Hud::kSpinnerArc * 360 * 16);
    painter.drawArc(circle, start, span);
}
