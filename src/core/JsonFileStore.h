#pragma once

#include "KeyValueStore.h"

#include <QJsonObject>
#include <QString>

// The settings file: one JSON object, rewritten atomically (write to a temporary file, then
// rename) on every change, so a crash mid-write leaves the previous file whole.
// Booleans, strings and string arrays are stored as their JSON forms; data as an object
// {"data": "<base64>"}. A file that cannot be parsed is moved aside, never overwritten.
// A file that exists but cannot be read (permissions, not a regular file) is never written
// over: Parlo runs on defaults in memory. Both that and a failed write are said once on
// standard error, without the values.
class JsonFileStore : public KeyValueStore
{
public:
    explicit JsonFileStore(QString path);

    // The default location: $XDG_CONFIG_HOME/Parlo/settings.json.
    static QString defaultPath();

    std::optional<StoredValue> value(const QString &key) const override;
    void setValue(const QString &key, const StoredValue &value) override;
    void remove(const QString &key) override;

    const QString &path() const { return m_path; }
    // Where an unparseable file was moved at load, if that happened.
    const QString &setAsidePath() const { return m_setAsidePath; }
    // False when the last write could not be completed (the previous file stays).
    bool lastWriteSucceeded() const { return m_lastWriteSucceeded; }

private:
    void load();
    void save();
    void keepAsItIs(const QString &why);

    QString m_path;
    QString m_setAsidePath;
    QJsonObject m_object;
    bool m_lastWriteSucceeded = true;
    bool m_keepUnreadableFile = false;
    bool m_writeFailureSaid = false;
};
