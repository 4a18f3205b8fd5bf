#pragma once
// Raising through the window manager on X11 (EWMH): a _NET_ACTIVE_WINDOW request that names
// itself as coming from a pager, which focus-stealing prevention lets through, and the
// _NET_WM_STATE_ABOVE state for the time the window must stay on top. The native window is
// never recreated. Without an X11 connection, Qt's own raise and activate are used.

#include "platform/WindowRaising.h"

class X11WindowRaiser : public WindowRaising
{
public:
    void activate(QWindow *window) override;
    void setKeepAbove(QWindow *window, bool above) override;
};
