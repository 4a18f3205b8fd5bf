#include "TrayIcons.h"

#include "ui/DrawnIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace TrayIcons {

namespace {

const QColor kCoral = QColor::fromRgbF(0.94f, 0.50f, 0.43f);
const QColor kAmber = QColor::fromRgbF(0.96f, 0.70f, 0.20f);

// Five rounded bars of a level meter, centred on the grid.
void bars(QPainter &p, const QColor &color, const std::array<double, 5> &heights, double top = 16)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (size_t i = 0; i < heights.size(); ++i) {
        const double h = heights[i];
        p.drawRoundedRect(QRectF(6 + 4.5 * i, top - h / 2, 2.6, h), 1.3, 1.3);
    }
}

} // namespace

QIcon idle(const QColor &ink)
{
    return drawnIcon([&](QPainter &p) {
        // A speech bubble holding a short waveform.
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(2.5, 3.5, 27, 20), 7, 7);
        QPainterPath tail;
        tail.moveTo(9, 22);
        tail.lineTo(7, 29);
        tail.lineTo(15, 23);
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(bubble.united(tail));
        bars(p, ink, {4, 9, 13, 8, 4}, 13.5);
    });
}

QIcon recording()
{
    return drawnIcon([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCoral);
        p.drawEllipse(QRectF(1, 1, 30, 30));
        bars(p, Qt::white, {5, 11, 16, 10, 5});
    });
}

QIcon busy(const QColor &ink)
{
    return drawnIcon([&](QPainter &p) {
        bars(p, ink, {5, 11, 16, 10, 5}, 13);
        p.setBrush(ink);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QRectF(19 + 4 * i, 25, 3, 3));
    });
}

QIcon warning()
{
    return drawnIcon([](QPainter &p) {
        QPainterPath triangle;
        triangle.moveTo(16, 2.5);
        triangle.lineTo(30, 28.5);
        triangle.lineTo(2, 28.5);
        triangle.closeSubpath();
        p.setPen(QPen(kAmber, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kAmber);
        p.drawPath(triangle);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(14.6, 10, 2.8, 10), 1.4, 1.4);
        p.drawEllipse(QRectF(14.5, 22.5, 3, 3));
    });
}

QIcon forState(const DictationState &state, const QColor &ink)
{
    switch (state.kind()) {
    case DictationState::Kind::idle:
        return idle(ink);
    case DictationState::Kind::recording:
        return recording();
    case DictationState::Kind::transcribing:
    case DictationState::Kind::inserting:
        return busy(ink);
    case DictationState::Kind::error:
        return warning();
    }
    return idle(ink);
}

} // namespace TrayIcons
