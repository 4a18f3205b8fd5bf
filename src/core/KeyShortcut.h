#pragma once
// The global dictation shortcut: a key code and modifier bits in the stored numbering
// (49 is the space bar; 0x1000 Ctrl, 0x0800 Alt). A single-modifier shortcut has
// modifiers 0 and the modifier key's own code.
//
// The numbers are the same on every platform; only the window-system layer maps them to
// its own keys (see platform/freedesktop/KeysymTable.h).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <span>

struct KeyShortcut
{
    quint32 keyCode = 49;
    quint32 modifiers = 0x1800;

    // Modifier bits of a key combination.
    static constexpr quint32 commandBit = 0x100;
    static constexpr quint32 shiftBit = 0x200;
    static constexpr quint32 capsLockBit = 0x400; // may be present; never shown, never enough
    static constexpr quint32 optionBit = 0x800;
    static constexpr quint32 controlBit = 0x1000;
    static constexpr quint32 modifierMask = commandBit | shiftBit | optionBit | controlBit; // 0x1B00

    // A key that may form a shortcut on its own, with the event flag set while it is held.
    struct ModifierKey
    {
        quint16 keyCode;
        const char16_t *name;
        quint64 eventFlag;
    };
    struct KeyNameEntry
    {
        quint16 keyCode;
        const char16_t *name;
    };

    // What the user's keyboard layout prints on a key: the characters of its first two shift
    // levels, empty where a level gives none (a dead key, a function key).
    struct KeyCap
    {
        QString base;
        QString shifted;
    };
    // The layout's cap of the key with a stored code; none when unknown.
    using KeyCapLookup = std::function<std::optional<KeyCap>(quint32 keyCode)>;

    // Ctrl+Alt+Space.
    static KeyShortcut defaultShortcut() { return KeyShortcut{49, 0x1800}; }

    // The nine single-modifier keys (Right Super … Fn).
    static std::span<const ModifierKey> modifierKeyNames();
    static std::optional<ModifierKey> modifierKey(quint32 keyCode);
    // The 53 named keys of a combination.
    static std::span<const KeyNameEntry> keyNames();
    // The key's display name; "Key " and the decimal code for a key without one.
    static QString keyName(quint32 keyCode);
    // The key's name as the user's layout shows it: a key the table names with a word (Space,
    // F5, Esc) keeps it; a letter or digit key, and a key that prints a letter or digit, is
    // named by its cap (the key right of Caps Lock reads "Q" on a French layout, the key right
    // of P "Ü" on a German one; a key with a digit on either level, that digit). Otherwise keyName.
    static QString keyName(quint32 keyCode, const std::optional<KeyCap> &cap);

    // Built from a key-down event: its key code and the Super, Shift, Alt and Ctrl flags of
    // the event; Function and Caps Lock are not carried over.
    static KeyShortcut fromKeyEvent(quint32 keyCode, quint64 modifierFlags);

    // The one message for a shortcut that is not valid.
    static QString invalidMessage();
    // The message for a combination the system keeps for itself, naming it as shown.
    static QString reservedMessage(const QString &shown);

    bool isSingleModifier() const;
    // A combination with at least one of Ctrl, Alt, Shift, Super, or a single modifier key alone.
    bool isValid() const;
    // Ctrl+Alt with F1…F12 (Super may be added, not Shift): the X server and the compositors
    // switch to a text console with it, so no application ever gets the key.
    bool isReserved() const;
    // "Ctrl+Alt+Space", "Shift+Super+K", "Right Super": the modifiers in the order Ctrl, Alt,
    // Shift, Super, then the key, joined by "+".
    QString displayString() const;
    // The same content, one string per keycap.
    QStringList keycapLabels() const;
    // The same, with the key named as the user's layout prints it.
    QString displayString(const KeyCapLookup &caps) const;
    QStringList keycapLabels(const KeyCapLookup &caps) const;

    // Compact JSON object with the members "keyCode" and "modifiers".
    QByteArray toJson() const;
    // Both members are required and must be unsigned 32-bit integers; anything else is none.
    static std::optional<KeyShortcut> fromJson(const QByteArray &json);

    friend bool operator==(const KeyShortcut &, const KeyShortcut &) = default;
};
