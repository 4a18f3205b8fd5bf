#pragma once

#include "platform/FrontmostApplication.h"

#include <QStringList>

#include <cstdint>

struct _XDisplay;
struct xcb_connection_t;

// The application in front on X11: the window manager's active window (EWMH
// _NET_ACTIVE_WINDOW; the input focus is often a child window) and the process that owns it.
// Uses a connection of its own to $DISPLAY; without a display no application is ever in front.
class X11ActiveWindow : public FrontmostApplication
{
public:
    X11ActiveWindow();
    ~X11ActiveWindow() override;
    X11ActiveWindow(const X11ActiveWindow &) = delete;
    X11ActiveWindow &operator=(const X11ActiveWindow &) = delete;

    // _NET_WM_PID of the active window, or the process behind its X connection (XRes) when
    // the window does not say.
    std::optional<qint32> frontmostProcessID() const override;
    // The active window's WM_CLASS: instance name, then class name; empty when none.
    QStringList activeWindowClass() const;

    // The connection, for the other X11 services that act on the active window; null when
    // there is no display.
    _XDisplay *display() const { return m_display; }

private:
    std::optional<uint32_t> activeWindow() const;
    std::optional<qint32> pidFromXRes(uint32_t window) const;

    _XDisplay *m_display = nullptr;
    xcb_connection_t *m_connection = nullptr;
    uint32_t m_root = 0;
    uint32_t m_activeWindowAtom = 0;
    uint32_t m_pidAtom = 0;
    bool m_hasClientIds = false;
};
