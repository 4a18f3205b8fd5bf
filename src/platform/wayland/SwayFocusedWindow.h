#pragma once
// The application in front on sway: the process of the focused window in sway's layout tree.

#include "platform/FrontmostApplication.h"

#include <QString>

class SwayIpc;

class SwayFocusedWindow : public FrontmostApplication
{
public:
    struct Window
    {
        qint32 pid = 0;
        QString appID; // the Wayland app_id, or the X11 class of an XWayland window
    };

    // sway must outlive the service.
    explicit SwayFocusedWindow(SwayIpc &sway) : m_sway(sway) {}

    std::optional<qint32> frontmostProcessID() const override;
    // The focused window, or none when no window has the focus.
    std::optional<Window> focusedWindow() const;

private:
    SwayIpc &m_sway;
};
