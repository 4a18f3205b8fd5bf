#pragma once

#include "KeyValueStore.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

// The settings file: one JSON object, rewritten atomically (write to a temporary file, then
// rename) on every change, so a crash mid-write leaves the previous file whole. The writing
// happens on a thread of its own: flushing to disk can take a fraction of a second while a
// model download fills the disk cache, and a change must never hold up the window that made
// it. Changes that come faster than the disk are written together; destroying the store
// waits for the last one.
// Booleans, strings and string arrays are stored as their JSON forms; data as an object
// {"data": "<base64>"}. A file that cannot be parsed, or is far larger than settings ever are,
// is moved aside, never overwritten, and that is said once.
// A file that exists but cannot be read (permissions, not a regular file) is never written
// over: Parlo runs on defaults in memory. Both that and a failed write are said once on
// standard error and to the owner's problem report, without the values.
class JsonFileStore : public KeyValueStore
{
public:
    // Called with a sentence for the user, from the loading thread or the writing thread.
    using ProblemReport = std::function<void(const QString &sentence)>;

    explicit JsonFileStore(QString path, ProblemReport report = {});
    ~JsonFileStore() override;

    // Settings take a few KB; a file beyond this is not read (it once took seconds to start).
    static constexpr qint64 kLargestFile = 1024 * 1024;

    // The default location: $XDG_CONFIG_HOME/Parlo/settings.json.
    static QString defaultPath();

    std::optional<StoredValue> value(const QString &key) const override;
    void setValue(const QString &key, const StoredValue &value) override;
    void remove(const QString &key) override;

    const QString &path() const { return m_path; }
    // Where an unparseable file was moved at load, if that happened.
    const QString &setAsidePath() const { return m_setAsidePath; }
    // Waits until every change made so far is in the file, or its write has failed.
    void flush() const;
    // False when the last write could not be completed (the previous file stays); flushes first.
    bool lastWriteSucceeded() const;

private:
    class Writer;

    void load();
    void save();
    void keepAsItIs(const QString &why);
    void setAside(const QString &why);

    QString m_path;
    ProblemReport m_report;
    QString m_setAsidePath;
    QJsonObject m_object;
    bool m_keepUnreadableFile = false;
    std::unique_ptr<Writer> m_writer;
};
