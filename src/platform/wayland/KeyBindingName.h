#pragma once
// A key combination as compositors and portals name it in their bindings: the names of the
// held modifiers, in the order Control, Alt, Shift, Super, then the key's keysym name, joined
// by "+" ("Ctrl+Mod1+space" for sway, "CTRL+ALT+space" for the portal).

#include <QString>

#include <array>
#include <optional>

// modifierNames: the names of Control, Alt, Shift and Super, in that order. None for a key
// without a keysym.
std::optional<QString> keyBindingName(quint32 keyCode, quint32 modifiers,
                                      const std::array<const char *, 4> &modifierNames);
