#pragma once

#include "AnimatedView.h"

// A turning arc on a faint track, shown while Parlo transcribes and inserts. Its colour
// cycles like the waveform's, from when it appeared.
class Spinner : public AnimatedView
{
    Q_OBJECT

public:
    explicit Spinner(bool animated, int size = 22, QWidget *parent = nullptr);

    // Without animation the arc stands still and stays coral.

    QColor colour() const;
    double angle() const;

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
};
