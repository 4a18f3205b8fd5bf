#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

// A turning arc on a faint track, shown while Parlo transcribes and inserts. Its colour
// cycles like the waveform's, from when it appeared.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(bool animated, int size = 22, QWidget *parent = nullptr);

    // Without animation the arc stands still and stays coral.
    void setAnimated(bool animated);
    bool isAnimated() const { return m_animated; }
    bool isTicking() const { return m_timer.isActive(); }

    QColor colour() const;
    double angle() const;
    void setContentOpacity(qreal opacity);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateTimer();

    bool m_animated;
    int m_size;
    QElapsedTimer m_start;
    qreal m_opacity = 1.0;
    QTimer m_timer;
};
