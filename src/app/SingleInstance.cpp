#include "SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One line per command; the instance answers each with "ok".
constexpr std::array<std::pair<SingleInstance::Command, const char *>, 5> kWords{{
    {SingleInstance::Command::reopen, "reopen"},
    {SingleInstance::Command::toggle, "toggle"},
    {SingleInstance::Command::start, "start"},
    {SingleInstance::Command::stop, "stop"},
    {SingleInstance::Command::cancel, "cancel"},
}};
const QByteArray kAnswer = "ok\n";
// Commands are one short word: a line longer than this is no command, and its sender is cut off
// rather than buffered without end.
constexpr qint64 kLongestLine = 4096;

QByteArray wordFor(SingleInstance::Command command)
{
    for (const auto &[c, word] : kWords)
        if (c == command)
            return word;
    return {};
}

std::optional<SingleInstance::Command> commandFor(const QByteArray &word)
{
    for (const auto &[c, w] : kWords)
        if (word == w)
            return c;
    return std::nullopt;
}

// A directory (not a link to one) that belongs to uid and that nobody else may enter.
bool isPrivateFolder(const QString &path, uid_t uid)
{
    struct stat info = {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}

// "wayland-1" for a Wayland session, "x11-0" for DISPLAY=:0; only characters that are safe
// in a file name.
QString displayKey(const QString &waylandDisplay, const QString &x11Display)
{
    QString key;
    if (!waylandDisplay.isEmpty())
        key = waylandDisplay.section(u'/', -1);
    else if (!x11Display.isEmpty())
        key = QStringLiteral("x11-") + QString(x11Display).remove(QRegularExpression(QStringLiteral("^:"))).replace(u':', u'-');
    else
        key = QStringLiteral("no-display");
    for (QChar &c : key)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'_')
            c = u'_';
    return key;
}

} // namespace

SingleInstance::Location SingleInstance::locate(const QString &runtimeDir, const QString &waylandDisplay,
                                                const QString &x11Display, const QString &tempDir, uid_t uid)
{
    const QString name = QStringLiteral("parlo-%1.socket").arg(displayKey(waylandDisplay, x11Display));
    if (isPrivateFolder(runtimeDir, uid))
        return {QDir(runtimeDir).filePath(name), {}};

    // No usable runtime folder: one of our own below the temporary folder. Another user may
    // have created that name first, so it is used only when it really is ours and private.
    const QString folder = QDir(tempDir).filePath(QStringLiteral("parlo-%1").arg(uid));
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return {{}, QStringLiteral("Parlo can't create the folder %1 for its control socket.").arg(folder)};
    if (!isPrivateFolder(folder, uid))
        return {{},
                QStringLiteral("The folder %1 is not a private folder of this user; Parlo won't put its control "
                               "socket there.")
                    .arg(folder)};
    return {QDir(folder).filePath(name), {}};
}

SingleInstance::Location SingleInstance::defaultLocation()
{
    return locate(qEnvironmentVariable("XDG_RUNTIME_DIR"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                  qEnvironmentVariable("DISPLAY"), QDir::tempPath(), ::getuid());
}

std::optional<SingleInstance::Command> SingleInstance::commandForOption(const QString &option)
{
    if (!option.startsWith(QLatin1String("--")) || option == QLatin1String("--reopen"))
        return std::nullopt;
    return commandFor(option.mid(2).toLatin1());
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent) : QObject(parent), m_path(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Delivery SingleInstance::deliver(Command command, int timeoutMs)
{
    if (m_path.isEmpty())
        return Delivery::nobodyListens;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto left = [&] { return std::max(0, timeoutMs - static_cast<int>(elapsed.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs)) {
        // Refused or missing: nobody listens. A full backlog keeps the connection waiting: a
        // Parlo too busy to accept.
        return socket.error() == QLocalSocket::SocketTimeoutError ? Delivery::noAnswer : Delivery::nobodyListens;
    }
    socket.write(wordFor(command) + '\n');
    if (!socket.waitForBytesWritten(left()))
        return Delivery::noAnswer;
    // Sent once, never again: waiting longer can't make a command run twice.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(left()))
            return Delivery::noAnswer;
    return socket.readLine() == kAnswer ? Delivery::answered : Delivery::noAnswer;
}

bool SingleInstance::send(Command command, int timeoutMs)
{
    return deliver(command, timeoutMs) == Delivery::answered;
}

bool SingleInstance::listen()
{
    if (m_path.isEmpty())
        return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // With access options Qt renames its socket into place, over any file of that name: ask
    // first whether a live instance answers there. Nobody answering means a stale socket of a
    // crashed instance, which is taken over.
    QLocalSocket probe;
    probe.connectToServer(m_path);
    if (probe.waitForConnected(200))
        return false;
    QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path))
        return false;
    serve();
    return true;
}

void SingleInstance::serve()
{
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // Qt reads no more from the connection than this until some of it has been taken.
            socket->setReadBufferSize(kLongestLine);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine(kLongestLine);
                    if (!line.endsWith('\n')) {
                        socket->abort();
                        return;
                    }
                    const auto command = commandFor(line.trimmed());
                    if (!command)
                        continue;
                    socket->write(kAnswer);
                    Q_EMIT commandReceived(*command);
                }
                if (socket->bytesAvailable() >= kLongestLine)
                    socket->abort();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}
