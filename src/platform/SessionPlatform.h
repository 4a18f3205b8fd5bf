#pragma once
// The platform services of the desktop session Parlo runs in: Wayland where the session is a
// Wayland one, X11 otherwise. main() creates one before any service.

#include "platform/PlatformServices.h"

#include <QString>

#include <memory>

class SessionPlatform
{
public:
    enum class Kind { x11, wayland };

    virtual ~SessionPlatform() = default;
    virtual PlatformServices services() = 0;

    // The session type, from $WAYLAND_DISPLAY and $XDG_SESSION_TYPE.
    static Kind sessionKind(const QString &waylandDisplay, const QString &sessionType);
    static Kind currentSessionKind();
    // Chooses the window system Qt draws Parlo's own windows with, before the application
    // object exists: in a Wayland session with XWayland, X11, so the recording HUD stays a
    // window that never takes the focus from the field being dictated into. A choice the
    // user made (QT_QPA_PLATFORM) stands.
    static void prepareToolkit();
    // The services of the current session.
    static std::unique_ptr<SessionPlatform> create();
};
