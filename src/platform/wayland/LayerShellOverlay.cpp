/*
 * Shows the HUD as a layer-shell surface over a Wayland connection of its own, read through a
 * QSocketNotifier on the display's descriptor. show creates the surface, whose first commit
 * without a buffer brings a configure event; configure acknowledges it and draws, and each frame
 * callback draws again, so painting follows the compositor's pace. Frames go into two
 * shared-memory Buffers, so one can be painted while the compositor still holds the other, and its
 * release event frees each again. hide and the compositor's closed event destroy the surface; the
 * buffers stay until destruction.
 */
#include "LayerShellOverlay.h"

#include "WaylandConnection.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QImage>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <array>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uint32_t kOverlayLayer = 3;
constexpr uint32_t kAnchorBottom = 2;
constexpr uint32_t kNoKeyboard = 0;

// One frame's pixels, shared with the compositor until it releases them.
struct Buffer
{
    wl_buffer *buffer = nullptr;
    uchar *pixels = nullptr;
    size_t bytes = 0;
    QSize size;
    bool busy = false;

    void destroy()
    {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pixels)
            ::munmap(pixels, bytes);
        *this = Buffer{};
    }

    // The compositor's release event: it no longer reads the pixels, so the buffer may be painted
    // again.
    static void released(void *data, wl_buffer *) { static_cast<Buffer *>(data)->busy = false; }
    static constexpr wl_buffer_listener kListener{released};

    // Backs a frame with an anonymous memory file, mapped here and handed to the compositor as a
    // pool; a 300x40 frame has a stride of 1200 bytes and 48000 bytes in all. On failure it
    // returns false with no mapping or wl_buffer made.
    bool create(wl_shm *shm, QSize frameSize)
    {
        const int stride = frameSize.width() * 4;
        bytes = size_t(stride) * size_t(frameSize.height());
        const int fd = memfd_create("parlo-hud", MFD_CLOEXEC);
        if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        void *mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        pixels = static_cast<uchar *>(mapped);
        wl_shm_pool *pool = wl_shm_create_pool(shm, fd, int32_t(bytes));
        // ARGB8888 is premultiplied, in native byte order: QImage's ARGB32_Premultiplied.
        buffer = wl_shm_pool_create_buffer(pool, 0, frameSize.width(), frameSize.height(), stride, WL_SHM_FORMAT_ARGB8888);
        // Buffers made from a pool outlive it, so the pool and the descriptor are released at
        // once.
        wl_shm_pool_destroy(pool);
        ::close(fd);
        // The listener's data is this Buffer's address, so the Buffer must stay in place while its
        // wl_buffer lives, as it does in Private's array.
        wl_buffer_add_listener(buffer, &kListener, this);
        size = frameSize;
        return true;
    }
};

} // namespace

struct LayerShellOverlay::Private
{
    // Binds the layer shell as the manager, along with the compositor and shm globals; when any is
    // missing or the connection failed, available() is false and the overlay does nothing.
    WaylandConnection connection{zwlr_layer_shell_v1_interface, {&wl_compositor_interface, &wl_shm_interface}};
    wl_display *display = connection.display();
    wl_compositor *compositor = connection.global<wl_compositor>(wl_compositor_interface);
    wl_shm *shm = connection.global<wl_shm>(wl_shm_interface);
    std::unique_ptr<QSocketNotifier> notifier;

    wl_surface *surface = nullptr;
    zwlr_layer_surface_v1 *layerSurface = nullptr;
    wl_callback *frameCallback = nullptr;
    bool configured = false;
    QSize size;
    std::function<void(QImage &)> paint;
    std::array<Buffer, 2> buffers;

    bool available() const { return connection.hasManager() && compositor && shm && !connection.hasFailed(); }

    // The size the compositor suggests is ignored, so the surface keeps the size it asked for. The
    // configure is acknowledged before drawing, so the first buffer goes to a configured surface.
    static void configure(void *data, zwlr_layer_surface_v1 *layerSurface, uint32_t serial, uint32_t, uint32_t)
    {
        auto *self = static_cast<Private *>(data);
        zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
        self->configured = true;
        self->drawFrame();
    }
    static void closed(void *data, zwlr_layer_surface_v1 *)
    {
        // The compositor took the surface away (its output left): shown again next time.
        static_cast<Private *>(data)->destroySurface();
    }
    static constexpr zwlr_layer_surface_v1_listener kLayerListener{configure, closed};

    // A frame callback fires only once, so it is destroyed and cleared here; clearing it lets
    // drawFrame paint the next frame and ask for a new callback.
    static void frameDone(void *data, wl_callback *callback, uint32_t)
    {
        auto *self = static_cast<Private *>(data);
        wl_callback_destroy(callback);
        self->frameCallback = nullptr;
        self->drawFrame();
    }
    static constexpr wl_callback_listener kFrameListener{frameDone};

    // The listener, size, anchor, margin and keyboard mode are all set before the first commit,
    // which the compositor answers with configure.
    void createSurface(int bottomMargin)
    {
        surface = wl_compositor_create_surface(compositor);
        // Clicks and the pointer pass through to the windows below.
        wl_region *nowhere = wl_compositor_create_region(compositor);
        wl_surface_set_input_region(surface, nowhere);
        wl_region_destroy(nowhere);
        layerSurface = zwlr_layer_shell_v1_get_layer_surface(connection.manager<zwlr_layer_shell_v1>(), surface, nullptr,
                                                            kOverlayLayer, "parlo-hud");
        zwlr_layer_surface_v1_add_listener(layerSurface, &kLayerListener, this);
        zwlr_layer_surface_v1_set_size(layerSurface, uint32_t(size.width()), uint32_t(size.height()));
        // Anchored to the bottom edge alone: centred along it.
        zwlr_layer_surface_v1_set_anchor(layerSurface, kAnchorBottom);
        zwlr_layer_surface_v1_set_margin(layerSurface, 0, 0, bottomMargin, 0);
        zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface, kNoKeyboard);
        // The first commit, without a buffer, asks for the configure event.
        wl_surface_commit(surface);
        wl_display_flush(display);
    }

    // Works with no surface present. Clearing configured stops drawFrame from painting until a new
    // surface has been configured.
    void destroySurface()
    {
        if (frameCallback)
            wl_callback_destroy(frameCallback);
        if (layerSurface)
            zwlr_layer_surface_v1_destroy(layerSurface);
        if (surface)
            wl_surface_destroy(surface);
        frameCallback = nullptr;
        layerSurface = nullptr;
        surface = nullptr;
        configured = false;
        wl_display_flush(display);
    }

    // Paints the next frame into a buffer the compositor is not reading, and shows it.
    void drawFrame()
    {
        // Draws only on a configured surface with no frame callback pending, so only one frame is
        // waiting on the compositor at a time.
        if (!surface || !configured || frameCallback)
            return;
        Buffer *free = nullptr;
        // Takes a buffer the compositor is not reading and prefers one already at the current
        // size: with both free and only the second at the new size, the second is chosen; with
        // neither at that size, the first is chosen.
        for (Buffer &buffer : buffers)
            if (!buffer.busy && (!free || buffer.size == size))
                free = &buffer;
        if (!free)
            return; // both on screen; the next frame callback tries again
        // A size change reallocates only the chosen buffer; the other is remade when it is next
        // chosen.
        if (free->size != size) {
            free->destroy();
            if (!free->create(shm, size))
                return;
        }
        // The image uses the shared memory directly, so paint writes straight into the frame the
        // compositor reads.
        QImage image(free->pixels, size.width(), size.height(), size.width() * 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        paint(image);
        free->busy = true;
        wl_surface_attach(surface, free->buffer, 0, 0);
        wl_surface_damage(surface, 0, 0, size.width(), size.height());
        // Requested before the commit, so the callback belongs to this frame.
        frameCallback = wl_surface_frame(surface);
        wl_callback_add_listener(frameCallback, &kFrameListener, this);
        wl_surface_commit(surface);
        wl_display_flush(display);
    }
};

LayerShellOverlay::LayerShellOverlay(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    // Without the layer shell, compositor and shm, no notifier is made and show returns false.
    if (!d->available())
        return;
    d->notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(d->display), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &LayerShellOverlay::dispatch);
}

LayerShellOverlay::~LayerShellOverlay()
{
    // The notifier goes first, so no dispatch runs during teardown. Without a display, no Wayland
    // calls are made.
    d->notifier.reset();
    if (d->display) {
        d->destroySurface();
        for (Buffer &buffer : d->buffers)
            buffer.destroy();
    }
}

bool LayerShellOverlay::isAvailable() const
{
    return d->available();
}

bool LayerShellOverlay::show(QSize size, int bottomMargin, std::function<void(QImage &)> paint)
{
    if (!d->available() || size.isEmpty())
        return false;
    d->paint = std::move(paint);
    // When a surface of the same size exists, only the paint function changes, and the next frame
    // uses it.
    if (d->surface && size == d->size)
        return true;
    d->destroySurface();
    d->size = size;
    d->createSurface(bottomMargin);
    return true;
}

void LayerShellOverlay::hide()
{
    if (d->available())
        d->destroySurface();
    // Cleared even when unavailable, so a later frame never calls an old paint function.
    d->paint = nullptr;
}

void LayerShellOverlay::dispatch()
{
    // The compositor is gone: nothing more will come.
    if (!d->connection.handleEvents())
        d->notifier->setEnabled(false);
}
