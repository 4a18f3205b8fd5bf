#pragma once
// One Parlo per desktop session: the first instance listens on a local socket in the user's
// private runtime folder; later launches send it a command (reopen its settings, or start,
// stop, toggle or cancel a dictation) and exit.

#include <QObject>
#include <QString>

#include <optional>
#include <sys/types.h>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Command { reopen, toggle, start, stop, cancel };

    // Where the socket lives, or why there is no safe place for it.
    struct Location
    {
        QString path;    // empty when there is no safe place
        QString problem; // one sentence for stderr when path is empty
    };

    // The socket of this session: in runtimeDir when that is a private folder of uid's,
    // otherwise in a private folder of uid's below tempDir; named after the display, so
    // sessions on two displays do not meet. A fallback folder that exists but is not a
    // private folder of uid's is never used.
    static Location locate(const QString &runtimeDir, const QString &waylandDisplay, const QString &x11Display,
                           const QString &tempDir, uid_t uid);
    // locate() with the environment of this process.
    static Location defaultLocation();

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // What became of a command sent to the running instance.
    enum class Delivery {
        answered,      // it received the command
        nobodyListens, // no socket, or nobody accepts on it: Parlo isn't running
        noAnswer,      // someone accepted it but didn't answer in time (a busy or hung instance)
    };
    // Sends the command once and waits up to timeoutMs for the answer; a running instance busy
    // with a model load or a loaded machine can take seconds to get to it.
    Delivery deliver(Command command, int timeoutMs = kAnswerTimeoutMs);
    // True when the running instance answered (deliver() == answered).
    bool send(Command command, int timeoutMs = kAnswerTimeoutMs);

    static constexpr int kAnswerTimeoutMs = 10000;
    // Starts listening; false when the name is taken by a live instance or cannot be had.
    bool listen();

    // The command word of a command line option ("--toggle" → toggle), if it is one.
    static std::optional<Command> commandForOption(const QString &option);

Q_SIGNALS:
    void commandReceived(SingleInstance::Command command);

private:
    void serve();

    QString m_path;
    QLocalServer *m_server = nullptr;
};
