#pragma once
// The symbols of the settings and onboarding windows, all monochrome in the colour of the text
// around them: for an action that icon themes name (back, refresh, delete…) the theme's
// symbolic icon, otherwise a drawing of our own, so no button or row ever shows a blank icon
// or a theme's icon that means something else.

#include <QColor>
#include <QIcon>

enum class Symbol {
    gear,
    microphone,
    text,
    waveform,
    hand,
    info,
    chevronLeft,
    chevronRight,
    updateArrows,
    arrowClockwise,
    arrowCounterclockwise,
    trash,
    lockShield,
    network,
    globe,
    checkmarkShield,
    heart,
    arrowUpRight,
    checkmarkCircle,
    exclamationCircle,
    exclamationTriangle,
    xmarkCircle,
    arrowDownCircle,
    textCursor,
};

namespace SettingsIcons {

// The theme's symbolic icon for the symbol where it has one, else our drawing; either in `ink`
// (the palette's text colour when invalid).
QIcon icon(Symbol symbol, const QColor &ink = {});
// For a button: drawn in the button's text colour, so it shows on the button's face.
QIcon buttonIcon(Symbol symbol, const QPalette &palette);
// Always our drawing: for symbols whose colour carries meaning (a permission's state).
QIcon drawn(Symbol symbol, const QColor &ink);
// The freedesktop symbolic icon name tried first; empty for the symbols only we draw.
QString themeName(Symbol symbol);

} // namespace SettingsIcons
