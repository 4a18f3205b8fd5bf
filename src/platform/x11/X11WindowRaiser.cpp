#include "X11WindowRaiser.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace {

xcb_connection_t *connection()
{
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return x11->connection();
    return nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// A client message to the root window, as EWMH asks window-manager requests to be sent.
void sendToRoot(xcb_connection_t *c, QWindow *window, const char *type, std::array<uint32_t, 5> data)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom(c, type);
    for (size_t i = 0; i < data.size(); ++i)
        event.data.data32[i] = data[i];
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

constexpr uint32_t kSourcePager = 2;

} // namespace

void X11WindowRaiser::activate(QWindow *window)
{
    if (!window)
        return;
    window->raise();
    xcb_connection_t *c = connection();
    if (!c) {
        window->requestActivate();
        return;
    }
    sendToRoot(c, window, "_NET_ACTIVE_WINDOW", {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
}

void X11WindowRaiser::setKeepAbove(QWindow *window, bool above)
{
    if (!window)
        return;
    xcb_connection_t *c = connection();
    if (!c)
        return;
    // Before the window is mapped the state is a property the window manager reads at map time;
    // Qt sets it from the flags then, so only a mapped window needs the request.
    const uint32_t action = above ? 1 : 0; // _NET_WM_STATE_ADD / _NET_WM_STATE_REMOVE
    sendToRoot(c, window, "_NET_WM_STATE", {action, atom(c, "_NET_WM_STATE_ABOVE"), 0, kSourcePager, 0});
}
