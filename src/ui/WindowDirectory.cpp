/*
 * Maps string identifiers to window factories and to the windows built from them. `open` builds a
 * window lazily and reuses it while its QPointer is alive; a window deleted elsewhere reads as
 * null, so the next `open` rebuilds it. `bringToFront` starts a chain of timed raise attempts
 * tagged with a per-identifier generation, so a newer request silently ends an older chain.
 */
#include "WindowDirectory.h"

#include "platform/WindowRaising.h"

#include <QApplication>
#include <QWindow>

#include <utility>

WindowDirectory::WindowDirectory(WindowRaising *raising, QObject *parent) : QObject(parent), m_raising(raising) {}

void WindowDirectory::registerWindow(const QString &identifier, Factory factory)
{
    m_factories.insert(identifier, std::move(factory));
}

QWidget *WindowDirectory::find(const QString &identifier) const
{
    return m_windows.value(identifier);
}

void WindowDirectory::destroyWindows()
{
    // The map is emptied before deleting, so anything run while a window is destroyed finds the
    // directory empty, and the loop never walks a map that changes under it.
    const auto windows = std::exchange(m_windows, {});
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}

QWidget *WindowDirectory::open(const QString &identifier)
{
    Q_EMIT windowRequested(identifier);
    // `operator[]` inserts a null entry for a new identifier, so an unknown identifier must be
    // removed again below.
    QPointer<QWidget> &window = m_windows[identifier];
    if (!window) {
        const auto factory = m_factories.find(identifier);
        if (factory == m_factories.end()) {
            m_windows.remove(identifier);
            return nullptr;
        }
        window = (*factory)();
        // A factory may decline by returning null, and then nothing is shown.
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
    // Bumping the generation ends any earlier chain for this window: if a chain tagged 1 is
    // pending, a new call tags 2, and the old timers see the mismatch and stop.
    raiseAttempt(identifier, 0, ++m_raiseGeneration[identifier]);
}

void WindowDirectory::setKeepAbove(const QString &identifier, QWidget *window, bool above)
{
    // Without a `WindowRaising`, only the bookkeeping in `m_keptAbove` changes.
    if (m_raising)
        m_raising->setKeepAbove(window->windowHandle(), above);
    if (above)
        m_keptAbove.insert(identifier);
    else
        m_keptAbove.remove(identifier);
}

void WindowDirectory::raiseAttempt(const QString &identifier, size_t attempt, int generation)
{
    if (generation != m_raiseGeneration.value(identifier))
        return;
    if (attempt < kRaiseDelaysMs.size()) {
        // Each delay counts from the previous attempt, not from the start, so the attempts fall
        // about 0, 80, 230, 530, 1030 and 1830 ms after the call.
        QTimer::singleShot(kRaiseDelaysMs[attempt], this, [this, identifier, attempt, generation] {
            if (generation != m_raiseGeneration.value(identifier))
                return;
            if (QWidget *window = find(identifier); window && window->isVisible()) {
                if (!m_keptAbove.contains(identifier))
                    setKeepAbove(identifier, window, true);
                window->raise();
                window->activateWindow();
                if (m_raising)
                    m_raising->activate(window->windowHandle());
            }
            raiseAttempt(identifier, attempt + 1, generation);
        });
        return;
    }
    // After the last attempt the window returns to normal stacking, but only if it is still marked
    // as kept above.
    if (QWidget *window = find(identifier); window && m_keptAbove.contains(identifier))
        setKeepAbove(identifier, window, false);
    m_keptAbove.remove(identifier);
}
