#pragma once
// Which section the settings window shows, kept while the window is closed, so any part of
// Parlo can open the window at a section.

#include "SettingsSection.h"

#include <QObject>

class WindowDirectory;

class SettingsNavigation : public QObject
{
    Q_OBJECT

public:
    // windows: where the "settings" window is registered; it must outlive this.
    explicit SettingsNavigation(WindowDirectory &windows, QObject *parent = nullptr);

    SettingsSection section() const { return m_section; }
    void setSection(SettingsSection section);
    // Opens the settings window at a section and brings it in front of the application in front.
    void show(SettingsSection section);

Q_SIGNALS:
    void sectionChanged(SettingsSection section);

private:
    WindowDirectory &m_windows;
    SettingsSection m_section = SettingsSection::general;
};
