#include "Spinner.h"

#include "HudDrawing.h"

#include <QDateTime>
#include <QPainter>

Spinner::Spinner(bool animated, int size, QWidget *parent) : AnimatedView(animated, parent), m_size(size)
{
    setFixedSize(sizeHint());
}

QColor Spinner::colour() const
{
    return isAnimated() ? Hud::cycleColour(secondsShown()) : Hud::coral();
}

double Spinner::angle() const
{
    return isAnimated() ? Hud::spinnerAngle(QDateTime::currentMSecsSinceEpoch()) : 0.0;
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    beginPaint(painter);

    // The stroke stays inside the frame.
    const double inset = Hud::kSpinnerLineWidth / 2;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QColor full = colour();
    QColor track = full;
    track.setAlphaF(full.alphaF() * Hud::kSpinnerTrackOpacity);

    // Each stroke is drawn in two halves: Qt hands a large antialiased fill to a pool of
    // threads, which at 60 frames a second costs hundreds of thread wake-ups; small ones it
    // draws on the spot. The track's halves meet on a pixel boundary without overlapping;
    // the arc is opaque, so its halves may overlap.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, Hud::kSpinnerLineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(circle, 0, 180 * 16);
    painter.drawArc(circle, 180 * 16, 180 * 16);

    // From three o'clock, clockwise; Qt counts angles anticlockwise in sixteenths.
    painter.setPen(QPen(full, Hud::kSpinnerLineWidth, Qt::SolidLine, Qt::RoundCap));
    const int start = -qRound(angle() * 16);
    const int half = -qRound(Hud::kSpinnerArc * 360 * 16 / 2);
    painter.drawArc(circle, start, half);
    painter.drawArc(circle, start + half, half);
}
