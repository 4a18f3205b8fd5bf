#pragma once
// sway's IPC socket ($SWAYSOCK): commands and queries answered at once, and a second
// connection subscribed to the binding events, read on the main thread as they come.

#include <QJsonDocument>
#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

class SwayIpc : public QObject
{
    Q_OBJECT

public:
    // Connects to the socket named by $SWAYSOCK; not connected outside sway.
    explicit SwayIpc(QObject *parent = nullptr);
    ~SwayIpc() override;

    bool isConnected() const { return m_fd >= 0; }

    // Runs one sway command; true when sway reports success.
    bool runCommand(const QString &command);
    // The layout tree (get_tree), or none when sway did not answer.
    std::optional<QJsonDocument> tree();
    // Starts receiving binding events; false when sway refused the subscription.
    bool watchBindings();

Q_SIGNALS:
    // A binding ran; command is the sway command it carries.
    void bindingRan(const QString &command);

private:
    std::optional<QJsonDocument> request(int fd, quint32 type, const QByteArray &payload);
    void readEvents();

    int m_fd = -1;
    int m_eventFd = -1;
    QByteArray m_eventBuffer;
    QSocketNotifier *m_notifier = nullptr;
};
