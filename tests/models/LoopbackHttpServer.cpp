/*
 * Each accepted socket gets a Connection record. readRequest waits for the end of the head, picks
 * the scripted reply or a 404, and writes the status line and headers. pump then feeds the body
 * while the socket's queue stays under a megabyte; bytesWritten, release() and the pause timer
 * call it again. A connection ends when the body is done or cut and the server disconnects, or
 * when the peer disconnects, which deletes its record.
 */
#include "LoopbackHttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Size of each write when the reply sets no pieceBytes.
constexpr qint64 kChunkBytes = 256 * 1024;
// Keeps at most this much queued in the socket, so a large body is streamed, never loaded.
constexpr qint64 kQueuedBytes = 1024 * 1024;

// Used only when Reply::reason is empty; any other status, such as 302, gets the generic "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

// sent counts body bytes only, not chunk framing; responding is set once the head is written;
// finished stops all further writes; pausing holds pump back until its timer fires.
struct LoopbackHttpServer::Connection
{
    QTcpSocket *socket = nullptr;
    QByteArray request;
    QString path;
    Reply reply;
    std::unique_ptr<QFile> file;
    qint64 total = 0;
    qint64 sent = 0;
    bool responding = false;
    bool released = false;
    bool pausing = false;
    bool finished = false;
};

LoopbackHttpServer::LoopbackHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, since one signal can stand for several.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto *connection = new Connection;
            connection->socket = socket;
            m_connections.append(connection);
            connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readRequest(connection); });
            connect(socket, &QTcpSocket::bytesWritten, this, [this, connection] { pump(connection); });
            connect(socket, &QTcpSocket::disconnected, this, [this, connection] { close(connection); });
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Cuts the signals first, so that abort() cannot reach close() while the records are being
    // deleted here.
    for (Connection *connection : std::as_const(m_connections)) {
        connection->socket->disconnect(this);
        connection->socket->abort();
        delete connection->socket;
        delete connection;
    }
}

bool LoopbackHttpServer::listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

QUrl LoopbackHttpServer::url(const QString &folder) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2/").arg(m_server.serverPort()).arg(folder));
}

void LoopbackHttpServer::setReply(const QString &path, const Reply &reply) { m_replies.insert(path, reply); }

void LoopbackHttpServer::release(const QString &path)
{
    m_replies[path].holdAfter = -1; // later requests are not held either
    for (Connection *connection : std::as_const(m_connections))
        if (connection->path == path) {
            connection->released = true;
            pump(connection);
        }
}

void LoopbackHttpServer::readRequest(Connection *connection)
{
    connection->request += connection->socket->readAll();
    // Only the head is awaited; a request body is ignored, and bytes arriving after the reply has
    // started are appended but never parsed.
    if (connection->responding || !connection->request.contains("\r\n\r\n"))
        return;
    connection->responding = true;
    // "GET /models/ggml-alpha.bin HTTP/1.1" yields the path "/models/ggml-alpha.bin"; the query
    // string is kept as part of it.
    const QList<QByteArray> requestLine = connection->request.left(connection->request.indexOf("\r\n")).split(' ');
    connection->path = QString::fromLatin1(requestLine.value(1));
    // Unknown paths are counted too.
    m_requests[connection->path] += 1;

    QByteArray head;
    if (!m_replies.contains(connection->path)) {
        connection->reply.status = 404;
        connection->reply.body = "no such file\n";
    } else {
        connection->reply = m_replies.value(connection->path);
    }
    const Reply &reply = connection->reply;
    if (!reply.bodyFile.isEmpty()) {
        connection->file = std::make_unique<QFile>(reply.bodyFile);
        if (!connection->file->open(QIODevice::ReadOnly))
            qFatal("cannot open %s", qPrintable(reply.bodyFile));
        connection->total = connection->file->size();
    } else {
        connection->total = reply.body.size();
    }
    head += "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
            + (reply.reason.isEmpty() ? reasonPhrase(reply.status) : reply.reason) + "\r\n";
    head += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    if (!reply.location.isEmpty())
        head += "Location: " + reply.location + "\r\n";
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(connection->total) + "\r\n";
    head += "\r\n";
    connection->socket->write(head);
    pump(connection);
}

void LoopbackHttpServer::pump(Connection *connection)
{
    // Guards against bytesWritten for the head arriving before the response starts, against
    // pauses, and against finished replies.
    if (!connection->responding || connection->finished || connection->pausing)
        return;
    QTcpSocket *socket = connection->socket;
    const Reply &reply = connection->reply;
    while (socket->bytesToWrite() < kQueuedBytes) {
        // Checked before the hold, so a cut and a hold at the same offset ends as a cut.
        if (connection->sent == reply.cutAfter) {
            connection->finished = true;
            socket->disconnectFromHost(); // after what is queued: the body ends short
            return;
        }
        // May fire more than once, since each later bytesWritten calls pump again.
        if (connection->sent == reply.holdAfter && !connection->released) {
            Q_EMIT held(connection->path);
            return;
        }
        if (connection->sent == connection->total) {
            if (reply.chunked)
                socket->write("0\r\n\r\n");
            connection->finished = true;
            socket->disconnectFromHost();
            return;
        }
        // Keeps each write from crossing the cut or hold point: with a total of 1000, holdAfter
        // 600 and no pieceBytes, the first write is 600 bytes and the next call stops at the hold.
        qint64 limit = connection->total;
        if (reply.cutAfter >= 0)
            limit = std::min(limit, reply.cutAfter);
        if (reply.holdAfter >= 0 && !connection->released)
            limit = std::min(limit, reply.holdAfter);
        const qint64 n = std::min(reply.pieceBytes > 0 ? reply.pieceBytes : kChunkBytes, limit - connection->sent);
        const QByteArray data =
            connection->file ? connection->file->read(n) : reply.body.mid(connection->sent, n);
        if (data.size() != n)
            qFatal("short read from the body file");
        // The chunk size is written in hex: 256 KiB is "40000".
        if (reply.chunked)
            socket->write(QByteArray::number(n, 16) + "\r\n" + data + "\r\n");
        else
            socket->write(data);
        connection->sent += n;
        if (reply.pauseMs > 0) {
            connection->pausing = true;
            // Using the socket as context drops the timer if the socket is gone, and the lookup
            // covers a record that close() has already deleted.
            QTimer::singleShot(reply.pauseMs, socket, [this, connection] {
                if (!m_connections.contains(connection))
                    return; // closed meanwhile
                connection->pausing = false;
                pump(connection);
            });
            return;
        }
    }
}

void LoopbackHttpServer::close(Connection *connection)
{
    m_connections.removeOne(connection);
    // deleteLater, because close runs from the socket's own disconnected signal.
    connection->socket->deleteLater();
    delete connection;
}
