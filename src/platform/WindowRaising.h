#pragma once
// Bringing one of Parlo's own windows in front of the application the user is in. A tray
// application is not the active one, so a plain raise is often refused by the window manager.

class QWindow;

class WindowRaising
{
public:
    virtual ~WindowRaising() = default;
    // Asks the window manager to activate the window, on the current desktop.
    virtual void activate(QWindow *window) = 0;
    // Keeps the window above ordinary windows, or lets it be ordinary again.
    virtual void setKeepAbove(QWindow *window, bool above) = 0;
};
