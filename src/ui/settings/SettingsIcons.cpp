/*
 * Produces the settings symbols as QIcons in a given colour. icon() prefers the theme's symbolic
 * icon named by themeName() and recolours it to the ink with inInk(); otherwise it falls back to
 * drawn(). drawn() paints the symbol with draw() through drawnIcon and caches the result per
 * symbol and colour. buttonIcon() is icon() in the palette's button text colour. The drawings are
 * laid out around a centre at (16, 16), and outlined strokes use pen() with round caps and joins.
 */
#include "SettingsIcons.h"

#include "ui/DrawnIcon.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <cmath>

namespace SettingsIcons {

namespace {

// Default width of outlined strokes; some symbols pass a thinner or thicker width to pen().
constexpr double kStroke = 2.4;

QPen pen(const QColor &ink, double width = kStroke)
{
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Strokes in the brush's colour, so it relies on draw() having set the brush to the ink first.
// Left runs from x 20 to a tip at 11 and back; right mirrors this from 12 to 21.
void chevron(QPainter &p, bool left)
{
    QPainterPath path;
    const double x0 = left ? 20 : 12, x1 = left ? 11 : 21;
    path.moveTo(x0, 6);
    path.lineTo(x1, 16);
    path.lineTo(x0, 26);
    p.setPen(pen(p.brush().color(), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A circular arrow around the centre, open at the top, its head clockwise or not.
void circularArrow(QPainter &p, const QColor &ink, bool clockwise)
{
    p.setPen(pen(ink));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(6, 6, 20, 20);
    // Qt measures arcs in sixteenths of a degree, counterclockwise positive. Clockwise starts at
    // 60° and sweeps -300° to end at 120°; counterclockwise starts at 120° and sweeps +300° to
    // 60°. Either way the gap spans 60° to 120°, over the top.
    const int start = clockwise ? 60 : 120;
    p.drawArc(ring, start * 16, (clockwise ? -300 : 300) * 16);
    // The head sits at the arc's start.
    const double a = start * M_PI / 180.0;
    // Y is subtracted because screen y grows downward; at 60° the tip lands at (21, about 7.3) on
    // the radius-10 ring.
    const QPointF tip(16 + 10 * std::cos(a), 16 - 10 * std::sin(a));
    // Mirrors the head's two barbs so they point back along the arc in either direction.
    const double dir = clockwise ? 1 : -1;
    QPainterPath head;
    head.moveTo(tip + QPointF(-5 * dir, -2));
    head.lineTo(tip);
    head.lineTo(tip + QPointF(-1 * dir, 5));
    p.drawPath(head);
}

void shield(QPainter &p, const QColor &ink)
{
    QPainterPath path;
    path.moveTo(16, 3);
    path.cubicTo(20, 6, 24, 7, 27, 7);
    path.cubicTo(27, 18, 23, 25, 16, 29);
    path.cubicTo(9, 25, 5, 18, 5, 7);
    path.cubicTo(8, 7, 12, 6, 16, 3);
    p.setPen(pen(ink));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void globeLines(QPainter &p, const QColor &ink)
{
    p.setPen(pen(ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, 24, 24));
    p.drawEllipse(QRectF(10.5, 4, 11, 24));
    p.drawLine(QPointF(4, 16), QPointF(28, 16));
    p.drawLine(QPointF(6.5, 10), QPointF(25.5, 10));
    p.drawLine(QPointF(6.5, 22), QPointF(25.5, 22));
}

void draw(QPainter &p, Symbol symbol, const QColor &ink)
{
    // Filled shapes use this ink brush; outlined cases reset the brush to NoBrush before stroking.
    p.setBrush(ink);
    switch (symbol) {
    case Symbol::gear: {
        p.setPen(Qt::NoPen);
        QPainterPath teeth;
        // Eight teeth at 45° steps, each a rounded rect from 14 to 6 units above the centre. The
        // radius-9.5 body overlaps their inner ends, so the union is one shape, and the radius-4
        // hole is then cut out of it.
        for (int i = 0; i < 8; ++i) {
            QTransform t;
            t.translate(16, 16);
            t.rotate(i * 45);
            QPainterPath tooth;
            tooth.addRoundedRect(QRectF(-2.6, -14, 5.2, 8), 1.2, 1.2);
            teeth.addPath(t.map(tooth));
        }
        QPainterPath body;
        body.addEllipse(QPointF(16, 16), 9.5, 9.5);
        QPainterPath hole;
        hole.addEllipse(QPointF(16, 16), 4, 4);
        p.drawPath(teeth.united(body).subtracted(hole));
        break;
    }
    case Symbol::microphone:
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(11, 3, 10, 17), 5, 5);
        p.setPen(pen(ink));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(7, 8, 18, 16), 180 * 16, 180 * 16);
        p.drawLine(QPointF(16, 24), QPointF(16, 28.5));
        p.drawLine(QPointF(11, 28.5), QPointF(21, 28.5));
        break;
    case Symbol::text: {
        // "A" and a smaller "a": text and its language.
        QFont font = QApplication::font();
        font.setPixelSize(22);
        font.setBold(true);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(0, 2, 20, 28), Qt::AlignCenter, QStringLiteral("A"));
        font.setPixelSize(15);
        p.setFont(font);
        p.drawText(QRectF(16, 9, 16, 22), Qt::AlignCenter, QStringLiteral("a"));
        break;
    }
    case Symbol::waveform: {
        p.setPen(Qt::NoPen);
        const std::array<double, 7> heights{6, 14, 22, 12, 18, 9, 5};
        // Seven bars at a 3.8 step from x 3.2, the last starting at 26. Each is centred on y 16
        // with its height taken from the table.
        for (size_t i = 0; i < heights.size(); ++i)
            p.drawRoundedRect(QRectF(3.2 + 3.8 * i, 16 - heights[i] / 2, 2.6, heights[i]), 1.3, 1.3);
        break;
    }
    case Symbol::hand: {
        p.setPen(Qt::NoPen);
        QPainterPath hand;
        hand.addRoundedRect(QRectF(8, 14, 16, 15), 6, 6);
        const std::array<double, 4> tops{7, 4, 5, 8};
        // Four fingers 4.2 apart from x 8, their tops taken from the table, overlap the palm's top
        // edge. The thumb rectangle is rotated -40° about (8, 22) before it joins the union.
        for (size_t i = 0; i < tops.size(); ++i)
            hand.addRoundedRect(QRectF(8 + 4.2 * i, tops[i], 3.4, 14), 1.7, 1.7);
        QTransform thumb;
        thumb.translate(8, 22);
        thumb.rotate(-40);
        QPainterPath t;
        t.addRoundedRect(QRectF(-8, -2, 10, 3.6), 1.8, 1.8);
        hand = hand.united(thumb.map(t));
        // simplified() merges the overlapping subpaths, so the fill shows no seams where they
        // cross.
        p.drawPath(hand.simplified());
        break;
    }
    case Symbol::info: {
        p.setPen(pen(ink));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(4, 4, 24, 24));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(16, 10.5), 1.8, 1.8);
        p.drawRoundedRect(QRectF(14.6, 14, 2.8, 10), 1.2, 1.2);
        break;
    }
    case Symbol::chevronLeft:
    case Symbol::chevronRight:
        chevron(p, symbol == Symbol::chevronLeft);
        break;
    case Symbol::updateArrows: {
        p.setPen(pen(ink));
        p.setBrush(Qt::NoBrush);
        // Two 150° arcs on one ring, 30–180° and 210–360°, leave 30° gaps at the left and right.
        // The heads at (6, 16.5) and (26, 15.5) sit in those gaps.
        p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 150 * 16);
        p.drawArc(QRectF(6, 6, 20, 20), 210 * 16, 150 * 16);
        QPainterPath heads;
        heads.moveTo(2.5, 13);
        heads.lineTo(6, 16.5);
        heads.lineTo(9.5, 13);
        heads.moveTo(22.5, 19);
        heads.lineTo(26, 15.5);
        heads.lineTo(29.5, 19);
        p.drawPath(heads);
        break;
    }
    case Symbol::arrowClockwise:
    case Symbol::arrowCounterclockwise:
        circularArrow(p, ink, symbol == Symbol::arrowClockwise);
        break;
    case Symbol::trash:
        p.setPen(pen(ink));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(5, 8), QPointF(27, 8));
        p.drawRoundedRect(QRectF(12.5, 3.5, 7, 4.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(8, 8, 16, 20), 2.5, 2.5);
        p.drawLine(QPointF(13, 13), QPointF(13, 23));
        p.drawLine(QPointF(19, 13), QPointF(19, 23));
        break;
    case Symbol::lockShield:
        shield(p, ink);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(11.5, 14.5, 9, 7.5), 1.5, 1.5);
        p.setPen(pen(ink, 1.8));
        p.setBrush(Qt::NoBrush);
        // Upper half-ellipse forming the shackle above the filled body.
        p.drawArc(QRectF(13, 9.5, 6, 9), 0, 180 * 16);
        break;
    case Symbol::network:
    case Symbol::globe:
        globeLines(p, ink);
        break;
    case Symbol::checkmarkShield: {
        // shield() leaves the ink stroke pen and NoBrush set, and the tick reuses both.
        shield(p, ink);
        QPainterPath tick;
        tick.moveTo(11, 16);
        tick.lineTo(14.5, 19.5);
        tick.lineTo(21, 12);
        p.drawPath(tick);
        break;
    }
    case Symbol::heart: {
        QPainterPath heart;
        heart.moveTo(16, 27);
        heart.cubicTo(2, 18, 3, 6, 10, 6);
        heart.cubicTo(13, 6, 15, 8, 16, 10.5);
        heart.cubicTo(17, 8, 19, 6, 22, 6);
        heart.cubicTo(29, 6, 30, 18, 16, 27);
        p.setPen(pen(ink));
        p.setBrush(Qt::NoBrush);
        p.drawPath(heart);
        break;
    }
    case Symbol::arrowUpRight: {
        p.setPen(pen(ink, 2.6));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(8, 24), QPointF(23, 9));
        QPainterPath head;
        head.moveTo(12, 8.5);
        head.lineTo(23.5, 8.5);
        head.lineTo(23.5, 20);
        p.drawPath(head);
        break;
    }
    case Symbol::checkmarkCircle: {
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        QPainterPath tick;
        tick.moveTo(10, 16.5);
        tick.lineTo(14.5, 21);
        tick.lineTo(22.5, 11.5);
        // The tick is white whatever the ink, drawn over the filled disc.
        p.setPen(pen(Qt::white, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    case Symbol::exclamationCircle:
        p.setPen(pen(ink));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(4, 4, 24, 24));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(14.6, 8.5, 2.8, 11), 1.3, 1.3);
        p.drawEllipse(QPointF(16, 23), 1.8, 1.8);
        break;
    case Symbol::exclamationTriangle: {
        // Filled, with the mark cut out, so it reads in the warning colour alone.
        QPainterPath triangle;
        triangle.moveTo(16, 3.5);
        triangle.lineTo(29.5, 27.5);
        triangle.lineTo(2.5, 27.5);
        triangle.closeSubpath();
        QPainterPath mark;
        mark.addRoundedRect(QRectF(14.6, 11, 2.8, 9), 1.3, 1.3);
        mark.addEllipse(QPointF(16, 23.5), 1.7, 1.7);
        // The brush set at the start of draw() still holds the ink, so the triangle is both filled
        // and outlined.
        p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(triangle);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::transparent);
        // Clear composition erases the mark's pixels, leaving it transparent inside the filled
        // triangle.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawPath(mark);
        break;
    }
    case Symbol::xmarkCircle:
        p.setPen(pen(ink));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(4, 4, 24, 24));
        p.drawLine(QPointF(11.5, 11.5), QPointF(20.5, 20.5));
        p.drawLine(QPointF(20.5, 11.5), QPointF(11.5, 20.5));
        break;
    case Symbol::arrowDownCircle: {
        p.setPen(pen(ink));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(4, 4, 24, 24));
        p.drawLine(QPointF(16, 9.5), QPointF(16, 22));
        QPainterPath head;
        head.moveTo(10.5, 16.5);
        head.lineTo(16, 22);
        head.lineTo(21.5, 16.5);
        p.drawPath(head);
        break;
    }
    case Symbol::textCursor:
        p.setPen(pen(ink));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(16, 6), QPointF(16, 26));
        p.drawLine(QPointF(11, 4.5), QPointF(14, 6));
        p.drawLine(QPointF(21, 4.5), QPointF(18, 6));
        p.drawLine(QPointF(11, 27.5), QPointF(14, 26));
        p.drawLine(QPointF(21, 27.5), QPointF(18, 26));
        break;
    }
}

} // namespace

QIcon drawn(Symbol symbol, const QColor &ink)
{
    // Drawn once per symbol and colour: a pane that shows a model's state draws the same few
    // symbols on every row, and a state change must not wait for the paint.
    static QHash<std::pair<int, QRgb>, QIcon> drawings;
    // The key pairs the symbol's enum value with the colour's RGBA, so the same colour at another
    // alpha gets its own drawing. Entries are never removed, so each pair drawn stays for the
    // process.
    const std::pair<int, QRgb> key(int(symbol), ink.rgba());
    const auto found = drawings.constFind(key);
    if (found != drawings.constEnd())
        return *found;
    // insert() returns an iterator to the stored icon, and its value is returned.
    return drawings.insert(key, drawnIcon([&](QPainter &p) { draw(p, symbol, ink); })).value();
}

QString themeName(Symbol symbol)
{
    // Only actions every icon theme draws with the meaning meant, and only their symbolic form:
    // a theme's full-colour icons (a music note, a flag, a star) say something else and would
    // stand out among our monochrome drawings. The sections and steps are Parlo's own set.
    switch (symbol) {
    case Symbol::chevronLeft:
        return QStringLiteral("go-previous-symbolic");
    case Symbol::chevronRight:
        return QStringLiteral("go-next-symbolic");
    case Symbol::arrowClockwise:
        return QStringLiteral("view-refresh-symbolic");
    case Symbol::trash:
        return QStringLiteral("user-trash-symbolic");
    case Symbol::xmarkCircle:
        return QStringLiteral("process-stop-symbolic");
    default:
        return {};
    }
}

namespace {

// A symbolic icon is a shape, drawn in the colour of the text around it (as GTK does): the
// theme's own fill would vanish on a dark window.
QIcon inInk(const QIcon &symbolic, const QColor &ink)
{
    QIcon icon;
    // Each size is rendered and tinted on its own. A size whose pixmap comes back null is skipped,
    // and if every size is null the returned icon is empty.
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = symbolic.pixmap(QSize(size, size));
        if (pixmap.isNull())
            continue;
        QPainter p(&pixmap);
        // SourceIn keeps the pixmap's alpha and replaces its colour with the ink, so only the
        // shape survives.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pixmap.rect(), ink);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon icon(Symbol symbol, const QColor &ink)
{
    // An invalid ink falls back to the application palette's window text colour.
    const QColor color = ink.isValid() ? ink : QApplication::palette().color(QPalette::WindowText);
    const QString name = themeName(symbol);
    // The theme is used only when a name exists and the current theme has an icon of that name;
    // otherwise our drawing is used.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return inInk(QIcon::fromTheme(name), color);
    return drawn(symbol, color);
}

QIcon buttonIcon(Symbol symbol, const QPalette &palette)
{
    return icon(symbol, palette.color(QPalette::ButtonText));
}

} // namespace SettingsIcons
