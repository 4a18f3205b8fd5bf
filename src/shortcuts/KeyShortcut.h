#pragma once
// The global dictation shortcut: a key code and modifier bits in the stored numbering
// (49 is the space bar; 0x1000 Control, 0x0800 Option). A single-modifier shortcut has
// modifiers 0 and the modifier key's own code.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

struct KeyShortcut
{
    quint32 keyCode = 49;
    quint32 modifiers = 0x1800;

    // Control-Option-Space.
    static KeyShortcut defaultShortcut() { return KeyShortcut{49, 0x1800}; }

    // Compact JSON object with the members "keyCode" and "modifiers".
    QByteArray toJson() const;
    // Both members are required and must be unsigned 32-bit integers; anything else is none.
    static std::optional<KeyShortcut> fromJson(const QByteArray &json);

    friend bool operator==(const KeyShortcut &, const KeyShortcut &) = default;
};
