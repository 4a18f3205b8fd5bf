#include "SettingsHistory.h"

bool SettingsHistory::recordChange(SettingsSection from, SettingsSection to)
{
    if (from == to)
        return false;
    ++m_bounce[to];
    if (m_isRestoringHistory) {
        m_isRestoringHistory = false;
        return true;
    }
    m_backStack.append(from);
    m_forwardStack.clear();
    return true;
}

std::optional<SettingsSection> SettingsHistory::back(SettingsSection current)
{
    return move(m_backStack, m_forwardStack, current);
}

std::optional<SettingsSection> SettingsHistory::forward(SettingsSection current)
{
    return move(m_forwardStack, m_backStack, current);
}

std::optional<SettingsSection> SettingsHistory::move(QList<SettingsSection> &from, QList<SettingsSection> &to,
                                                     SettingsSection current)
{
    if (from.isEmpty())
        return std::nullopt;
    const SettingsSection target = from.takeLast();
    to.append(current);
    // Only a change that will really happen may consume the flag; a flag left set would swallow
    // the user's next visit.
    if (target == current)
        return std::nullopt;
    m_isRestoringHistory = true;
    return target;
}
