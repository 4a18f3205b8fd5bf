/*
 * Talks to sway over two Unix socket connections to the same path: requests go out on m_fd and
 * their replies are matched to callbacks strictly first in, first out through m_pending, while
 * m_eventFd only ever carries the one subscribe request and then the events. Both sockets are
 * non-blocking, so reading happens when a QSocketNotifier fires, into a buffer that keeps partial
 * messages until takeMessage can cut whole ones out. A single timer bounds the wait for the oldest
 * pending reply, and giveUp closes the request side and fails every pending callback.
 */
#include "SwayIpc.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QSocketNotifier>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr size_t kMagicSize = 6;
// Every message starts with the magic, then a 32-bit body length and a 32-bit type, so the header
// is 6 + 4 + 4 = 14 bytes.
constexpr size_t kHeaderSize = kMagicSize + 8;
constexpr quint32 kRunCommand = 0;
constexpr quint32 kSubscribe = 2;
constexpr quint32 kGetTree = 4;
constexpr quint32 kGetConfig = 9;
constexpr quint32 kWorkspaceEvent = 0x80000000;
constexpr quint32 kWindowEvent = 0x80000003;
constexpr quint32 kBindingEvent = 0x80000005;

int connectTo(const QByteArray &path)
{
    sockaddr_un address = {};
    // The address is zeroed, so rejecting a path as long as sun_path keeps at least one
    // terminating zero byte after the copied path.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    // Non-blocking so that readAvailable ends with EAGAIN once the socket is drained instead of
    // stalling the main thread.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // A local socket connects at once or not at all.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Requests are a few hundred bytes at most: a socket without room for one belongs to a sway
// that stopped reading.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and MSG_DONTWAIT
        // fails on a full buffer instead of blocking; a zero-byte send also counts as failure.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray message(quint32 type, const QByteArray &payload)
{
    QByteArray bytes(kMagic, kMagicSize);
    // Length and type are copied as raw words in host byte order; a get_tree request with an empty
    // payload is just the 14 header bytes.
    const quint32 header[2] = {quint32(payload.size()), type};
    bytes.append(reinterpret_cast<const char *>(header), sizeof header);
    return bytes + payload;
}

// Reads what the socket holds into the buffer; false when the connection ended.
bool readAvailable(int fd, QByteArray &buffer)
{
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, n);
            continue;
        }
        // A read of 0 means sway closed the connection, so false; EAGAIN means everything
        // available was taken, so true.
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// The next whole message in the buffer (its type and body), taken out of it.
std::optional<std::pair<quint32, QByteArray>> takeMessage(QByteArray &buffer)
{
    if (size_t(buffer.size()) < kHeaderSize)
        return std::nullopt;
    quint32 size = 0, type = 0;
    std::memcpy(&size, buffer.constData() + kMagicSize, 4);
    std::memcpy(&type, buffer.constData() + kMagicSize + 4, 4);
    // An incomplete body stays in the buffer untouched, to be completed by the next read.
    if (size_t(buffer.size()) < kHeaderSize + size)
        return std::nullopt;
    QByteArray body = buffer.mid(kHeaderSize, size);
    buffer.remove(0, qsizetype(kHeaderSize + size));
    return std::pair{type, std::move(body)};
}

} // namespace

SwayIpc::SwayIpc(QObject *parent) : SwayIpc(qgetenv("SWAYSOCK"), parent) {}

SwayIpc::SwayIpc(const QByteArray &socketPath, QObject *parent) : QObject(parent)
{
    m_answerDeadline.setSingleShot(true);
    connect(&m_answerDeadline, &QTimer::timeout, this, &SwayIpc::giveUp);
    m_fd = connectTo(socketPath);
    if (m_fd < 0)
        return;
    m_answerNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_answerNotifier, &QSocketNotifier::activated, this, &SwayIpc::readAnswers);

    m_eventFd = connectTo(socketPath);
    // The reply to this subscription arrives on the event socket and falls into readEvents'
    // default branch.
    if (m_eventFd < 0 || !writeAll(m_eventFd, message(kSubscribe, R"(["binding","window","workspace"])"))) {
        giveUp();
        return;
    }
    m_eventNotifier = new QSocketNotifier(m_eventFd, QSocketNotifier::Read, this);
    connect(m_eventNotifier, &QSocketNotifier::activated, this, &SwayIpc::readEvents);
}

SwayIpc::~SwayIpc()
{
    delete m_answerNotifier;
    delete m_eventNotifier;
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_eventFd >= 0)
        ::close(m_eventFd);
}

void SwayIpc::send(quint32 type, const QByteArray &payload, Answer done)
{
    if (m_fd < 0 || !writeAll(m_fd, message(type, payload))) {
        if (m_fd >= 0)
            giveUp();
        // Answered later, like every other request.
        QMetaObject::invokeMethod(this, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    m_pending.emplace_back(type, std::move(done));
    // The deadline only ever covers the oldest pending request; readAnswers restarts it for each
    // next one.
    if (!m_answerDeadline.isActive())
        m_answerDeadline.start(kAnswerWaitMs);
}

void SwayIpc::runCommand(const QString &command, std::function<void(bool)> done)
{
    send(kRunCommand, command.toUtf8(), [done = std::move(done)](const std::optional<QJsonDocument> &reply) {
        if (!done)
            return;
        // sway answers run_command with one result object per command; success needs a non-empty
        // array where every result reports success.
        bool success = reply && reply->isArray() && !reply->array().isEmpty();
        if (success)
            for (const auto &result : reply->array())
                success = success && result.toObject().value(QLatin1String("success")).toBool();
        done(success);
    });
}

void SwayIpc::tree(Answer done)
{
    send(kGetTree, {}, std::move(done));
}

void SwayIpc::config(std::function<void(const std::optional<QString> &)> done)
{
    send(kGetConfig, {}, [done = std::move(done)](const std::optional<QJsonDocument> &reply) {
        const QJsonValue text = reply ? reply->object().value(QLatin1String("config")) : QJsonValue();
        done(text.isString() ? std::optional(text.toString()) : std::nullopt);
    });
}

void SwayIpc::readAnswers()
{
    const bool open = readAvailable(m_fd, m_answerBuffer);
    while (const auto answer = takeMessage(m_answerBuffer)) {
        // A reply with no request waiting for it is dropped.
        if (m_pending.empty())
            continue;
        auto [type, done] = std::move(m_pending.front());
        m_pending.pop_front();
        // The next answer gets its own time.
        if (m_pending.empty())
            m_answerDeadline.stop();
        else
            m_answerDeadline.start(kAnswerWaitMs);
        // Replies are paired with requests by order alone; a reply whose type differs from the
        // request's gives that callback none.
        if (answer->first == type)
            done(QJsonDocument::fromJson(answer->second));
        else
            done(std::nullopt);
    }
    if (!open)
        giveUp();
}

void SwayIpc::finishPending()
{
    const QDeadlineTimer deadline(kAnswerWaitMs);
    // Each poll waits at most the remaining time, and readAnswers pops answered requests; giveUp
    // sets m_fd to -1, which also ends the loop.
    while (m_fd >= 0 && !m_pending.empty() && !deadline.hasExpired()) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        readAnswers();
    }
}

void SwayIpc::giveUp()
{
    // sway went away or stopped answering: every request still due fails, and nothing more
    // is asked of it.
    m_answerDeadline.stop();
    delete m_answerNotifier;
    m_answerNotifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Moved out before any callback runs, so a callback that sends again sees m_fd closed and gets
    // its own queued failure instead of joining this list.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &[type, done] : pending)
        done(std::nullopt);
}

void SwayIpc::readEvents()
{
    const bool open = readAvailable(m_eventFd, m_eventBuffer);
    while (const auto event = takeMessage(m_eventBuffer)) {
        const QJsonObject body = QJsonDocument::fromJson(event->second).object();
        const QString change = body.value(QLatin1String("change")).toString();
        switch (event->first) {
        case kBindingEvent:
            Q_EMIT bindingRan(body.value(QLatin1String("binding")).toObject().value(QLatin1String("command")).toString());
            break;
        case kWindowEvent:
            Q_EMIT windowChanged(change, body.value(QLatin1String("container")).toObject());
            break;
        case kWorkspaceEvent:
            Q_EMIT workspaceChanged(change);
            break;
        default: // the subscription's own answer
            break;
        }
    }
    // The event socket stays open until the destructor closes it; only its notifier stops.
    if (!open) {
        // sway went away: no more events will come.
        m_eventNotifier->setEnabled(false);
    }
}
