/*
 * Chooses what the settings say about the shortcut mechanism: a description per mechanism kind,
 * and a warning for a single modifier key that the mechanism cannot deliver.
 */
#include "ShortcutDelivery.h"

namespace ShortcutDelivery {

QString description(const ShortcutMechanism &mechanism)
{
    switch (mechanism.kind) {
    case ShortcutMechanism::Kind::x11KeyGrab:
        return QStringLiteral("The shortcut works in any app while Parlo is running.");
    case ShortcutMechanism::Kind::swayBinding:
        return QStringLiteral("sway delivers the shortcut through a key binding that Parlo adds while it runs.");
    case ShortcutMechanism::Kind::globalShortcutsPortal:
        return QStringLiteral("Your desktop's global shortcuts service delivers the shortcut.");
    case ShortcutMechanism::Kind::desktopCommand:
        break;
    }
    // Reached for desktopCommand and for any kind the switch does not name.
    return QStringLiteral("This desktop doesn't let apps hold a shortcut. "
                          "Bind “parlo --toggle” in your desktop's keyboard shortcut settings.");
}

std::optional<QString> warning(const ShortcutMechanism &mechanism, const KeyShortcut &shortcut)
{
    // Modifiers 0 alone is not enough: a bare letter also has 0 but is no modifier key, and gets
    // no warning here.
    const bool singleModifier = shortcut.modifiers == 0 && KeyShortcut::modifierKey(shortcut.keyCode);
    if (!singleModifier || mechanism.deliversSingleModifier)
        return std::nullopt;
    return shortcut.displayString() + QStringLiteral(" alone can't reach Parlo on this desktop. Choose a key combination.");
}

} // namespace ShortcutDelivery
