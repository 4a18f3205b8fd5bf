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

    // Sends the command to the running instance; true when one received it.
    bool send(Command command, int timeoutMs = 1000);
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
