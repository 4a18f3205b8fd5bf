/*
 * Names the six settings sections and gives each a raw string, a place in the sidebar order and a
 * display title. kSettingsSections fixes the order that sidebar row indexes in the settings window
 * are read against, and the raw strings feed the pane object names there.
 */
#pragma once

#include "core/DictationTypes.h"

#include <QString>

// The sections of the settings window, in sidebar order.
enum class SettingsSection { general, dictation, languageText, speechModels, privacy, about };

// Pairs each section with the string rawValue returns for it; SettingsView appends Pane, so
// speechModels gives the object name speechModelsPane.
template <> struct RawValues<SettingsSection> {
    static constexpr std::array table{std::pair{SettingsSection::general, "general"},
                                      std::pair{SettingsSection::dictation, "dictation"},
                                      std::pair{SettingsSection::languageText, "languageText"},
                                      std::pair{SettingsSection::speechModels, "speechModels"},
                                      std::pair{SettingsSection::privacy, "privacy"},
                                      std::pair{SettingsSection::about, "about"}};
};

inline constexpr std::array kSettingsSections{SettingsSection::general,      SettingsSection::dictation,
                                              SettingsSection::languageText, SettingsSection::speechModels,
                                              SettingsSection::privacy,      SettingsSection::about};

// The section's title in the sidebar and above its pane.
inline QString settingsSectionTitle(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        return QStringLiteral("General");
    case SettingsSection::dictation:
        return QStringLiteral("Dictation");
    case SettingsSection::languageText:
        return QStringLiteral("Language & Text");
    case SettingsSection::speechModels:
        return QStringLiteral("Speech Models");
    case SettingsSection::privacy:
        return QStringLiteral("Privacy & Permissions");
    case SettingsSection::about:
        return QStringLiteral("About");
    }
    // Reached only for a value outside the six enumerators, which gets an empty title.
    return {};
}
