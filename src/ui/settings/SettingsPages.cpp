/*
 * Pairs each settings section with its sidebar symbol in one static array, in the same order as
 * kSettingsSections, which the sidebar relies on to map rows to sections.
 */
#include "SettingsPages.h"

const std::array<SettingsPage, kSettingsSections.size()> &settingsPages()
{
    static const std::array<SettingsPage, kSettingsSections.size()> pages{{
        {SettingsSection::general, Symbol::gear},
        {SettingsSection::dictation, Symbol::microphone},
        {SettingsSection::languageText, Symbol::text},
        {SettingsSection::speechModels, Symbol::waveform},
        {SettingsSection::privacy, Symbol::hand},
        {SettingsSection::about, Symbol::info},
    }};
    return pages;
}
