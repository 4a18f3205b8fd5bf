/*
 * Finds the application in front on X11 by reading the root window's _NET_ACTIVE_WINDOW through
 * the XCB connection under an Xlib display, then that window's _NET_WM_PID or WM_CLASS. The
 * constructor interns both atoms and checks for XRes 1.2 once; every query asks the server again,
 * so answers follow the current active window. When the window gives no usable pid, the XRes
 * client-id query asks the server for the pid of the client owning it.
 */
#include "X11ActiveWindow.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <xcb/xcb.h>

#include <cstring>
#include <memory>

namespace {

// Properties are read through XCB: an error (the window vanished meanwhile) comes back with
// the reply instead of going to Xlib's process-wide error handler.
struct FreeDeleter
{
    // XCB allocates replies with malloc, so they are released with free.
    void operator()(void *p) const { free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

uint32_t internAtom(xcb_connection_t *c, const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    // A failed intern leaves the atom as None.
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t *c, uint32_t window, uint32_t atom, uint32_t type,
                                          uint32_t longs)
{
    // XCB allocates an error when the request fails; it is freed unread, and free ignores null.
    xcb_generic_error_t *error = nullptr;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, type, 0, longs), &error));
    free(error);
    // An unset property comes back with type None and is treated like a failed read.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return nullptr;
    return reply;
}

std::optional<uint32_t> firstCardinal(const xcb_get_property_reply_t *reply)
{
    // Needs 32-bit items and at least one of them (4 bytes) before reading the first.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply));
}

} // namespace

X11ActiveWindow::X11ActiveWindow()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    m_connection = XGetXCBConnection(m_display);
    m_root = uint32_t(DefaultRootWindow(m_display));
    m_activeWindowAtom = internAtom(m_connection, "_NET_ACTIVE_WINDOW");
    m_pidAtom = internAtom(m_connection, "_NET_WM_PID");
    int event = 0, error = 0, major = 0, minor = 0;
    // Client ids need XRes 1.2 or later: 1.1 gives false, 1.2 or 2.0 gives true.
    m_hasClientIds = XResQueryExtension(m_display, &event, &error) && XResQueryVersion(m_display, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 2));
}

X11ActiveWindow::~X11ActiveWindow()
{
    if (m_display)
        XCloseDisplay(m_display);
}

std::optional<uint32_t> X11ActiveWindow::activeWindow() const
{
    // Without a display the connection stays null and no window is ever active.
    if (!m_connection)
        return std::nullopt;
    const auto window = firstCardinal(property(m_connection, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 1).get());
    // A window of 0 means none is active, as when nothing has focus.
    if (!window || *window == XCB_WINDOW_NONE)
        return std::nullopt;
    return window;
}

std::optional<qint32> X11ActiveWindow::frontmostProcessID() const
{
    const auto window = activeWindow();
    if (!window)
        return std::nullopt;
    // A pid of 0 counts as absent and falls back to XRes.
    if (const auto pid = firstCardinal(property(m_connection, *window, m_pidAtom, XCB_ATOM_CARDINAL, 1).get());
        pid && *pid > 0)
        return qint32(*pid);
    return pidFromXRes(*window);
}

std::optional<qint32> X11ActiveWindow::pidFromXRes(uint32_t window) const
{
    if (!m_hasClientIds)
        return std::nullopt;
    // Asks only for the pid of the client behind this window.
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue *values = nullptr;
    if (XResQueryClientIds(m_display, 1, &spec, &count, &values) != Success)
        return std::nullopt;
    std::optional<qint32> pid;
    // Stops at the first positive pid among the returned values.
    for (long i = 0; i < count && !pid; ++i) {
        if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) {
            const pid_t found = XResGetClientPid(&values[i]);
            if (found > 0)
                pid = qint32(found);
        }
    }
    // The values are released whether or not a pid was found.
    XResClientIdsDestroy(count, values);
    return pid;
}

QStringList X11ActiveWindow::activeWindowClass() const
{
    const auto window = activeWindow();
    if (!window)
        return {};
    // Reads at most 64 longs (256 bytes); a longer WM_CLASS is cut short.
    const auto reply = property(m_connection, *window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64);
    if (!reply || reply->format != 8)
        return {};
    const QByteArray bytes(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    QStringList names;
    // WM_CLASS holds NUL-terminated strings: "xterm\0XTerm\0" splits into "xterm", "XTerm" and a
    // trailing empty piece, which is dropped.
    for (const QByteArray &name : bytes.split('\0'))
        if (!name.isEmpty())
            names.append(QString::fromLatin1(name));
    return names;
}
