/*
 * Chooses Wayland or X11 from two environment variables; create() builds the matching platform and
 * prepareToolkit() picks Qt's backend from the same answer.
 */
#include "SessionPlatform.h"

#include "x11/X11Platform.h"
#include "wayland/WaylandPlatform.h"

SessionPlatform::Kind SessionPlatform::sessionKind(const QString &waylandDisplay, const QString &sessionType)
{
    // A non-empty WAYLAND_DISPLAY settles it alone: WAYLAND_DISPLAY=wayland-0 with
    // XDG_SESSION_TYPE=x11 still gives wayland, and both empty gives x11.
    return !waylandDisplay.isEmpty() || sessionType == QLatin1String("wayland") ? Kind::wayland : Kind::x11;
}

SessionPlatform::Kind SessionPlatform::currentSessionKind()
{
    return sessionKind(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_SESSION_TYPE"));
}

void SessionPlatform::prepareToolkit()
{
    if (currentSessionKind() == Kind::wayland && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
        && qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

std::unique_ptr<SessionPlatform> SessionPlatform::create()
{
    if (currentSessionKind() == Kind::wayland)
        return std::make_unique<WaylandPlatform>();
    return std::make_unique<X11Platform>();
}
