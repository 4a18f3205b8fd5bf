#pragma once
// What the settings window shows for each section: its symbol and how to build its pane.
// A pane is a plain widget built from the application model each time its section is shown
// and destroyed when the section is left, so every visit starts from a clean state.

#include "SettingsIcons.h"
#include "app/SettingsSection.h"

#include <functional>

class AppModel;
class QWidget;

struct SettingsPage
{
    SettingsSection section;
    Symbol symbol;
    std::function<QWidget *(AppModel &app)> createPane;
};

const std::array<SettingsPage, kSettingsSections.size()> &settingsPages();
const SettingsPage &settingsPage(SettingsSection section);
