/*
 * Writes the shortcut as a compact JSON object and reads it back, checking each number.
 */
#include "KeyShortcut.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

std::optional<quint32> unsigned32(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Whole numbers from 0 to 4294967295 only: 49 passes, while 49.5, -1 and NaN fail (NaN's floor
    // differs from it); strings already failed the isDouble test.
    if (d < 0 || d > std::numeric_limits<quint32>::max() || std::floor(d) != d)
        return std::nullopt;
    return static_cast<quint32>(d);
}

} // namespace

QByteArray KeyShortcut::toJson() const
{
    // qint64 holds every quint32 exactly, so fromJson reads back the same numbers.
    const QJsonObject object{{QStringLiteral("keyCode"), static_cast<qint64>(keyCode)},
                             {QStringLiteral("modifiers"), static_cast<qint64>(modifiers)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<KeyShortcut> KeyShortcut::fromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto keyCode = unsigned32(object.value(QStringLiteral("keyCode")));
    const auto modifiers = unsigned32(object.value(QStringLiteral("modifiers")));
    // A missing member reads as undefined and fails unsigned32; extra members are ignored.
    if (!keyCode || !modifiers)
        return std::nullopt;
    return KeyShortcut{*keyCode, *modifiers};
}
