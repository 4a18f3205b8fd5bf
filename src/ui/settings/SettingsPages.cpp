#include "SettingsPages.h"

#include "DictationSettings.h"
#include "GeneralSettings.h"
#include "LanguageTextSettings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Stands in for a section whose pane is not part of this build yet.
QWidget *placeholderPane(SettingsSection section)
{
    auto *pane = new QWidget;
    auto *column = new QVBoxLayout(pane);
    auto *label = new QLabel(QStringLiteral("%1 settings are not available in this version of Parlo.")
                                 .arg(settingsSectionTitle(section)),
                             pane);
    label->setWordWrap(true);
    column->addWidget(label);
    column->addStretch();
    return pane;
}

} // namespace

const std::array<SettingsPage, kSettingsSections.size()> &settingsPages()
{
    static const std::array<SettingsPage, kSettingsSections.size()> pages{{
        {SettingsSection::general, Symbol::gear, [](AppModel &app) { return new GeneralSettings(app); }},
        {SettingsSection::dictation, Symbol::microphone, [](AppModel &app) { return new DictationSettings(app); }},
        {SettingsSection::languageText, Symbol::text, [](AppModel &app) { return new LanguageTextSettings(app); }},
        {SettingsSection::speechModels, Symbol::waveform,
         [](AppModel &) { return placeholderPane(SettingsSection::speechModels); }},
        {SettingsSection::privacy, Symbol::hand, [](AppModel &) { return placeholderPane(SettingsSection::privacy); }},
        {SettingsSection::about, Symbol::info, [](AppModel &) { return placeholderPane(SettingsSection::about); }},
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
