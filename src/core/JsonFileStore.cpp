#include "JsonFileStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kDataMember = QStringLiteral("data");

StoredValue fromJson(const QJsonValue &json)
{
    if (json.isBool())
        return json.toBool();
    if (json.isString())
        return json.toString();
    if (json.isArray()) {
        QStringList list;
        for (const QJsonValue &element : json.toArray()) {
            if (!element.isString())
                return ForeignValue{};
            list.append(element.toString());
        }
        return list;
    }
    if (json.isObject()) {
        const QJsonObject object = json.toObject();
        if (object.size() == 1 && object.value(kDataMember).isString()) {
            const auto decoded = QByteArray::fromBase64Encoding(object.value(kDataMember).toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return *decoded;
        }
    }
    return ForeignValue{};
}

QJsonValue toJson(const StoredValue &value)
{
    struct Visitor {
        QJsonValue operator()(bool b) const { return b; }
        QJsonValue operator()(const QString &s) const { return s; }
        QJsonValue operator()(const QStringList &l) const { return QJsonArray::fromStringList(l); }
        QJsonValue operator()(const QByteArray &d) const
        {
            return QJsonObject{{kDataMember, QString::fromLatin1(d.toBase64())}};
        }
        QJsonValue operator()(const ForeignValue &) const { return QJsonValue::Null; }
    };
    return std::visit(Visitor{}, value);
}

} // namespace

JsonFileStore::JsonFileStore(QString path) : m_path(std::move(path))
{
    load();
}

QString JsonFileStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Parlo/settings.json");
}

void JsonFileStore::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable (permissions): run on defaults and leave the file alone.
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        m_object = document.object();
        return;
    }
    // Keep the damaged file for the user; the next write starts a fresh one.
    const QString aside = m_path + QStringLiteral(".unreadable-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::rename(m_path, aside))
        m_setAsidePath = aside;
    else
        m_keepUnreadableFile = true;
}

std::optional<StoredValue> JsonFileStore::value(const QString &key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd())
        return std::nullopt;
    return fromJson(*it);
}

void JsonFileStore::setValue(const QString &key, const StoredValue &value)
{
    m_object.insert(key, toJson(value));
    save();
}

void JsonFileStore::remove(const QString &key)
{
    m_object.remove(key);
    save();
}

void JsonFileStore::save()
{
    // A file that could not be parsed and could not be moved aside is never overwritten.
    if (m_keepUnreadableFile) {
        m_lastWriteSucceeded = false;
        return;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    m_lastWriteSucceeded = file.open(QIODevice::WriteOnly)
                           && file.write(QJsonDocument(m_object).toJson(QJsonDocument::Indented)) >= 0
                           && file.commit();
}
