/*
 * Keeps the settings window's section, signalling each change, and opens or raises the registered
 * "settings" window at a section.
 */
#include "SettingsNavigation.h"

#include "ui/WindowDirectory.h"

SettingsNavigation::SettingsNavigation(WindowDirectory &windows, QObject *parent)
    : QObject(parent), m_windows(windows)
{
}

void SettingsNavigation::setSection(SettingsSection section)
{
    // An unchanged section emits nothing.
    if (section == m_section)
        return;
    m_section = section;
    Q_EMIT sectionChanged(section);
}

void SettingsNavigation::show(SettingsSection section)
{
    setSection(section);
    // An open window is reused and only brought forward.
    m_windows.open(QStringLiteral("settings"));
    m_windows.bringToFront(QStringLiteral("settings"));
}
