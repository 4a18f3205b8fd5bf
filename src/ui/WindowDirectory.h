#pragma once
// Parlo's windows by identifier ("settings", "onboarding"): each is created on first request
// and reused after, never duplicated. A window whose view is not part of this build simply
// does not open.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

class WindowRaising;

class WindowDirectory : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<QWidget *()>;

    // raising: how to bring a window in front (none: Qt's raise and activate alone).
    explicit WindowDirectory(WindowRaising *raising = nullptr, QObject *parent = nullptr);

    void registerWindow(const QString &identifier, Factory factory);
    bool hasWindow(const QString &identifier) const { return m_factories.contains(identifier); }
    // Creates the window on first use, shows it and returns it; none for an unknown identifier.
    QWidget *open(const QString &identifier);
    QWidget *find(const QString &identifier) const;
    // Deletes every window opened here, at once: they use services that go after them.
    void destroyWindows();
    // True while any of Parlo's titled windows is on screen.
    bool hasVisibleWindows(const QWidget *excluding = nullptr) const;

    // Raises a window just opened over the application in front: a tray application is not
    // active, so one raise is often refused. Six attempts after 0, 80, 150, 300, 500 and 800 ms,
    // keeping the window above the others meanwhile and back to normal after the last. The
    // native window is kept: raising never hides or recreates it.
    void bringToFront(const QString &identifier);
    bool isKeptAbove(const QString &identifier) const { return m_keptAbove.contains(identifier); }
    static constexpr std::array<int, 6> kRaiseDelaysMs{0, 80, 150, 300, 500, 800};

Q_SIGNALS:
    // A window was asked for, before it is made or shown; then it is on its way to the screen.
    void windowRequested(const QString &identifier);
    void windowOpened(const QString &identifier, QWidget *window);

private:
    void raiseAttempt(const QString &identifier, size_t attempt, int generation);
    void setKeepAbove(const QString &identifier, QWidget *window, bool above);

    WindowRaising *m_raising;
    // While a raise is under way its window is kept above the others; a new raise of the same
    // window takes over from the one before.
    QSet<QString> m_keptAbove;
    QHash<QString, int> m_raiseGeneration;
    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QWidget>> m_windows;
};
