/*
 * Gives moving HUD parts a frame timer that runs only while the widget is both visible and
 * animated, plus a shared paint start: the capsule fill, antialiasing and the cross-fade opacity.
 */
#include "AnimatedView.h"

#include "HudDrawing.h"

#include <QPainter>

AnimatedView::AnimatedView(bool animated, QWidget *parent) : QWidget(parent), m_animated(animated)
{
    m_start.start();
    // Clicks pass through to the widget below. The opaque-paint flag holds because `beginPaint`
    // fills the whole rect.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A precise timer keeps frames close to the 17 ms interval.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(Hud::kFrameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void AnimatedView::setAnimated(bool animated)
{
    if (animated == m_animated)
        return;
    m_animated = animated;
    updateTimer();
    update();
}

void AnimatedView::setContentOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void AnimatedView::beginPaint(QPainter &painter)
{
    painter.fillRect(rect(), Hud::capsuleFill());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
}

void AnimatedView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void AnimatedView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

// `showEvent`, `hideEvent` and `setAnimated` all route through this one check.
void AnimatedView::updateTimer()
{
    if (m_animated && isVisible())
        m_timer.start();
    else
        m_timer.stop();
}
