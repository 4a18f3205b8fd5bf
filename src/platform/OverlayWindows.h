#pragma once
// What the recording HUD needs from the window system: to know whether translucency is
// composited, where the user is working, and to float above every other window.

#include <QRect>
#include <QtGlobal>

#include <functional>
#include <optional>

class QImage;

// A surface of the window system's own that floats above every window, fullscreen ones too,
// at the bottom centre of the screen the user works on, never takes the keyboard and lets
// the pointer through (Wayland's layer shell). Its owner paints its frames.
class OverlaySurface
{
public:
    virtual ~OverlaySurface() = default;
    // Shows the surface, `size` logical pixels, its bottom edge `bottomMargin` above the
    // screen's bottom. `paint` draws each frame into a transparent image of that size; it is
    // called as often as the compositor shows the surface, until hide(). False when the
    // compositor cannot show it.
    virtual bool show(QSize size, int bottomMargin, std::function<void(QImage &)> paint) = 0;
    virtual void hide() = 0;
};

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

    // Where the window system draws the overlay on a surface of its own; none: the overlay
    // is a window, placed and kept on top as above.
    virtual OverlaySurface *overlaySurface() { return nullptr; }
};
