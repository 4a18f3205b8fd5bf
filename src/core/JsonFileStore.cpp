#include "JsonFileStore.h"

#include "PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kDataMember = QStringLiteral("data");

void say(const QString &sentence, const JsonFileStore::ProblemReport &report)
{
    QTextStream(stderr) << sentence << '\n';
    if (report)
        report(sentence);
}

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

// Writes the newest contents handed to it, one write at a time, in order; contents handed on
// while a write runs replace each other, so only the latest is written next.
class JsonFileStore::Writer
{
public:
    Writer(QString path, JsonFileStore::ProblemReport report)
        : m_path(std::move(path)), m_report(std::move(report)), m_thread([this] { run(); })
    {
    }

    ~Writer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join(); // after writing what is still pending
    }

    void write(QByteArray contents)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_pending = std::move(contents);
        }
        m_wake.notify_all();
    }

    // A write that was refused before it reached the disk (the file is kept as it is).
    void refuse()
    {
        flush();
        const std::lock_guard lock(m_mutex);
        m_lastWriteSucceeded = false;
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_pending && !m_writing; });
    }

    bool lastWriteSucceeded()
    {
        flush();
        const std::lock_guard lock(m_mutex);
        return m_lastWriteSucceeded;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_pending || m_stopping; });
            if (!m_pending)
                return;
            const QByteArray contents = std::move(*m_pending);
            m_pending.reset();
            m_writing = true;
            lock.unlock();
            const bool written = save(contents);
            lock.lock();
            m_writing = false;
            m_lastWriteSucceeded = written;
            m_idle.notify_all();
        }
    }

    bool save(const QByteArray &contents)
    {
        PrivateFiles::makeFolder(QFileInfo(m_path).absolutePath());
        QSaveFile file(m_path);
        // The new file is the user's alone before anything is in it (QSaveFile would give it the
        // old file's mode, or the umask's).
        const bool written = file.open(QIODevice::WriteOnly)
                             && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                             && file.write(contents) >= 0 && file.commit();
        if (written) {
            m_writeFailureSaid = false;
        } else if (!m_writeFailureSaid) {
            // Once, not on every change; again only after a write has worked in between.
            m_writeFailureSaid = true;
            say(QStringLiteral("Parlo could not save its settings to %1 (%2). Changes last until Parlo quits.")
                    .arg(m_path, file.errorString()),
                m_report);
        }
        return written;
    }

    const QString m_path;
    const JsonFileStore::ProblemReport m_report;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<QByteArray> m_pending;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_lastWriteSucceeded = true;
    bool m_writeFailureSaid = false; // the writing thread's own
    std::thread m_thread;            // last: starts once the rest is set up
};

JsonFileStore::JsonFileStore(QString path, ProblemReport report)
    : m_path(std::move(path)), m_report(std::move(report)), m_writer(std::make_unique<Writer>(m_path, m_report))
{
    load();
}

JsonFileStore::~JsonFileStore() = default;

void JsonFileStore::flush() const
{
    m_writer->flush();
}

bool JsonFileStore::lastWriteSucceeded() const
{
    return m_writer->lastWriteSucceeded();
}

QString JsonFileStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Parlo/settings.json");
}

void JsonFileStore::keepAsItIs(const QString &why)
{
    m_keepUnreadableFile = true;
    say(QStringLiteral("Parlo's settings file %1 %2. Parlo runs on default settings and leaves the file as it is.")
            .arg(m_path, why),
        m_report);
}

void JsonFileStore::load()
{
    // Without blocking: a FIFO in the file's place would hold the open until someone writes.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            keepAsItIs(QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return; // missing: the first start
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        keepAsItIs(QStringLiteral("is not a regular file"));
        return;
    }
    // A file an earlier version left readable by all is closed now, not only at the next change.
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::fchmod(fd, info.st_mode & 07700);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        keepAsItIs(QStringLiteral("cannot be read"));
        return;
    }
    // One byte more than the largest settings file tells a file that is larger still.
    const QByteArray bytes = file.read(kLargestFile + 1);
    if (file.error() != QFileDevice::NoError) {
        keepAsItIs(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
        return;
    }
    file.close();
    if (bytes.size() > kLargestFile) {
        setAside(QStringLiteral("is larger than settings ever are"));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        m_object = document.object();
        return;
    }
    setAside(QStringLiteral("cannot be parsed"));
}

void JsonFileStore::setAside(const QString &why)
{
    // Keep the damaged file for the user; the next write starts a fresh one.
    const QString aside = m_path + QStringLiteral(".unreadable-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(m_path, aside)) {
        keepAsItIs(why + QStringLiteral(" and could not be moved aside"));
        return;
    }
    m_setAsidePath = aside;
    say(QStringLiteral("Parlo's settings file %1 %2; it was moved to %3 and Parlo starts on default settings.")
            .arg(m_path, why, aside),
        m_report);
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
    // A file that could not be read, or parsed and moved aside, is never overwritten.
    if (m_keepUnreadableFile) {
        m_writer->refuse();
        return;
    }
    m_writer->write(QJsonDocument(m_object).toJson(QJsonDocument::Indented));
}
