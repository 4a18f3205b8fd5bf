#pragma once
// The application in front on sway: the process of the focused window, kept up to date from
// sway's window and workspace events (and its layout tree where an event does not name the
// window), so asking never waits on sway.

#include "platform/FrontmostApplication.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class SwayIpc;

class SwayFocusedWindow : public QObject, public FrontmostApplication
{
    Q_OBJECT

public:
    struct Window
    {
        qint64 nodeID = 0;
        qint32 pid = 0;
        QString appID; // the Wayland app_id, or the X11 class of an XWayland window
    };

    // sway must outlive the service.
    explicit SwayFocusedWindow(SwayIpc &sway, QObject *parent = nullptr);

    std::optional<qint32> frontmostProcessID() const override;
    // The focused window as last heard from sway, or none when no window has the focus.
    const std::optional<Window> &focusedWindow() const { return m_focused; }

    // The focused window in a layout tree (get_tree), or none when a workspace or nothing
    // has the focus.
    static std::optional<Window> focusedWindowIn(const QJsonObject &tree);
    // The window a node describes, or none when it is not a window.
    static std::optional<Window> windowOf(const QJsonObject &node);

Q_SIGNALS:
    void focusedWindowChanged();

private:
    void windowChanged(const QString &change, const QJsonObject &container);
    void readTree();
    void setFocused(const std::optional<Window> &window);

    SwayIpc &m_sway;
    std::optional<Window> m_focused;
    // Raised by every focus event: a tree asked for before one is older than what it says.
    quint64 m_focusEvents = 0;
};
