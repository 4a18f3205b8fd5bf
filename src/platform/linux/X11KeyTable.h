#pragma once
// The one map between the stored key codes of KeyShortcut and X keysyms: letters, digits,
// F-keys, the named keys, the modifier keys (Right Super = Super_R, Left Alt = Alt_L, …),
// punctuation, arrows and the navigation block. A key without an entry cannot be used.

#include <QtGlobal>

#include <optional>

namespace X11KeyTable {

// keysym is an X KeySym. Letters match in either case; a few aliases (ISO_Level3_Shift,
// the right Alt of many layouts, is Right Alt) map onto the same code.
std::optional<quint16> keyCodeForKeysym(unsigned long keysym);
// The keysym that stands for the stored key code.
std::optional<unsigned long> keysymForKeyCode(quint32 keyCode);

} // namespace X11KeyTable
