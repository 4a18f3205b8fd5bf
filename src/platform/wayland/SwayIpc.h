#pragma once
// sway's IPC socket ($SWAYSOCK), never waited on: requests are written at once and their
// answers come back through callbacks on the main thread, in the order they were asked; a
// second connection receives the binding, window and workspace events as they come. A sway
// that leaves a request unanswered for kAnswerWaitMs is treated as gone.

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

class QSocketNotifier;

class SwayIpc : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(const std::optional<QJsonDocument> &)>;
    static constexpr int kAnswerWaitMs = 500;

    // Connects to the socket named by $SWAYSOCK (or socketPath) and subscribes to the events;
    // not connected outside sway.
    explicit SwayIpc(QObject *parent = nullptr);
    explicit SwayIpc(const QByteArray &socketPath, QObject *parent = nullptr);
    ~SwayIpc() override;

    bool isConnected() const { return m_fd >= 0; }

    // Runs one sway command; done (if any) learns whether sway reported success.
    void runCommand(const QString &command, std::function<void(bool)> done = {});
    // Asks for the layout tree (get_tree); done gets none when sway did not answer.
    void tree(Answer done);
    // Asks for the text of the configuration sway loaded last (get_config: the main file only,
    // not the files it includes); done gets none when sway did not answer.
    void config(std::function<void(const std::optional<QString> &)> done);
    // Blocks until every request asked so far is answered, at most kAnswerWaitMs in all: only
    // for the last requests before Parlo quits, which sway ignores from a closed connection.
    void finishPending();

Q_SIGNALS:
    // A binding ran; command is the sway command it carries.
    void bindingRan(const QString &command);
    // A window event ("focus", "close", …) with the window's node.
    void windowChanged(const QString &change, const QJsonObject &container);
    // A workspace event ("focus", …).
    void workspaceChanged(const QString &change);

private:
    void send(quint32 type, const QByteArray &payload, Answer done);
    void readAnswers();
    void readEvents();
    void giveUp();

    int m_fd = -1;
    int m_eventFd = -1;
    QByteArray m_answerBuffer;
    QByteArray m_eventBuffer;
    std::deque<std::pair<quint32, Answer>> m_pending;
    QSocketNotifier *m_answerNotifier = nullptr;
    QSocketNotifier *m_eventNotifier = nullptr;
    QTimer m_answerDeadline;
};
