#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

// A part of the HUD that moves: it redraws on a frame timer that runs only while the part is
// shown and animated, so a hidden HUD costs no wake-ups at all. It lies wholly on the
// capsule's flat fill and paints that itself, so the capsule is not redrawn under it each frame.
class AnimatedView : public QWidget
{
    Q_OBJECT

public:
    // Without animation the part stands still and is drawn only when something else redraws it.
    void setAnimated(bool animated);
    bool isAnimated() const { return m_animated; }
    // True while the frame timer runs.
    bool isTicking() const { return m_timer.isActive(); }
    // Used by the HUD's cross-fade between its two states.
    void setContentOpacity(qreal opacity);

protected:
    AnimatedView(bool animated, QWidget *parent);

    // One frame; by default just a redraw.
    virtual void tick() { update(); }
    double secondsShown() const { return double(m_start.elapsed()) / 1000.0; }
    // A painter on the capsule's fill, antialiased, at the cross-fade's opacity.
    void beginPaint(QPainter &painter);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();

    bool m_animated;
    QElapsedTimer m_start;
    qreal m_opacity = 1.0;
    QTimer m_timer;
};
