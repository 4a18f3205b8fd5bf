/*
 * Draws the tray icon's images as vector paths on a 32 × 32 grid through drawnIcon, so they need
 * no image files, and turns the two monochrome marks into symbolic SVG text. forState picks the
 * image for a dictation state. The idle and busy marks take an ink colour from the caller, while
 * the recording and warning images use fixed coral and amber. idleShape and busyShape feed both
 * the painted icons and symbolicSvg, so the drawn icon and the symbolic file share one outline.
 */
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
QPainterPath bars(const std::array<double, 5> &heights, double top = 16)
{
    QPainterPath path;
    for (size_t i = 0; i < heights.size(); ++i) {
        const double h = heights[i];
        // Bar i starts at x = 6 + 4.5·i and is 2.6 wide, so the five bars span x = 6 to 26.6. Each
        // bar is centred vertically on `top`; for example, h = 13 with top = 13.5 runs from y = 7
        // to 20.
        path.addRoundedRect(QRectF(6 + 4.5 * i, top - h / 2, 2.6, h), 1.3, 1.3);
    }
    return path;
}

} // namespace

QPainterPath idleShape()
{
    // A speech bubble holding a short waveform; the bubble's line as an outline of its own, so
    // the whole mark is one filled shape (as a symbolic icon must be, to be recoloured).
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2.5, 3.5, 27, 20), 7, 7);
    QPainterPath tail;
    tail.moveTo(9, 22);
    tail.lineTo(7, 29);
    tail.lineTo(15, 23);
    QPainterPathStroker line(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Stroking the bubble and tail together gives a ring-shaped outline with a hollow inside,
    // instead of a solid bubble that would hide the bars.
    QPainterPath shape = line.createStroke(bubble.united(tail));
    shape.addPath(bars({4, 9, 13, 8, 4}, 13.5));
    // With the winding rule, overlapping parts add together instead of cancelling, and
    // simplified() then merges them into one outline.
    shape.setFillRule(Qt::WindingFill);
    return shape.simplified();
}

QPainterPath busyShape()
{
    QPainterPath shape = bars({5, 11, 16, 10, 5}, 13);
    for (int i = 0; i < 3; ++i)
        shape.addEllipse(QRectF(19 + 4 * i, 25, 3, 3));
    return shape;
}

QIcon idle(const QColor &ink)
{
    return drawnIcon([&](QPainter &p) { p.fillPath(idleShape(), ink); });
}

QIcon recording()
{
    return drawnIcon([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCoral);
        // The coral disc nearly fills the grid. The white bars are centred on y = 16, inside the
        // disc.
        p.drawEllipse(QRectF(1, 1, 30, 30));
        p.fillPath(bars({5, 11, 16, 10, 5}), Qt::white);
    });
}

QIcon busy(const QColor &ink)
{
    return drawnIcon([&](QPainter &p) { p.fillPath(busyShape(), ink); });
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
        // The exclamation mark's stroke and dot are drawn in black over the amber triangle.
        p.drawRoundedRect(QRectF(14.6, 10, 2.8, 10), 1.4, 1.4);
        p.drawEllipse(QRectF(14.5, 22.5, 3, 3));
    });
}

QString symbolicName(const DictationState &state)
{
    switch (state.kind()) {
    case DictationState::Kind::idle:
        return QStringLiteral("parlo-tray-idle-symbolic");
    case DictationState::Kind::transcribing:
    case DictationState::Kind::inserting:
        return QStringLiteral("parlo-tray-busy-symbolic");
    case DictationState::Kind::recording:
    case DictationState::Kind::error:
        break;
    }
    // Recording and error have coloured icons with no symbolic version, so they return an empty
    // name.
    return {};
}

QByteArray symbolicSvg(const QPainterPath &shape)
{
    // Drawn in the text colour of the desktop's scheme: GNOME fills every path with the panel's
    // foreground; Plasma replaces the ColorScheme-Text colour.
    QByteArray data;
    const auto number = [](double v) { return QByteArray::number(v, 'f', 3); };
    for (int i = 0; i < shape.elementCount(); ++i) {
        const QPainterPath::Element e = shape.elementAt(i);
        if (e.isMoveTo()) {
            data += " M" + number(e.x) + ' ' + number(e.y);
        } else if (e.isLineTo()) {
            data += " L" + number(e.x) + ' ' + number(e.y);
        } else if (e.isCurveTo()) {
            // Qt stores a cubic as one CurveTo element (the first control point) followed by two
            // data elements (the second control point and the end point). All three are read here,
            // and i skips past the two data elements.
            const QPainterPath::Element c2 = shape.elementAt(i + 1), end = shape.elementAt(i + 2);
            data += " C" + number(e.x) + ' ' + number(e.y) + ' ' + number(c2.x) + ' ' + number(c2.y) + ' '
                + number(end.x) + ' ' + number(end.y);
            i += 2;
        }
    }
    const QByteArray rule = shape.fillRule() == Qt::WindingFill ? "nonzero" : "evenodd";
    // A 16 × 16 size with a 32 × 32 viewBox draws the grid at half scale.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 32 32\">\n"
           "<style id=\"current-color-scheme\">.ColorScheme-Text { color: #232629; }</style>\n"
           "<path class=\"ColorScheme-Text\" fill=\"currentColor\" fill-rule=\""
        + rule + "\" d=\"" + data.trimmed() + "\"/>\n</svg>\n";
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
    // This is reached only for a kind value outside the enum; it falls back to the idle mark.
    return idle(ink);
}

} // namespace TrayIcons
