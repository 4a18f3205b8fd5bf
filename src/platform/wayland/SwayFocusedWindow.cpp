#include "SwayFocusedWindow.h"

#include "SwayIpc.h"

#include <QJsonArray>
#include <QPointer>

namespace {

// Depth first through tiled and floating children.
std::optional<QJsonObject> findFocused(const QJsonObject &node)
{
    if (node.value(QLatin1String("focused")).toBool())
        return node;
    for (const char *children : {"nodes", "floating_nodes"})
        for (const auto &child : node.value(QLatin1String(children)).toArray())
            if (auto found = findFocused(child.toObject()))
                return found;
    return std::nullopt;
}

} // namespace

SwayFocusedWindow::SwayFocusedWindow(SwayIpc &sway, QObject *parent) : QObject(parent), m_sway(sway)
{
    connect(&sway, &SwayIpc::windowChanged, this, &SwayFocusedWindow::windowChanged);
    connect(&sway, &SwayIpc::workspaceChanged, this, [this](const QString &change) {
        // Another workspace in front: its focused window (or none) comes from the tree.
        if (change == QLatin1String("focus"))
            readTree();
    });
    readTree();
}

std::optional<SwayFocusedWindow::Window> SwayFocusedWindow::windowOf(const QJsonObject &node)
{
    // A window, not a workspace or an output, carries a process id.
    const int pid = node.value(QLatin1String("pid")).toInt();
    if (pid <= 0)
        return std::nullopt;
    QString appID = node.value(QLatin1String("app_id")).toString();
    if (appID.isEmpty())
        appID = node.value(QLatin1String("window_properties")).toObject().value(QLatin1String("class")).toString();
    return Window{node.value(QLatin1String("id")).toInteger(), pid, appID};
}

std::optional<SwayFocusedWindow::Window> SwayFocusedWindow::focusedWindowIn(const QJsonObject &tree)
{
    const auto node = findFocused(tree);
    return node ? windowOf(*node) : std::nullopt;
}

std::optional<qint32> SwayFocusedWindow::frontmostProcessID() const
{
    if (m_focused)
        return m_focused->pid;
    return std::nullopt;
}

void SwayFocusedWindow::windowChanged(const QString &change, const QJsonObject &container)
{
    if (change == QLatin1String("focus")) {
        ++m_focusEvents;
        setFocused(windowOf(container));
    } else if (change == QLatin1String("close") && m_focused
               && container.value(QLatin1String("id")).toInteger() == m_focused->nodeID) {
        // The focus moves on; sway names the next window in a focus event, or none at all
        // when the workspace is left empty.
        setFocused(std::nullopt);
        readTree();
    }
}

void SwayFocusedWindow::readTree()
{
    const quint64 asked = m_focusEvents;
    m_sway.tree([self = QPointer(this), asked](const std::optional<QJsonDocument> &tree) {
        if (self && tree && asked == self->m_focusEvents)
            self->setFocused(focusedWindowIn(tree->object()));
    });
}

void SwayFocusedWindow::setFocused(const std::optional<Window> &window)
{
    const bool same = window.has_value() == m_focused.has_value()
                   && (!window || (window->nodeID == m_focused->nodeID && window->pid == m_focused->pid));
    m_focused = window;
    if (!same)
        Q_EMIT focusedWindowChanged();
}
