/*
 * Implements the stored dictation shortcut: its JSON form, the rules for whether it is valid or
 * reserved, and the names shown for it. Two tables drive the naming: the nine keys that may stand
 * alone as a shortcut, each with the event flag it raises, and the named keys of a combination.
 * keycapLabels lists the held modifiers in the order Ctrl, Alt, Shift, Super, then the key name.
 * The lookup overloads replace only that last label with what the user's layout prints.
 * fromKeyEvent turns event flags into stored modifier bits, and isValid and isSingleModifier
 * decide what counts as a usable shortcut.
 */
#include "KeyShortcut.h"

#include "core/KeyEvent.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Searched front to back by modifierKey, and each code appears once. The Left and Right key of a
// pair share one event flag, so the flag alone cannot tell them apart.
constexpr std::array<KeyShortcut::ModifierKey, 9> kModifierKeys{{
    {54, u"Right Super", KeyEventFlag::command},
    {55, u"Left Super", KeyEventFlag::command},
    {56, u"Left Shift", KeyEventFlag::shift},
    {60, u"Right Shift", KeyEventFlag::shift},
    {58, u"Left Alt", KeyEventFlag::option},
    {61, u"Right Alt", KeyEventFlag::option},
    {59, u"Left Ctrl", KeyEventFlag::control},
    {62, u"Right Ctrl", KeyEventFlag::control},
    {63, u"Fn", KeyEventFlag::function},
}};

// Searched front to back by both keyName overloads, and each code appears once. The one-character
// names mark the letter and digit keys, which the layout-aware keyName may rename by their cap;
// word names such as Space or F5 always stay.
constexpr std::array<KeyShortcut::KeyNameEntry, 53> kKeyNames{{
    {49, u"Space"}, {36, u"Return"}, {48, u"Tab"}, {51, u"Backspace"}, {53, u"Esc"},
    {122, u"F1"}, {120, u"F2"}, {99, u"F3"}, {118, u"F4"}, {96, u"F5"}, {97, u"F6"},
    {98, u"F7"}, {100, u"F8"}, {101, u"F9"}, {109, u"F10"}, {103, u"F11"}, {111, u"F12"},
    {0, u"A"}, {11, u"B"}, {8, u"C"}, {2, u"D"}, {14, u"E"}, {3, u"F"}, {5, u"G"}, {4, u"H"},
    {34, u"I"}, {38, u"J"}, {40, u"K"}, {37, u"L"}, {46, u"M"}, {45, u"N"}, {31, u"O"},
    {35, u"P"}, {12, u"Q"}, {15, u"R"}, {1, u"S"}, {17, u"T"}, {32, u"U"}, {9, u"V"},
    {13, u"W"}, {7, u"X"}, {16, u"Y"}, {6, u"Z"},
    {18, u"1"}, {19, u"2"}, {20, u"3"}, {21, u"4"}, {23, u"5"}, {22, u"6"}, {26, u"7"},
    {28, u"8"}, {25, u"9"}, {29, u"0"},
}};

// The name of each modifier bit as Linux desktops write it, in display order.
constexpr std::array<std::pair<quint32, const char16_t *>, 4> kModifierNames{{
    {KeyShortcut::controlBit, u"Ctrl"},
    {KeyShortcut::optionBit, u"Alt"},
    {KeyShortcut::shiftBit, u"Shift"},
    {KeyShortcut::commandBit, u"Super"},
}};

// Accepts only a JSON number that is a whole value from 0 to the quint32 maximum, so -1, 1.5 or
// 5e9 give none, as do strings and Booleans. A missing member reads as undefined and is refused
// the same way.
std::optional<quint32> unsigned32(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (d < 0 || d > std::numeric_limits<quint32>::max() || std::floor(d) != d)
        return std::nullopt;
    return static_cast<quint32>(d);
}

} // namespace

QByteArray KeyShortcut::toJson() const
{
    // Both values are widened to qint64 so the full unsigned range stays exact as a JSON number.
    // The default shortcut gives {"keyCode":49,"modifiers":6144}.
    const QJsonObject object{{QStringLiteral("keyCode"), static_cast<qint64>(keyCode)},
                             {QStringLiteral("modifiers"), static_cast<qint64>(modifiers)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<KeyShortcut> KeyShortcut::fromJson(const QByteArray &json)
{
    // Malformed text and a top-level array both fail the object test and give none; extra members
    // are ignored.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto keyCode = unsigned32(object.value(QStringLiteral("keyCode")));
    const auto modifiers = unsigned32(object.value(QStringLiteral("modifiers")));
    if (!keyCode || !modifiers)
        return std::nullopt;
    return KeyShortcut{*keyCode, *modifiers};
}

std::span<const KeyShortcut::ModifierKey> KeyShortcut::modifierKeyNames()
{
    return kModifierKeys;
}

std::optional<KeyShortcut::ModifierKey> KeyShortcut::modifierKey(quint32 keyCode)
{
    for (const auto &key : kModifierKeys)
        if (key.keyCode == keyCode)
            return key;
    return std::nullopt;
}

std::span<const KeyShortcut::KeyNameEntry> KeyShortcut::keyNames()
{
    return kKeyNames;
}

// A code outside the table, such as 42, is shown as "Key 42" rather than left empty.
QString KeyShortcut::keyName(quint32 keyCode)
{
    for (const auto &entry : kKeyNames)
        if (entry.keyCode == keyCode)
            return QString::fromUtf16(entry.name);
    return QStringLiteral("Key ") + QString::number(keyCode);
}

namespace {

// A cap character worth showing: one printable, visible character.
std::optional<QString> visibleCharacter(const QString &text)
{
    // Accepts one UTF-16 unit or a surrogate pair. An empty level (a dead key) or a longer string
    // gives none.
    if (text.size() != 1 && !(text.size() == 2 && text.at(0).isHighSurrogate()))
        return std::nullopt;
    const QChar c = text.at(0);
    if (c.isSpace() || !c.isPrint())
        return std::nullopt;
    return text;
}

bool isLetterOrDigit(const QString &text)
{
    return !text.isEmpty() && text.at(0).isLetterOrNumber();
}

// Upper-cases only when the length does not change, so a character whose capital needs more units
// is kept as it is.
QString capital(const QString &text)
{
    // ß stays ß rather than becoming "SS".
    const QString upper = text.toUpper();
    return upper.size() == text.size() ? upper : text;
}

} // namespace

// Worked example: code 0 (table "A") with base "q" gives "Q". Code 19 (table "2") with base "é"
// and shifted "2" gives "2", because a digit on either level is checked before letters. A key
// outside the table that prints "ü" gives "Ü".
QString KeyShortcut::keyName(quint32 keyCode, const std::optional<KeyCap> &cap)
{
    const QString tableName = keyName(keyCode);
    const bool named = std::any_of(kKeyNames.begin(), kKeyNames.end(),
                                   [keyCode](const KeyNameEntry &e) { return e.keyCode == keyCode; });
    // In the table, only the letter and digit keys have one-character names.
    const bool letterOrDigitKey = named && tableName.size() == 1;
    // A word-named key, or any key when no cap is known, returns the table name at once.
    if ((named && !letterOrDigitKey) || !cap)
        return tableName;
    const auto base = visibleCharacter(cap->base);
    const auto shifted = visibleCharacter(cap->shifted);
    // A digit wins on either level: the French digit row prints é and 2 on one key.
    if (base && base->at(0).isDigit())
        return *base;
    if (shifted && shifted->at(0).isDigit())
        return *shifted;
    if (base && isLetterOrDigit(*base))
        return capital(*base);
    // A letter key of the table that prints punctuation here (the French comma key) is
    // named by what it prints, never by a letter the user does not see on it.
    if (letterOrDigitKey && base)
        return *base;
    return tableName;
}

// Caps Lock and Function flags are dropped, so Fn with K records as K with modifiers 0, which
// isValid then rejects.
KeyShortcut KeyShortcut::fromKeyEvent(quint32 keyCode, quint64 modifierFlags)
{
    quint32 modifiers = 0;
    if (modifierFlags & KeyEventFlag::command)
        modifiers |= commandBit;
    if (modifierFlags & KeyEventFlag::shift)
        modifiers |= shiftBit;
    if (modifierFlags & KeyEventFlag::option)
        modifiers |= optionBit;
    if (modifierFlags & KeyEventFlag::control)
        modifiers |= controlBit;
    return KeyShortcut{keyCode, modifiers};
}

QString KeyShortcut::invalidMessage()
{
    return QStringLiteral("Include a modifier key (Ctrl, Alt, Shift or Super), or choose a single modifier key such as Right Super.");
}

QString KeyShortcut::reservedMessage(const QString &shown)
{
    return shown + QStringLiteral(" is reserved — the system uses it to switch to a text console.");
}

// Needs Ctrl and Alt held and Shift not held. The Super and Caps Lock bits don't matter. The
// listed codes are the table's F1 to F12. For example, keyCode 96 (F5) with modifiers 0x1900 is
// reserved, while 0x1B00 is not.
bool KeyShortcut::isReserved() const
{
    static constexpr quint32 functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    const quint32 held = modifiers & modifierMask;
    return (held & (controlBit | optionBit)) == (controlBit | optionBit) && !(held & shiftBit)
           && std::find(std::begin(functionKeys), std::end(functionKeys), keyCode) != std::end(functionKeys);
}

// Modifiers must be exactly zero, so Right Super with only the Caps Lock bit (0x400) is neither a
// single modifier nor valid.
bool KeyShortcut::isSingleModifier() const
{
    return modifiers == 0 && modifierKey(keyCode).has_value();
}

// Nonzero modifiers need at least one bit of modifierMask, so Caps Lock alone fails. With zero
// modifiers only the nine standalone keys pass, so a plain Space (49, 0) is invalid.
bool KeyShortcut::isValid() const
{
    if (modifiers != 0)
        return (modifiers & modifierMask) != 0;
    return isSingleModifier();
}

QStringList KeyShortcut::keycapLabels() const
{
    // A standalone key is one label, its own name, such as "Right Super".
    if (isSingleModifier())
        return {QString::fromUtf16(modifierKey(keyCode)->name)};
    QStringList labels;
    // Walks the modifier table in display order, so 0x1800 with 49 gives Ctrl, Alt, Space whatever
    // order the bits were set in. Caps Lock is never listed.
    for (const auto &[bit, name] : kModifierNames)
        if (modifiers & bit)
            labels << QString::fromUtf16(name);
    labels << keyName(keyCode);
    return labels;
}

QString KeyShortcut::displayString() const
{
    return keycapLabels().join(u'+');
}

// Only the last label, the key, is replaced. A standalone modifier key or an empty lookup keeps
// the plain labels, and a lookup that returns none falls back to the table name inside keyName.
QStringList KeyShortcut::keycapLabels(const KeyCapLookup &caps) const
{
    QStringList labels = keycapLabels();
    if (!isSingleModifier() && caps)
        labels.last() = keyName(keyCode, caps(keyCode));
    return labels;
}

QString KeyShortcut::displayString(const KeyCapLookup &caps) const
{
    return keycapLabels(caps).join(u'+');
}
