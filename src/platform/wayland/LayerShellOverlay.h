#pragma once
// The recording HUD on a Wayland compositor that offers the layer shell (wlroots compositors
// such as sway, and KWin): a surface on the overlay layer, above fullscreen windows too, with
// no keyboard interactivity and an empty input region, anchored to the bottom edge and
// centred, on the output the compositor gives (the focused one). Its frames are painted into
// shared-memory buffers at the pace of the compositor's frame callbacks, over a connection of
// Parlo's own, read on the main thread.

#include "platform/OverlayWindows.h"

#include <QObject>

#include <memory>

class LayerShellOverlay : public QObject, public OverlayWindows, public OverlaySurface
{
    Q_OBJECT

public:
    // Connects to the compositor named by $WAYLAND_DISPLAY; not available when it offers no
    // layer shell.
    explicit LayerShellOverlay(QObject *parent = nullptr);
    ~LayerShellOverlay() override;

    bool isAvailable() const;

    // The compositor blends every surface.
    bool compositorRunning() override { return true; }
    // The compositor places the surface on the focused output itself.
    std::optional<QRect> focusedWindowGeometry() override { return std::nullopt; }
    // The overlay layer is above every window already.
    void keepOnTop(quintptr) override {}
    OverlaySurface *overlaySurface() override { return isAvailable() ? this : nullptr; }

    bool show(QSize size, int bottomMargin, std::function<void(QImage &)> paint) override;
    void hide() override;

private:
    struct Private;
    void dispatch();

    std::unique_ptr<Private> d;
};
