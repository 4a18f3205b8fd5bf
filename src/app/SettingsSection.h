/*
 * Lists the settings window's sections and gives each one a string of the same spelling through a
 * RawValues specialisation.
 */
#pragma once

#include "core/DictationTypes.h"

// The sections of the settings window, in sidebar order.
enum class SettingsSection { general, dictation, languageText, speechModels, privacy, about };

template <> struct RawValues<SettingsSection> {
    // One row per enumerator, six in all, in the order the enum declares them.
    static constexpr std::array table{std::pair{SettingsSection::general, "general"},
                                      std::pair{SettingsSection::dictation, "dictation"},
                                      std::pair{SettingsSection::languageText, "languageText"},
                                      std::pair{SettingsSection::speechModels, "speechModels"},
                                      std::pair{SettingsSection::privacy, "privacy"},
                                      std::pair{SettingsSection::about, "about"}};
};
