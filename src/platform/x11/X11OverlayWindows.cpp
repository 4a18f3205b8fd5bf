#include "X11OverlayWindows.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

constexpr int kMaxRestacksPerSecond = 10;

} // namespace

X11OverlayWindows::X11OverlayWindows(QObject *parent) : QObject(parent)
{
    xcb_connection_t *connection = xcb_connect(nullptr, &m_screen);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < m_screen && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data ? screens.data->root : 0;
    m_activeWindowAtom = atom("_NET_ACTIVE_WINDOW");
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11OverlayWindows::readEvents);
    m_window.start();
}

X11OverlayWindows::~X11OverlayWindows()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

uint32_t X11OverlayWindows::atom(const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

bool X11OverlayWindows::compositorRunning()
{
    if (!m_connection)
        return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(m_screen);
    const uint32_t selection = atom(name.c_str());
    if (selection == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr));
    eventsMayBeQueued();
    return owner && owner->owner != XCB_NONE;
}

std::optional<QRect> X11OverlayWindows::focusedWindowGeometry()
{
    if (!m_connection || m_activeWindowAtom == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_property_reply_t> active(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!active || active->format != 32 || xcb_get_property_value_length(active.get()) < 4)
        return std::nullopt;
    const uint32_t window = *static_cast<const uint32_t *>(xcb_get_property_value(active.get()));
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    // The window may be gone by now: then both replies come back empty.
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    eventsMayBeQueued();
    if (!geometry || !origin || geometry->width == 0 || geometry->height == 0)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

void X11OverlayWindows::keepOnTop(quintptr windowId)
{
    if (!m_connection)
        return;
    const uint32_t window = uint32_t(windowId);
    if (window == m_kept)
        return;
    const bool watching = m_kept != 0;
    m_kept = window;
    if (watching != (window != 0)) {
        // Root children's map, configure and circulate events arrive only while something is
        // kept on top: no wake-ups otherwise.
        const uint32_t mask = window ? uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) : uint32_t(XCB_EVENT_MASK_NO_EVENT);
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    }
    raiseIfCovered();
}

void X11OverlayWindows::readEvents()
{
    bool stackChanged = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        switch (event->response_type & ~0x80) {
        case XCB_MAP_NOTIFY:
            stackChanged |= reinterpret_cast<xcb_map_notify_event_t *>(event)->window != m_kept;
            break;
        case XCB_CONFIGURE_NOTIFY:
            stackChanged |= reinterpret_cast<xcb_configure_notify_event_t *>(event)->window != m_kept;
            break;
        case XCB_CIRCULATE_NOTIFY:
            stackChanged |= reinterpret_cast<xcb_circulate_notify_event_t *>(event)->window != m_kept;
            break;
        default: // errors of a kept window that went away, other notifications: nothing to do
            break;
        }
        std::free(event);
    }
    if (stackChanged)
        raiseIfCovered();
}

void X11OverlayWindows::raiseIfCovered()
{
    if (!m_kept)
        return;
    // The root's children come bottom to top: nothing to do while the kept one is last.
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        if (count > 0 && children[count - 1] == m_kept) {
            eventsMayBeQueued();
            return;
        }
    }
    if (m_window.elapsed() >= 1000) {
        m_window.restart();
        m_restacksInWindow = 0;
    }
    if (m_restacksInWindow >= kMaxRestacksPerSecond)
        return;
    ++m_restacksInWindow;
    ++m_restacks;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_connection, m_kept, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(m_connection);
    eventsMayBeQueued();
}

void X11OverlayWindows::eventsMayBeQueued()
{
    // Reading a reply may have read events along with it: they wait in XCB's queue, and the
    // socket will not say so again.
    if (m_kept)
        QMetaObject::invokeMethod(this, &X11OverlayWindows::readEvents, Qt::QueuedConnection);
}
