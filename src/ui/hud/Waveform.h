#pragma once

#include "LevelHistory.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class DictationCoordinator;

// The live microphone level while recording: 28 bars scrolling from right to left, the
// oldest fading out on the left, their colour slowly cycling between coral and teal.
// Created when a recording begins, so each one starts flat and at coral.
class Waveform : public QWidget
{
    Q_OBJECT

public:
    Waveform(DictationCoordinator &coordinator, bool animated, QWidget *parent = nullptr);

    // Without animation the bars stay coral and are refreshed only when redrawn for
    // another reason.
    void setAnimated(bool animated);
    bool isAnimated() const { return m_animated; }
    // True while the frame timer runs: only when shown and animated.
    bool isTicking() const { return m_timer.isActive(); }

    const LevelHistory &history() const { return m_history; }
    QColor barColour() const;
    // Used by the HUD's cross-fade between its two states.
    void setContentOpacity(qreal opacity);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();
    void updateTimer();
    double seconds() const { return double(m_start.elapsed()) / 1000.0; }

    DictationCoordinator &m_coordinator;
    bool m_animated;
    LevelHistory m_history;
    QElapsedTimer m_start;
    double m_lastTick = 0.0;
    qreal m_opacity = 1.0;
    QTimer m_timer;
};
