#pragma once
// The one map between the stored key codes of KeyShortcut and X keysyms: letters, digits,
// F-keys, the named keys, the modifier keys (Right Super = Super_R, Left Alt = Alt_L, …),
// punctuation, arrows and the navigation block. A key without an entry cannot be used.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace KeysymTable {

// The XKB name of the physical key with the stored key code ("AC01" is the key right of Caps
// Lock, which prints A on a US layout and Q on a French one); none for a key without a fixed
// place (Fn). Names do not change with the layout, so a stored code keeps meaning one key.
std::optional<QByteArray> physicalKeyName(quint32 keyCode);
// The stored key code of the physical key with this XKB name (aliases such as LMTA resolved
// by the caller).
std::optional<quint16> keyCodeForPhysicalName(const QByteArray &name);

// keysym is an X KeySym. Letters match in either case; a few aliases (ISO_Level3_Shift,
// the right Alt of many layouts, is Right Alt) map onto the same code.
std::optional<quint16> keyCodeForKeysym(unsigned long keysym);
// The keysym that stands for the stored key code.
std::optional<unsigned long> keysymForKeyCode(quint32 keyCode);

} // namespace KeysymTable
