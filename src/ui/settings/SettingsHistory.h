#pragma once
// Browser-like Back and Forward over the sections visited while the settings window is open.
// Every section change is a visit unless Back or Forward caused it; each change also bumps the
// new section's bounce counter, which makes its sidebar icon bounce once.

#include "SettingsSection.h"

#include <QList>
#include <QMap>

#include <optional>

class SettingsHistory
{
public:
    // The window's section changed from `from` to `to`; returns whether it counted as a change.
    bool recordChange(SettingsSection from, SettingsSection to);
    // The section Back (or Forward) moves to from `current`, none when there is nowhere to go.
    // The caller sets the section to it; that change is then not recorded as a visit.
    std::optional<SettingsSection> back(SettingsSection current);
    std::optional<SettingsSection> forward(SettingsSection current);

    bool canGoBack() const { return !m_backStack.isEmpty(); }
    bool canGoForward() const { return !m_forwardStack.isEmpty(); }
    const QList<SettingsSection> &backStack() const { return m_backStack; }
    const QList<SettingsSection> &forwardStack() const { return m_forwardStack; }
    int bounce(SettingsSection section) const { return m_bounce.value(section, 0); }

private:
    std::optional<SettingsSection> move(QList<SettingsSection> &from, QList<SettingsSection> &to,
                                        SettingsSection current);

    QList<SettingsSection> m_backStack;
    QList<SettingsSection> m_forwardStack;
    bool m_isRestoringHistory = false;
    QMap<SettingsSection, int> m_bounce;
};
