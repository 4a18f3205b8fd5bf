/*
 * Chooses the paste keystroke for a window from its class names, each matched lower-cased against
 * two fixed sets of terminal names. A window whose names are in neither set pastes with Control+V.
 */
#include "PasteKeys.h"

#include <QSet>

// The name sets are function-local statics, built on the first call and shared by later ones.
PasteKeys pasteKeysFor(const QStringList &windowClass)
{
    // Terminals of the xterm family paste the selection on Shift+Insert and take Control+
    // Shift+V as a literal character.
    static const QSet<QString> xtermFamily{
        QStringLiteral("xterm"),  QStringLiteral("uxterm"), QStringLiteral("lxterm"),       QStringLiteral("koi8rxterm"),
        QStringLiteral("rxvt"),   QStringLiteral("urxvt"),  QStringLiteral("rxvt-unicode"), QStringLiteral("mrxvt"),
        QStringLiteral("aterm"),  QStringLiteral("eterm"),  QStringLiteral("kterm"),        QStringLiteral("wterm"),
        QStringLiteral("9term"),
    };
    // The others paste the clipboard on Control+Shift+V, where Control+V is a literal
    // character.
    static const QSet<QString> terminals{
        QStringLiteral("gnome-terminal"), QStringLiteral("gnome-terminal-server"), QStringLiteral("konsole"),
        QStringLiteral("xfce4-terminal"), QStringLiteral("terminator"),           QStringLiteral("tilix"),
        QStringLiteral("alacritty"),      QStringLiteral("kitty"),                QStringLiteral("st"),
        QStringLiteral("st-256color"),    QStringLiteral("lxterminal"),           QStringLiteral("mate-terminal"),
        QStringLiteral("qterminal"),      QStringLiteral("terminology"),          QStringLiteral("sakura"),
        QStringLiteral("guake"),          QStringLiteral("tilda"),                QStringLiteral("wezterm"),
        QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("foot"),         QStringLiteral("footclient"),
        QStringLiteral("yakuake"),        QStringLiteral("cool-retro-term"),      QStringLiteral("deepin-terminal"),
        QStringLiteral("roxterm"),        QStringLiteral("kgx"),                  QStringLiteral("org.gnome.console"),
        QStringLiteral("ptyxis"),         QStringLiteral("org.gnome.ptyxis"),     QStringLiteral("terminix"),
        QStringLiteral("mlterm"),         QStringLiteral("zutty"),                QStringLiteral("contour"),
        QStringLiteral("x-terminal-emulator"),
    };
    // The xterm family is checked over all names before the other terminals, so a window with
    // names from both sets gets Shift+Insert; e.g. ("urxvt", "konsole") gives shiftInsert.
    for (const QString &name : windowClass)
        if (xtermFamily.contains(name.toLower()))
            return PasteKeys::shiftInsert;
    // Matching is exact after lower-casing: "Konsole" matches, "konsole-extra" does not.
    for (const QString &name : windowClass)
        if (terminals.contains(name.toLower()))
            return PasteKeys::controlShiftV;
    // An empty list, or names of no known terminal, ends here with the keystroke of ordinary
    // applications.
    return PasteKeys::controlV;
}
