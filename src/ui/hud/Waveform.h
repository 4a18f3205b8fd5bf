#pragma once

#include "AnimatedView.h"
#include "LevelHistory.h"

class DictationCoordinator;

// The live microphone level while recording: 28 bars scrolling from right to left, the
// oldest fading out on the left, their colour slowly cycling between coral and teal.
// Created when a recording begins, so each one starts flat and at coral.
class Waveform : public AnimatedView
{
    Q_OBJECT

public:
    Waveform(DictationCoordinator &coordinator, bool animated, QWidget *parent = nullptr);

    // Without animation the bars stay coral and are refreshed only when redrawn for
    // another reason.

    const LevelHistory &history() const { return m_history; }
    QColor barColour() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick() override;

    DictationCoordinator &m_coordinator;
    LevelHistory m_history;
    double m_lastTick = 0.0;
};
