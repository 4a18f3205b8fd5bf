#pragma once
// The symbols of the settings and onboarding windows: the desktop's icon theme where it has a
// fitting icon, otherwise a drawing of our own in the palette's text colour, so no button or
// row ever shows a blank icon.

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

// The theme's icon for the symbol, falling back to our drawing in `ink` (the palette's text
// colour when invalid).
QIcon icon(Symbol symbol, const QColor &ink = {});
// For a button: drawn in the button's text colour, so it shows on the button's face.
QIcon buttonIcon(Symbol symbol, const QPalette &palette);
// Always our drawing: for symbols whose colour carries meaning (a permission's state).
QIcon drawn(Symbol symbol, const QColor &ink);
// The freedesktop icon-theme name tried first.
QString themeName(Symbol symbol);

} // namespace SettingsIcons
