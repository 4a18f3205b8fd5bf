#pragma once
// Small looks at the X server for the desktop tests of the HUD: the X tools' answers, and the
// stacking of the root window's children.

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

// Runs a small X tool to the end (5 s at most) and returns what it printed.
inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString field(const QString &text, const QString &pattern)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The process that owns the window the window manager calls active.
inline std::optional<qint64> activeWindowPid()
{
    const QString window = field(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}),
                                 QStringLiteral("window id # (0x[0-9a-fA-F]+)"));
    if (window.isEmpty() || window == QLatin1String("0x0"))
        return std::nullopt;
    const QString pid = field(run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_PID")}),
                              QStringLiteral("= (\\d+)"));
    return pid.isEmpty() ? std::nullopt : std::optional<qint64>(pid.toLongLong());
}

struct XWindow
{
    bool viewable = false;
    bool overrideRedirect = false;
    QRect geometry;
};

// The X server's own account of a window.
inline XWindow xwininfo(quint64 id)
{
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    XWindow w;
    w.viewable = info.contains(QLatin1String("Map State: IsViewable"));
    w.overrideRedirect = info.contains(QLatin1String("Override Redirect State: yes"));
    w.geometry = QRect(field(info, QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).toInt(),
                       field(info, QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).toInt(),
                       field(info, QStringLiteral("Width:\\s+(\\d+)")).toInt(),
                       field(info, QStringLiteral("Height:\\s+(\\d+)")).toInt());
    return w;
}

// The root window's children, bottom to top, on a connection of the test's own.
struct XStack
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    ~XStack() { xcb_disconnect(connection); }

    xcb_window_t top() const
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (!tree)
            return 0;
        const int count = xcb_query_tree_children_length(tree);
        const xcb_window_t top = count ? xcb_query_tree_children(tree)[count - 1] : 0;
        std::free(tree);
        return top;
    }
    // A plain window nobody manages, mapped over `area`: it goes on top of the stack.
    xcb_window_t mapWindowOver(const QRect &area)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        const uint32_t values[] = {0x808080, 1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, window);
        xcb_flush(connection);
        return window;
    }
    void raise(xcb_window_t window)
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(connection);
    }
};

