/*
 * Keeps one window per identifier, built on demand by a registered factory, and reports which
 * windows are visible. open() reuses a living window or creates one, shows it and emits
 * windowOpened each time. bringToFront() raises the window again on a chain of timers over
 * kRaiseDelaysMs, keeps it on top meanwhile, and clears that flag after the last delay.
 */
#include "WindowDirectory.h"

#include <QApplication>

WindowDirectory::WindowDirectory(QObject *parent) : QObject(parent) {}

void WindowDirectory::registerWindow(const QString &identifier, Factory factory)
{
    m_factories.insert(identifier, std::move(factory));
}

QWidget *WindowDirectory::find(const QString &identifier) const
{
    return m_windows.value(identifier);
}

QWidget *WindowDirectory::open(const QString &identifier)
{
    // operator[] inserts an empty entry for an unknown identifier; the entry is removed again when
    // no factory is registered for it.
    QPointer<QWidget> &window = m_windows[identifier];
    if (!window) {
        const auto factory = m_factories.find(identifier);
        if (factory == m_factories.end()) {
            m_windows.remove(identifier);
            return nullptr;
        }
        window = (*factory)();
        if (!window)
            return nullptr;
        window->setObjectName(identifier);
    }
    window->show();
    Q_EMIT windowOpened(identifier, window);
    return window;
}

bool WindowDirectory::hasVisibleWindows(const QWidget *excluding) const
{
    for (const auto &window : m_windows)
        if (window && window != excluding && window->isVisible())
            return true;
    return false;
}

void WindowDirectory::bringToFront(const QString &identifier)
{
    raiseAttempt(identifier, 0);
}

void WindowDirectory::raiseAttempt(const QString &identifier, size_t attempt)
{
    if (attempt < kRaiseDelaysMs.size()) {
        QTimer::singleShot(kRaiseDelaysMs[attempt], this, [this, identifier, attempt] {
            if (QWidget *window = find(identifier); window && window->isVisible()) {
                // Changing a window flag hides the window, so show() follows; this is done only
                // when the flag is not set yet.
                if (!(window->windowFlags() & Qt::WindowStaysOnTopHint)) {
                    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
                    window->show();
                }
                window->raise();
                window->activateWindow();
            }
            raiseAttempt(identifier, attempt + 1);
        });
        return;
    }
    if (QWidget *window = find(identifier); window && (window->windowFlags() & Qt::WindowStaysOnTopHint)) {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        window->show();
    }
}
