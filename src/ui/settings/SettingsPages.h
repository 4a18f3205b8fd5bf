#pragma once
// What the settings window shows for each section: its symbol. The panes themselves are
// built by whoever opens the window (SettingsView::PaneFactory), each from the services it
// shows, each time its section is shown and destroyed when the section is left, so every
// visit starts from a clean state.

#include "SettingsIcons.h"
#include "SettingsSection.h"

struct SettingsPage
{
    SettingsSection section;
    Symbol symbol;
};

const std::array<SettingsPage, kSettingsSections.size()> &settingsPages();
