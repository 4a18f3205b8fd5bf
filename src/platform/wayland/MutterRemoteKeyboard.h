#pragma once
// The paste keystroke on GNOME, whose compositor (mutter) offers clients no virtual keyboard:
// mutter's remote-desktop service on the session bus, the one GNOME's own remote desktop and
// its desktop portal drive. Each paste is a remote-desktop session of its own, started, typed
// on and stopped at once, so GNOME Shell's remote-access indicator shows only for that moment.
// Nothing here waits on mutter: every call is answered on the event loop.
//
// A GNOME that refuses the service to applications, or a desktop without it, leaves the
// keyboard unavailable, and Parlo leaves the text on the clipboard instead.

#include "platform/SyntheticKeyboard.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

class QDBusMessage;

class MutterRemoteKeyboard : public QObject, public SyntheticKeyboard
{
    Q_OBJECT

public:
    // frontAppID names the application in front, empty when unknown. Asks mutter for a session
    // (and ends it) to learn whether it lets Parlo type; unavailable until it has said yes.
    explicit MutterRemoteKeyboard(std::function<QString()> frontAppID,
                                  const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // The user's keys are held on another device; mutter does not say which are down.
    bool modifiersHeld() override { return false; }
    PasteSource pasteSource() override { return PasteSource::clipboard; }
    // Control+V; Control+Shift+V in a terminal emulator.
    void postPaste() override;
    bool canPostPaste() override { return m_available; }

Q_SIGNALS:
    // Mutter has answered whether Parlo may type (for tests and the log).
    void availabilityKnown(bool available);

private:
    // Creates a session and, once mutter has answered, hands its object path (empty on
    // failure) to `then`.
    void createSession(std::function<void(const QString &path, const QString &error)> then);
    void sessionCall(const QString &path, const QString &method, const QList<QVariant> &arguments = {});

    QDBusConnection m_bus;
    std::function<QString()> m_frontAppID;
    bool m_available = false;
};
