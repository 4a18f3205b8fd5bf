/*
 * Builds a binding name for a key code and modifier mask: KeysymTable gives the key's keysym,
 * xkbcommon gives that keysym's name, and the name of each set modifier bit comes before it,
 * joined by "+".
 */
#include "KeyBindingName.h"

#include "core/KeyShortcut.h"
#include "platform/freedesktop/KeysymTable.h"

#include <QStringList>

#include <xkbcommon/xkbcommon.h>

std::optional<QString> keyBindingName(quint32 keyCode, quint32 modifiers,
                                      const std::array<const char *, 4> &modifierNames)
{
    const auto keysym = KeysymTable::keysymForKeyCode(keyCode);
    if (!keysym)
        return std::nullopt;
    char name[64];
    if (xkb_keysym_get_name(xkb_keysym_t(*keysym), name, sizeof name) <= 0)
        return std::nullopt;
    // Indexed in step with modifierNames, so this order decides which name each modifier bit gets.
    const quint32 bits[] = {KeyShortcut::controlBit, KeyShortcut::optionBit, KeyShortcut::shiftBit,
                            KeyShortcut::commandBit};
    QStringList parts;
    for (size_t i = 0; i < modifierNames.size(); ++i)
        if (modifiers & bits[i])
            parts << QString::fromLatin1(modifierNames[i]);
    parts << QString::fromLatin1(name);
    return parts.join(u'+');
}
