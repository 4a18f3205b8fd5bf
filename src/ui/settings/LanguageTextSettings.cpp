/*
 * Builds the Language & Text pane from AppSettings. One LanguageSwitch per catalogue language is
 * created up front, and showSelection sets each row's check state and visibility from the stored
 * selection and m_showAll through LanguageList::listed. showMode shows the selected-languages
 * block, the fixed-language block or neither, depending on the mode, plus the English-only
 * warning. Change signals from the settings drive both methods. The insertion section greys out
 * the fallback box while clipboard-only is chosen.
 */
#include "LanguageTextSettings.h"

#include "LanguageList.h"
#include "LanguageSwitch.h"
#include "ScriptCoverage.h"
#include "SettingsForm.h"
#include "core/AppSettings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace SettingsForm;

QString LanguageTextSettings::listExplanation()
{
    return QStringLiteral(
        "Parlo picks the most likely of these languages. This doesn't guarantee that no words from other languages appear.");
}

QString LanguageTextSettings::fallbackExplanation(bool clipboardOnly)
{
    return clipboardOnly ? QStringLiteral("Not needed: the clipboard is already the primary output.")
                         : QStringLiteral("If text can't be inserted safely, copy it to the clipboard instead. "
                                          "The tray menu shows “Copied to clipboard”.");
}

LanguageTextSettings::LanguageTextSettings(AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_englishOnly(LanguageList::englishOnly(settings.activeModelID()))
{
    QVBoxLayout *column = paneColumn(this);

    // Recognition Language
    QFormLayout *recognition = addSection(column, QStringLiteral("Recognition Language"), this);
    auto *mode = new QComboBox(this);
    mode->setObjectName(QStringLiteral("languageMode"));
    mode->setAccessibleName(QStringLiteral("Mode"));
    bindComboBox(mode,
                 Choices<RecognitionLanguageMode>{
                     {QStringLiteral("Automatic — All languages"), RecognitionLanguageMode::automaticAll},
                     {QStringLiteral("Automatic — Selected languages"), RecognitionLanguageMode::automaticSelected},
                     {QStringLiteral("Fixed language"), RecognitionLanguageMode::fixed}},
                 &settings, &AppSettings::languageMode, &AppSettings::setLanguageMode, &AppSettings::languageModeChanged);
    recognition->addRow(QStringLiteral("Mode"), mode);

    // The selected languages: a switch row per language, the expand button, the explanation.
    m_selectedBlock = new QWidget(this);
    m_selectedBlock->setObjectName(QStringLiteral("selectedLanguages"));
    auto *block = new QVBoxLayout(m_selectedBlock);
    block->setContentsMargins(0, 4, 0, 0);
    block->setSpacing(2);
    m_rowList = new QWidget(m_selectedBlock);
    m_rowList->setObjectName(QStringLiteral("languageRows"));
    auto *rows = new QVBoxLayout(m_rowList);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    block->addWidget(m_rowList);
    // fonts.shown turns a native name into the name to draw, or none, and is used for both the
    // switches and the fixed-language picker.
    const ScriptCoverage fonts;
    const QHash<QString, QString> &nativeNames = LanguageCatalog::nativeNames();
    // Codes with no native name in the catalogue give nullopt.
    const auto nativeName = [&nativeNames](const QString &code) -> std::optional<QString> {
        if (const auto it = nativeNames.constFind(code); it != nativeNames.cend())
            return *it;
        return std::nullopt;
    };
    // Every language gets its row once, in the final order (common languages first); later changes
    // only show and hide rows.
    for (const Language &language : LanguageList::listed({}, true)) {
        const auto native = nativeName(language.code);
        auto *toggle = new LanguageSwitch(language.name, fonts.shown(native), m_rowList);
        // The object name is the language code; showSelection and listedCodes match rows by it.
        toggle->setObjectName(language.code);
        if (native)
            toggle->setAccessibleDescription(*native); // read aloud, no font needed
        connect(toggle, &QCheckBox::toggled, this, [this, code = language.code](bool on) {
            AppSettings &s = m_settings;
            // Example: with only "fr" selected, switching "fr" off gives ["fr"] back unchanged,
            // and the showSelection call after it checks the switch again.
            s.setSelectedLanguages(LanguageList::toggled(s.selectedLanguages(), code, on));
            showSelection(); // a refused change puts the switch back
        });
        rows->addWidget(toggle);
        m_rows << toggle;
        m_switches.insert(language.code, toggle);
    }
    m_expand = new QPushButton(m_selectedBlock);
    m_expand->setObjectName(QStringLiteral("showAllLanguages"));
    m_expand->setFlat(true);
    // Flips between the collapsed and the expanded list.
    connect(m_expand, &QPushButton::clicked, this, [this] { setShowAllLanguages(!m_showAll); });
    auto *expandRow = new QHBoxLayout;
    expandRow->addWidget(m_expand);
    expandRow->addStretch();
    block->addLayout(expandRow);
    block->addWidget(caption(listExplanation(), m_selectedBlock));
    recognition->addRow(m_selectedBlock);

    // The fixed language.
    m_fixedBlock = new QWidget(this);
    auto *fixedForm = new QFormLayout(m_fixedBlock);
    fixedForm->setContentsMargins(0, 0, 0, 0);
    auto *fixed = new QComboBox(m_fixedBlock);
    fixed->setObjectName(QStringLiteral("fixedLanguage"));
    fixed->setAccessibleName(QStringLiteral("Language"));
    // The fixed picker lists every catalogue language in catalogue order, with the code as each
    // entry's value.
    Choices<QString> languages;
    for (const Language &language : LanguageCatalog::all())
        languages.push_back(
            {LanguageList::pickerTitle(language, fonts.shown(nativeName(language.code))),
             language.code});
    bindComboBox(fixed, languages, &settings, &AppSettings::fixedLanguage, &AppSettings::setFixedLanguage,
                 &AppSettings::fixedLanguageChanged);
    fixedForm->addRow(QStringLiteral("Language"), fixed);
    recognition->addRow(m_fixedBlock);

    m_warning = new IconLine(Symbol::exclamationTriangle, Tone::warning, LanguageList::englishOnlyWarning(), this);
    m_warning->setObjectName(QStringLiteral("englishOnlyWarning"));
    recognition->addRow(m_warning);

    // Text Insertion
    QFormLayout *insertion = addSection(column, QStringLiteral("Text Insertion"), this);
    auto *when = new QComboBox(this);
    when->setObjectName(QStringLiteral("insertionMode"));
    when->setAccessibleName(QStringLiteral("When dictation finishes"));
    bindComboBox(when,
                 Choices<InsertionMode>{{QStringLiteral("Insert automatically"), InsertionMode::automatic},
                                        {QStringLiteral("Copy to clipboard only"), InsertionMode::clipboardOnly}},
                 &settings, &AppSettings::insertionMode, &AppSettings::setInsertionMode,
                 &AppSettings::insertionModeChanged);
    insertion->addRow(QStringLiteral("When dictation finishes"), when);
    auto *fallback = new QCheckBox(QStringLiteral("Clipboard Fallback"), this);
    fallback->setObjectName(QStringLiteral("clipboardFallback"));
    bindCheckBox(fallback, &settings, &AppSettings::clipboardFallback, &AppSettings::setClipboardFallback,
                 &AppSettings::clipboardFallbackChanged);
    insertion->addRow(fallback);
    QLabel *explanation = caption({}, this);
    explanation->setObjectName(QStringLiteral("fallbackExplanation"));
    insertion->addRow(explanation);
    const auto showInsertion = [fallback, explanation](InsertionMode m) {
        const bool clipboardOnly = m == InsertionMode::clipboardOnly;
        fallback->setEnabled(!clipboardOnly); // the stored value stays
        explanation->setText(fallbackExplanation(clipboardOnly));
    };
    // Applied once for the current mode, then on every insertionModeChanged.
    showInsertion(settings.insertionMode());
    connect(&settings, &AppSettings::insertionModeChanged, this, showInsertion);

    connect(&settings, &AppSettings::languageModeChanged, this, &LanguageTextSettings::showMode);
    // The fixed language matters here only to the English-only warning.
    connect(&settings, &AppSettings::fixedLanguageChanged, this, &LanguageTextSettings::showMode);
    connect(&settings, &AppSettings::selectedLanguagesChanged, this, &LanguageTextSettings::showSelection);
    // Both run once so rows, blocks and warning match the settings before the pane is shown.
    showSelection();
    showMode();
    alignFormFields(this);
    column->addStretch();
}

void LanguageTextSettings::setShowAllLanguages(bool showAll)
{
    // Always redraws, even when the value does not change.
    m_showAll = showAll;
    showSelection();
}

QStringList LanguageTextSettings::listedCodes() const
{
    QStringList codes;
    // Collapsed, this is the common languages plus the selected others; expanded, it is every
    // language.
    for (const Language &language : LanguageList::listed(m_settings.selectedLanguages(), m_showAll))
        codes << language.code;
    return codes;
}

void LanguageTextSettings::showSelection()
{
    const QStringList selected = m_settings.selectedLanguages();
    const QStringList listed = listedCodes();
    const auto listedRow = [&listed](QCheckBox *row) { return listed.contains(row->objectName()); };
    // Qt lays out every visible parent again for each row shown in a shown list (hiding one
    // costs little): 72 rows cost tens of milliseconds. When several appear, the list is hidden
    // meanwhile, so it is laid out once and reaches a screen reader whole; not while the
    // keyboard focus is in it (a switch's own change shows or hides one row at most, and the
    // focus stays on it).
    const auto appearing = std::count_if(m_rows.cbegin(), m_rows.cend(),
                                         [&](QCheckBox *row) { return row->isHidden() && listedRow(row); });
    // A list that is not visible needs no hiding; a list holding the focus is left visible so the
    // focus is not lost.
    const bool hideMeanwhile =
        appearing > 1 && m_rowList->isVisible() && !m_rowList->isAncestorOf(QApplication::focusWidget());
    if (hideMeanwhile)
        m_rowList->hide();
    for (QCheckBox *row : std::as_const(m_rows)) {
        // Without the blocker, setChecked would fire the switch's toggled handler and write the
        // selection back.
        const QSignalBlocker blocker(row);
        row->setChecked(selected.contains(row->objectName()));
        row->setVisible(listedRow(row));
    }
    if (hideMeanwhile)
        m_rowList->show();
    m_expand->setText(LanguageList::expandTitle(m_showAll));
}

void LanguageTextSettings::showMode()
{
    const AppSettings &settings = m_settings;
    const RecognitionLanguageMode mode = settings.languageMode();
    // automaticAll shows neither block.
    m_selectedBlock->setVisible(mode == RecognitionLanguageMode::automaticSelected);
    m_fixedBlock->setVisible(mode == RecognitionLanguageMode::fixed);
    m_warning->setVisible(LanguageList::showsEnglishOnlyWarning(m_englishOnly, mode, settings.fixedLanguage()));
}
