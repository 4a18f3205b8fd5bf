#include "SettingsPages.h"

#include "AboutSettings.h"
#include "DictationSettings.h"
#include "GeneralSettings.h"
#include "LanguageTextSettings.h"
#include "PrivacySettings.h"
#include "SpeechModelsSettings.h"
#include "app/AppModel.h"


const std::array<SettingsPage, kSettingsSections.size()> &settingsPages()
{
    static const std::array<SettingsPage, kSettingsSections.size()> pages{{
        {SettingsSection::general, Symbol::gear, [](AppModel &app) { return new GeneralSettings(app); }},
        {SettingsSection::dictation, Symbol::microphone, [](AppModel &app) { return new DictationSettings(app); }},
        {SettingsSection::languageText, Symbol::text, [](AppModel &app) { return new LanguageTextSettings(app); }},
        {SettingsSection::speechModels, Symbol::waveform,
         [](AppModel &app) { return new SpeechModelsSettings(app); }},
        {SettingsSection::privacy, Symbol::hand, [](AppModel &app) { return new PrivacySettings(app); }},
        {SettingsSection::about, Symbol::info, [](AppModel &app) { return new AboutSettings(app.computeDevice()); }},
    }};
    return pages;
}

const SettingsPage &settingsPage(SettingsSection section)
{
    for (const SettingsPage &page : settingsPages())
        if (page.section == section)
            return page;
    return settingsPages().front();
}
