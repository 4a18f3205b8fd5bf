#pragma once
// One Parlo per user session: the first instance listens on a local socket; a second launch
// tells it to reopen (show its settings) and exits.

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QString name = defaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultName();

    // True when another instance answered and was asked to reopen.
    bool notifyRunningInstance(int timeoutMs = 1000);
    // Starts listening; false when the name is taken by a live instance.
    bool listen();

Q_SIGNALS:
    void reopenRequested();

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};
