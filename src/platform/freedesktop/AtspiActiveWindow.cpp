/*
 * Caches the application last reported active on the accessibility bus and answers from that
 * cache.
 */
#include "AtspiActiveWindow.h"

#include <cerrno>
#include <csignal>

AtspiActiveWindow::AtspiActiveWindow(AtspiFocusedElements &atspi, QObject *parent) : QObject(parent)
{
    atspi.watchActiveWindow(this, [this](const std::optional<AtspiFocusedElements::ActiveApplication> &active) {
        m_active = active;
        Q_EMIT changed();
    });
}

std::optional<qint32> AtspiActiveWindow::frontmostProcessID() const
{
    // Signal 0 only probes; EPERM still means the process exists.
    if (m_active && (::kill(m_active->pid, 0) == 0 || errno == EPERM))
        return m_active->pid;
    return std::nullopt;
}
