#include "SwayFocusedWindow.h"

#include "SwayIpc.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Depth first through tiled and floating children; the focused node is a window, not a
// workspace or an output, when it carries a process id.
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

std::optional<SwayFocusedWindow::Window> SwayFocusedWindow::focusedWindow() const
{
    const auto tree = m_sway.tree();
    if (!tree)
        return std::nullopt;
    const auto node = findFocused(tree->object());
    if (!node || node->value(QLatin1String("pid")).toInt() <= 0)
        return std::nullopt;
    QString appID = node->value(QLatin1String("app_id")).toString();
    if (appID.isEmpty())
        appID = node->value(QLatin1String("window_properties")).toObject().value(QLatin1String("class")).toString();
    return Window{node->value(QLatin1String("pid")).toInt(), appID};
}

std::optional<qint32> SwayFocusedWindow::frontmostProcessID() const
{
    if (const auto window = focusedWindow())
        return window->pid;
    return std::nullopt;
}
