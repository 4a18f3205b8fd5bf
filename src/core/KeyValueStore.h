#pragma once
// A per-user key/value store that keeps Booleans, strings, string lists and data apart
// and reports a missing key as missing.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <compare>

#include <optional>
#include <variant>

// A value of a type the store keeps but the settings never write (a number, a list of
// mixed values, …): present, yet of no usable type, so every read rule falls back.
struct ForeignValue
{
    friend auto operator<=>(const ForeignValue &, const ForeignValue &) = default;
};

using StoredValue = std::variant<bool, QString, QStringList, QByteArray, ForeignValue>;

class KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;
    virtual std::optional<StoredValue> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const StoredValue &value) = 0;
    virtual void remove(const QString &key) = 0;
};
