#pragma once
// What the recording HUD needs from the window system: to know whether translucency is
// composited, where the user is working, and to float above every other window.

#include <QRect>
#include <QtGlobal>

#include <optional>

class OverlayWindows
{
public:
    virtual ~OverlayWindows() = default;

    // True when a compositor blends translucent windows; without one their clear parts show
    // black, so the overlay is shaped instead.
    virtual bool compositorRunning() = 0;

    // The focused window of whichever application is in front, in the window system's own
    // (device) pixels; none when no window is focused or the window system does not say.
    virtual std::optional<QRect> focusedWindowGeometry() = 0;

    // Keeps the overlay window `windowId` above windows that are mapped or raised after it;
    // 0 stops. The window system never stacks an override-redirect window by itself.
    virtual void keepOnTop(quintptr windowId) = 0;
};
