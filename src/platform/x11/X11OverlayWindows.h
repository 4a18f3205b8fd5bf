#pragma once

#include "platform/OverlayWindows.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;

// The recording HUD's window on X11, over a connection of its own to $DISPLAY:
// - a compositor runs when someone owns the _NET_WM_CM_S<screen> selection;
// - the focused window is the window manager's _NET_ACTIVE_WINDOW;
// - an override-redirect window is stacked only by its owner, so while one is kept on top
//   every window mapped, raised or restacked among the root's children (seen through
//   SubstructureNotify on the root) puts it back above them.
// Without a display every answer is "none" and nothing is kept on top.
class X11OverlayWindows : public QObject, public OverlayWindows
{
    Q_OBJECT

public:
    explicit X11OverlayWindows(QObject *parent = nullptr);
    ~X11OverlayWindows() override;

    bool compositorRunning() override;
    std::optional<QRect> focusedWindowGeometry() override;
    void keepOnTop(quintptr windowId) override;

    // How often the kept window was put back on top (for tests).
    int restackCount() const { return m_restacks; }

private:
    void readEvents();
    void raiseIfCovered();
    void eventsMayBeQueued();
    uint32_t atom(const char *name);

    xcb_connection_t *m_connection = nullptr;
    int m_screen = 0;
    uint32_t m_root = 0;
    uint32_t m_activeWindowAtom = 0;
    uint32_t m_kept = 0;
    QSocketNotifier *m_notifier = nullptr;
    // Another client that keeps its own window on top the same way would make the two take
    // turns forever: at most a few restacks a second.
    QElapsedTimer m_window;
    int m_restacksInWindow = 0;
    int m_restacks = 0;
};
