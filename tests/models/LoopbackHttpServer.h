#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for transfer tests and benchmarks. Each path has a
// scripted reply: a status, a body from memory or from a file, sent with a length or chunked,
// paced, and optionally cut or held part-way. One request per connection.

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Reply
    {
        int status = 200;
        // The status line's reason phrase; the usual one for the status when empty.
        QByteArray reason;
        QByteArray body;
        // When set, the body is streamed from this file instead (large bodies).
        QString bodyFile;
        // Chunked transfer encoding: no length is announced.
        bool chunked = false;
        // After this many body bytes: close the connection (cut) ...
        qint64 cutAfter = -1;
        // ... or send nothing more until release() (a stalled server).
        qint64 holdAfter = -1;
        // Sent as the Location header (a redirect) when not empty.
        QByteArray location;
        // A slow server: the body goes out in pieces of this size with a pause after each.
        qint64 pieceBytes = 0;
        int pauseMs = 0;
    };

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1 on a free port.
    bool listen(quint16 port = 0);
    // http://127.0.0.1:<port>/<folder>/
    QUrl url(const QString &folder = QStringLiteral("models")) const;

    void setReply(const QString &path, const Reply &reply);
    // Lets the held replies for this path go on to the end.
    void release(const QString &path);
    int requestCount(const QString &path) const { return m_requests.value(path); }
    // Connections still open (a held reply keeps its connection open).
    int openConnections() const { return m_connections.size(); }

Q_SIGNALS:
    // All of a reply's bytes up to the hold point have been handed to the socket.
    void held(const QString &path);

private:
    struct Connection;

    void readRequest(Connection *connection);
    void pump(Connection *connection);
    void close(Connection *connection);

    QTcpServer m_server;
    QHash<QString, Reply> m_replies;
    QHash<QString, int> m_requests;
    QList<Connection *> m_connections;
};

Q_DECLARE_METATYPE(LoopbackHttpServer::Reply)
