// The Language & Text pane over an application model of fakes, and its rules on their own.
#include "AppModelRig.h"
#include "LanguageCodes.h"
#include "ui/settings/LanguageList.h"
#include "ui/settings/LanguageSwitch.h"
#include "ui/settings/LanguageTextSettings.h"
#include "ui/settings/ScriptCoverage.h"
#include "ui/settings/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace AppModelTest;

// Registers std::optional<QString> with the meta-type system so it can travel through QTest data
// columns and QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Builds the values a Rig starts from. Mode, selected list and fixed language are always stored.
// activeModelID is stored only when a model is given, so the nullopt case leaves the key absent
// rather than storing an empty ID.
QHash<QString, StoredValue> settings(std::optional<QString> activeModel, const QString &mode,
                                     const QStringList &selected = {u"en"_qs}, const QString &fixed = u"en"_qs)
{
    QHash<QString, StoredValue> stored{{QStringLiteral("languageMode"), StoredValue(mode)},
                                       {QStringLiteral("selectedLanguages"), StoredValue(selected)},
                                       {QStringLiteral("fixedLanguage"), StoredValue(fixed)}};
    if (activeModel)
        stored.insert(QStringLiteral("activeModelID"), StoredValue(*activeModel));
    return stored;
}

} // namespace

class TestLanguageTextSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls initTestCase once before every other case, so the folder isolation covers all of
    // them.
    void initTestCase() { isolateUserFolders(); }

    // Rows give the model ID, mode, fixed language and whether the warning shows. It appears only
    // when an English-only model could be asked for another language. automaticAll with en fixed
    // stays quiet, automaticAll with fr fixed warns, and the selected and fixed modes warn even
    // with en.
    void englishOnlyWarning_data()
    {
        QTest::addColumn<std::optional<QString>>("model");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<bool>("shown");

        // small.en counts as English-only and base as multilingual. No model, or an unknown ID
        // such as gone, gives no warning.
        const std::optional<QString> english(u"small.en"_qs), multilingual(u"base"_qs), none;
        QTest::newRow("English-only, defaults") << english << "automaticAll" << "en" << false;
        QTest::newRow("English-only, selected languages") << english << "automaticSelected" << "en" << true;
        QTest::newRow("English-only, all with another fixed language") << english << "automaticAll" << "fr" << true;
        QTest::newRow("English-only, fixed English") << english << "fixed" << "en" << true;
        QTest::newRow("multilingual") << multilingual << "automaticSelected" << "fr" << false;
        QTest::newRow("no active model") << none << "fixed" << "fr" << false;
        QTest::newRow("an unknown model") << std::optional<QString>(u"gone"_qs) << "fixed" << "fr" << false;
    }

    void englishOnlyWarning()
    {
        QFETCH(std::optional<QString>, model);
        QFETCH(QString, mode);
        QFETCH(QString, fixed);
        QFETCH(bool, shown);
        // The rule is first checked as a pure function. fromRawValue turns the row's mode string
        // into the enum and is dereferenced, so every row must carry a valid raw value.
        QCOMPARE(LanguageList::showsEnglishOnlyWarning(LanguageList::englishOnly(model),
                                                       *fromRawValue<RecognitionLanguageMode>(mode), fixed),
                 shown);
        // The pane shows the same.
        const bool known = SpeechModel::model(model).has_value();
        Rig rig(known ? QStringList{*model} : QStringList{}, settings(known ? model : std::nullopt, mode, {u"en"_qs}, fixed));
        // Setting the active ID afterwards gives the pane the row's ID even when it is unknown or
        // absent, so the pane sees the same input as the pure check.
        rig.app->settings().setActiveModelID(model);
        // rig.pane hands back an owning pointer. Holding it in a unique_ptr deletes the pane when
        // the case ends.
        const std::unique_ptr<LanguageTextSettings> paneOwner(rig.pane<LanguageTextSettings>());
        LanguageTextSettings &pane = *paneOwner;
        // The pane must be shown, because isVisible is false for any widget whose window was never
        // shown.
        pane.show();
        auto *warning = pane.findChild<SettingsForm::IconLine *>(QStringLiteral("englishOnlyWarning"));
        QCOMPARE(warning->isVisible(), shown);
        // The text is checked in every row, hidden ones included, so the pane sets it whether or
        // not the warning is visible.
        QCOMPARE(warning->text(), QStringLiteral("The active model is English-only. Choose a multilingual model in "
                                                 "Speech Models to use other languages."));
    }

    void modesShowTheirControls()
    {
        Rig rig;
        const std::unique_ptr<LanguageTextSettings> paneOwner(rig.pane<LanguageTextSettings>());
        LanguageTextSettings &pane = *paneOwner;
        pane.show();
        auto *mode = pane.findChild<QComboBox *>(QStringLiteral("languageMode"));
        auto *list = pane.findChild<QWidget *>(QStringLiteral("selectedLanguages"));
        auto *fixed = pane.findChild<QComboBox *>(QStringLiteral("fixedLanguage"));
        // The three modes come in a fixed order. Index 0 is the default, and it hides both the
        // language list and the fixed-language picker.
        QCOMPARE(mode->count(), 3);
        QCOMPARE(mode->itemText(0), QStringLiteral("Automatic — All languages"));
        QCOMPARE(mode->itemText(1), QStringLiteral("Automatic — Selected languages"));
        QCOMPARE(mode->itemText(2), QStringLiteral("Fixed language"));
        QVERIFY(!list->isVisible() && !fixed->isVisible());

        mode->setCurrentIndex(1);
        // setCurrentIndex alone does not emit activated, so the test emits it to act as a user
        // choice. The pane writes the setting from that signal.
        Q_EMIT mode->activated(1);
        QCOMPARE(rig.app->settings().languageMode(), RecognitionLanguageMode::automaticSelected);
        QVERIFY(list->isVisible() && !fixed->isVisible());

        // A change made outside the pane must move the combo to index 2 and swap which control is
        // visible.
        rig.app->settings().setLanguageMode(RecognitionLanguageMode::fixed); // from the tray menu
        QCOMPARE(mode->currentIndex(), 2);
        QVERIFY(!list->isVisible() && fixed->isVisible());
        // The fixed picker lists all 98 catalogue languages, with titles built like pickerTitle,
        // so French carries its native name.
        QCOMPARE(fixed->count(), 98);
        const int french = fixed->findText(QStringLiteral("French · Français"));
        QVERIFY(french >= 0);
        QCOMPARE(fixed->currentText(), QStringLiteral("English"));
        Q_EMIT fixed->activated(french);
        QCOMPARE(rig.app->settings().fixedLanguage(), QStringLiteral("fr"));
    }

    void theLanguageList()
    {
        // With en and eu chosen in selected mode, the collapsed list is the common block plus
        // Basque.
        Rig rig({}, settings(std::nullopt, u"automaticSelected"_qs, {u"en"_qs, u"eu"_qs}));
        const std::unique_ptr<LanguageTextSettings> paneOwner(rig.pane<LanguageTextSettings>());
        LanguageTextSettings &pane = *paneOwner;
        pane.show();
        // Collects the object names of the visible check boxes; each switch's objectName is its
        // language code.
        const auto shownCodes = [&pane] {
            QStringList shown;
            for (QCheckBox *box : pane.findChild<QWidget *>(QStringLiteral("selectedLanguages"))->findChildren<QCheckBox *>())
                if (box->isVisible())
                    shown << box->objectName();
            return shown;
        };
        QCOMPARE(shownCodes(), commonCodes() + QStringList{u"eu"_qs});
        QVERIFY(pane.languageSwitch(u"en"_qs)->isChecked());
        QVERIFY(!pane.languageSwitch(u"fr"_qs)->isChecked());
        QCOMPARE(pane.languageSwitch(u"fr"_qs)->text(), QStringLiteral("French"));
        // The own name beside the English one where a font draws it; read aloud in any case.
        const auto nativeShown = [&pane](const QString &code) {
            // The cast assumes that every switch returned by languageSwitch is a LanguageSwitch.
            return static_cast<LanguageSwitch *>(pane.languageSwitch(code))->nativeName();
        };
        QCOMPARE(nativeShown(u"fr"_qs), std::optional<QString>(u"Français"_qs));
        QCOMPARE(pane.languageSwitch(u"fr"_qs)->accessibleDescription(), QStringLiteral("Français"));
        // Whether the Chinese native name shows depends on this machine's fonts, so the expected
        // value comes from a default ScriptCoverage. The accessible description carries the name
        // either way.
        QCOMPARE(nativeShown(u"zh"_qs), ScriptCoverage().shown(u"中文"_qs));
        QCOMPARE(pane.languageSwitch(u"zh"_qs)->accessibleDescription(), QStringLiteral("中文"));
        // English has no native name beside it.
        QCOMPARE(nativeShown(u"en"_qs), std::nullopt);

        // On appends, off removes, the last one stays on.
        pane.languageSwitch(u"fr"_qs)->click();
        QCOMPARE(rig.app->settings().selectedLanguages(), (QStringList{u"en"_qs, u"eu"_qs, u"fr"_qs}));
        pane.languageSwitch(u"eu"_qs)->click();
        // Switching eu and then en off leaves only fr. Switching fr off afterwards keeps it
        // checked and leaves the setting as it was, because toggled never empties the list.
        pane.languageSwitch(u"en"_qs)->click();
        QCOMPARE(rig.app->settings().selectedLanguages(), QStringList{u"fr"_qs});
        // Basque is no longer chosen, and the collapsed list shows only the chosen languages
        // outside the common block.
        QCOMPARE(shownCodes(), commonCodes()); // Basque left the collapsed list
        pane.languageSwitch(u"fr"_qs)->click();
        QVERIFY(pane.languageSwitch(u"fr"_qs)->isChecked());
        QCOMPARE(rig.app->settings().selectedLanguages(), QStringList{u"fr"_qs});

        auto *expand = pane.findChild<QPushButton *>(QStringLiteral("showAllLanguages"));
        QCOMPARE(expand->text(), QStringLiteral("Show All 98 Languages"));
        expand->click();
        QCOMPARE(expand->text(), QStringLiteral("Show Fewer Languages"));
        QCOMPARE(shownCodes().size(), 98);
        expand->click();
        QCOMPARE(shownCodes(), commonCodes());
        QVERIFY(pane.findChild<QLabel *>()); // the explanation
        bool explained = false;
        for (QLabel *label : pane.findChildren<QLabel *>())
            explained |= label->text() == LanguageTextSettings::listExplanation();
        QVERIFY(explained);
    }

    void theKeyboardFocusStays()
    {
        Rig rig({}, settings(std::nullopt, u"automaticSelected"_qs));
        const std::unique_ptr<LanguageTextSettings> paneOwner(rig.pane<LanguageTextSettings>());
        LanguageTextSettings &pane = *paneOwner;
        pane.show();
        // Focus can only be checked in an active window, so the case waits for activation first.
        pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane));
        QCheckBox *french = pane.languageSwitch(u"fr"_qs);
        french->setFocus();
        // Space toggles the focused check box. Focus must stay on it after the setting is written.
        QTest::keyClick(french, Qt::Key_Space);
        QVERIFY(french->isChecked());
        QVERIFY(french->hasFocus());
        auto *expand = pane.findChild<QPushButton *>(QStringLiteral("showAllLanguages"));
        expand->setFocus();
        // Expanding by keyboard must leave focus on the button, even though rows below it appear
        // and disappear.
        QTest::keyClick(expand, Qt::Key_Space);
        QCOMPARE(expand->text(), QStringLiteral("Show Fewer Languages"));
        QVERIFY(expand->hasFocus());
        QVERIFY(pane.languageSwitch(u"eu"_qs)->isVisible());
        QTest::keyClick(expand, Qt::Key_Space);
        QVERIFY(expand->hasFocus());
        QVERIFY(!pane.languageSwitch(u"eu"_qs)->isVisible());
    }

    void textInsertion()
    {
        Rig rig;
        const std::unique_ptr<LanguageTextSettings> paneOwner(rig.pane<LanguageTextSettings>());
        LanguageTextSettings &pane = *paneOwner;
        // This pane is never shown, so only the enabled, checked and text states are checked here,
        // not visibility.
        auto *when = pane.findChild<QComboBox *>(QStringLiteral("insertionMode"));
        auto *fallback = pane.findChild<QCheckBox *>(QStringLiteral("clipboardFallback"));
        auto *explanation = pane.findChild<QLabel *>(QStringLiteral("fallbackExplanation"));
        QCOMPARE(when->itemText(0), QStringLiteral("Insert automatically"));
        QCOMPARE(when->itemText(1), QStringLiteral("Copy to clipboard only"));
        // The defaults are automatic insertion with the clipboard fallback on.
        QVERIFY(fallback->isEnabled() && fallback->isChecked());
        QCOMPARE(explanation->text(), QStringLiteral("If text can't be inserted safely, copy it to the clipboard "
                                                     "instead. The tray menu shows “Copied to clipboard”."));
        fallback->click();
        QVERIFY(!rig.app->settings().clipboardFallback());
        // Choosing clipboard-only disables the fallback box but keeps its stored value as the user
        // left it, and the explanation changes to say the fallback is not needed.
        Q_EMIT when->activated(1);
        QCOMPARE(rig.app->settings().insertionMode(), InsertionMode::clipboardOnly);
        QVERIFY(!fallback->isEnabled());
        QVERIFY(!rig.app->settings().clipboardFallback()); // kept as it was
        QCOMPARE(explanation->text(), QStringLiteral("Not needed: the clipboard is already the primary output."));
    }
};

// QTEST_MAIN creates a QApplication, which these cases need because they build widgets.
QTEST_MAIN(TestLanguageTextSettings)
#include "TestLanguageTextSettings.moc"
