#pragma once
// The application in front on KWin: a small KWin script, loaded over KWin's scripting D-Bus
// interface, calls Parlo back with the active window's process id and class each time the
// active window changes. Asking never waits on KWin; until the script first reports (or where
// KWin does not run it), the fallback answers.

#include "platform/FrontmostApplication.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QTemporaryFile>

#include <functional>

class KWinActiveWindow : public QObject, public FrontmostApplication, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.parlo.KWinActiveWindow")

public:
    struct Window
    {
        qint32 pid = 0;
        QString appID; // the window's class: the Wayland app_id, or the X11 class
    };

    // fallback must outlive the service.
    explicit KWinActiveWindow(FrontmostApplication &fallback, const QDBusConnection &bus = QDBusConnection::sessionBus(),
                              QObject *parent = nullptr);
    ~KWinActiveWindow() override;

    std::optional<qint32> frontmostProcessID() const override;
    // The active window as KWin last reported it; none before the first report and when no
    // window is active.
    const std::optional<Window> &activeWindow() const { return m_active; }
    bool hasReported() const { return m_reported; }

    // The script's text, calling back the object at path on the bus connection named service.
    static QString script(const QString &service, const QString &path);

public Q_SLOTS:
    // Called by the script. Everything comes as text: a script's numbers reach D-Bus as doubles.
    // Any client of the session bus can call it, so over D-Bus only KWin's own connection is
    // heard: anyone else could choose where Parlo types.
    Q_SCRIPTABLE void activeWindowChanged(const QString &pid, const QString &appID);

Q_SIGNALS:
    void changed();

private:
    void loadScript();
    bool calledByKWin();

    FrontmostApplication &m_fallback;
    QDBusConnection m_bus;
    QTemporaryFile m_scriptFile;
    std::optional<Window> m_active;
    bool m_reported = false;
    // The unique connection name KWin's service has now; empty until asked, and after it left.
    QString m_kwinOwner;
};
