#include "SwayIpc.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr size_t kMagicSize = 6;
constexpr size_t kHeaderSize = kMagicSize + 8;
constexpr quint32 kRunCommand = 0;
constexpr quint32 kSubscribe = 2;
constexpr quint32 kGetTree = 4;
constexpr quint32 kBindingEvent = 0x80000005;
// sway answers at once; a compositor that does not is treated as absent rather than waited on.
constexpr int kAnswerWaitMs = 500;

int connectTo(const QByteArray &path)
{
    sockaddr_un address = {};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads exactly size bytes, waiting at most kAnswerWaitMs for each part.
bool readExactly(int fd, char *into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kAnswerWaitMs) <= 0)
            return false;
        const ssize_t n = ::read(fd, into + done, size - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

QByteArray message(quint32 type, const QByteArray &payload)
{
    QByteArray bytes(kMagic, kMagicSize);
    const quint32 header[2] = {quint32(payload.size()), type};
    bytes.append(reinterpret_cast<const char *>(header), sizeof header);
    return bytes + payload;
}

} // namespace

SwayIpc::SwayIpc(QObject *parent) : QObject(parent)
{
    m_fd = connectTo(qgetenv("SWAYSOCK"));
}

SwayIpc::~SwayIpc()
{
    if (m_fd >= 0)
        ::close(m_fd);
    delete m_notifier;
    if (m_eventFd >= 0)
        ::close(m_eventFd);
}

std::optional<QJsonDocument> SwayIpc::request(int fd, quint32 type, const QByteArray &payload)
{
    if (fd < 0 || !writeAll(fd, message(type, payload)))
        return std::nullopt;
    // Replies come in order; events only ever arrive on the subscribed connection.
    char header[kHeaderSize];
    if (!readExactly(fd, header, kHeaderSize) || std::memcmp(header, kMagic, kMagicSize) != 0)
        return std::nullopt;
    quint32 size = 0, replyType = 0;
    std::memcpy(&size, header + kMagicSize, 4);
    std::memcpy(&replyType, header + kMagicSize + 4, 4);
    QByteArray body(qsizetype(size), Qt::Uninitialized);
    if (!readExactly(fd, body.data(), size) || replyType != type)
        return std::nullopt;
    return QJsonDocument::fromJson(body);
}

bool SwayIpc::runCommand(const QString &command)
{
    const auto reply = request(m_fd, kRunCommand, command.toUtf8());
    if (!reply || !reply->isArray())
        return false;
    const QJsonArray results = reply->array();
    for (const auto &result : results)
        if (!result.toObject().value(QLatin1String("success")).toBool())
            return false;
    return !results.isEmpty();
}

std::optional<QJsonDocument> SwayIpc::tree()
{
    return request(m_fd, kGetTree, {});
}

bool SwayIpc::watchBindings()
{
    if (m_eventFd >= 0)
        return true;
    m_eventFd = connectTo(qgetenv("SWAYSOCK"));
    const auto reply = request(m_eventFd, kSubscribe, R"(["binding"])");
    if (!reply || !reply->object().value(QLatin1String("success")).toBool()) {
        if (m_eventFd >= 0)
            ::close(m_eventFd);
        m_eventFd = -1;
        return false;
    }
    m_notifier = new QSocketNotifier(m_eventFd, QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &SwayIpc::readEvents);
    return true;
}

void SwayIpc::readEvents()
{
    char chunk[4096];
    const ssize_t n = ::read(m_eventFd, chunk, sizeof chunk);
    if (n <= 0) {
        // sway went away: no more bindings will come.
        m_notifier->setEnabled(false);
        return;
    }
    m_eventBuffer.append(chunk, n);
    while (size_t(m_eventBuffer.size()) >= kHeaderSize) {
        quint32 size = 0, type = 0;
        std::memcpy(&size, m_eventBuffer.constData() + kMagicSize, 4);
        std::memcpy(&type, m_eventBuffer.constData() + kMagicSize + 4, 4);
        if (size_t(m_eventBuffer.size()) < kHeaderSize + size)
            return;
        const QByteArray body = m_eventBuffer.mid(kHeaderSize, size);
        m_eventBuffer.remove(0, qsizetype(kHeaderSize + size));
        if (type != kBindingEvent)
            continue;
        const QJsonObject binding = QJsonDocument::fromJson(body).object().value(QLatin1String("binding")).toObject();
        Q_EMIT bindingRan(binding.value(QLatin1String("command")).toString());
    }
}
