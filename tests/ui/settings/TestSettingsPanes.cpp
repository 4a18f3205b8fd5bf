/*
 * Drives the General, Privacy and About settings panes through a Rig. It checks that each control
 * writes its setting at once, follows changes made elsewhere, and explains failures in a tinted
 * message. The privacy cases cover the microphone and accessibility permission rows, a trust watch
 * that polls only while the pane lives, and confirmation dialogs before a reset or model deletion.
 * The colour cases build palettes the way a desktop theme would and compute WCAG contrast for
 * signal tones and focus rings. The About cases cover the version line, acknowledgements read from
 * a licence file, and link hints; the helpers gather texts and check accessible names.
 */
#include "AppModelRig.h"
#include "WindowShots.h"
#include "Confirmation.h"
#include "system/LoginItem.h"
#include "system/UpdateChecker.h"
#include "ui/settings/AboutSettings.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/settings/PermissionRow.h"
#include "ui/settings/PrivacySettings.h"
#include "ui/settings/SettingsForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QVBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPromise>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cmath>

using namespace AppModelTest;

namespace {

// Gathers every non-empty label text, button text and group-box title under the pane, so a case
// can check wording without knowing which widget carries it. Hidden widgets are included, and
// duplicates are kept.
QStringList texts(const QWidget &pane)
{
    QStringList all;
    for (const QLabel *label : pane.findChildren<QLabel *>())
        if (!label->text().isEmpty())
            all << label->text();
    for (const QAbstractButton *button : pane.findChildren<QAbstractButton *>())
        if (!button->text().isEmpty())
            all << button->text();
    for (const QGroupBox *group : pane.findChildren<QGroupBox *>())
        if (!group->title().isEmpty())
            all << group->title();
    return all;
}

// Each control a screen reader meets has a name.
void verifyNamed(const QWidget &pane)
{
    // A button passes if it has visible text or an accessible name. On failure, its object name is
    // reported so it can be found.
    for (const QAbstractButton *button : pane.findChildren<QAbstractButton *>())
        QVERIFY2(!button->text().isEmpty() || !button->accessibleName().isEmpty(), qPrintable(button->objectName()));
}

// Looks up a push button by object name among all descendants, and returns nullptr when none
// matches.
QPushButton *button(const QWidget &pane, const char *name)
{
    return pane.findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

class TestSettingsPanes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }

    void generalPaneWritesItsSettingsAtOnce()
    {
        Rig rig;
        const std::unique_ptr<GeneralSettings> paneOwner(rig.pane<GeneralSettings>());
        GeneralSettings &pane = *paneOwner;
        auto *sound = pane.findChild<QCheckBox *>(QStringLiteral("soundFeedback"));
        auto *updates = pane.findChild<QCheckBox *>(QStringLiteral("autoCheckUpdates"));
        // The defaults are sound off and update checks on. Each click must reach the store at
        // once, with no apply step.
        QVERIFY(!sound->isChecked());
        QVERIFY(updates->isChecked());
        sound->click();
        updates->click();
        QCOMPARE(rig.store.value(QStringLiteral("soundFeedback")), std::optional<StoredValue>(true));
        QCOMPARE(rig.store.value(QStringLiteral("autoCheckUpdates")), std::optional<StoredValue>(false));
        // The update checker follows the setting as soon as it is written.
        QVERIFY(!rig.app->updates().automaticChecks());
        // The setting changed elsewhere (the tray menu, a reset) shows at once.
        rig.app->settings().setSoundFeedback(false);
        // The pane listens for setting changes rather than reading them only when it is built.
        QVERIFY(!sound->isChecked());
        const QStringList all = texts(pane);
        for (const char *text : {"Startup", "Launch at Login", "Feedback", "Sound Feedback",
                                 "Plays a subtle sound when recording starts and stops. Off by default.", "Updates",
                                 "Automatically check for updates", "Check for Updates…",
                                 "Update checks use the network and only look for a newer version. Dictation "
                                 "never depends on them."})
            QVERIFY2(all.contains(QString::fromUtf8(text)), text);
        // The version line is built from the compile-time version macro.
        QVERIFY(all.contains(QStringLiteral("Version ") + QStringLiteral(PARLO_VERSION)));
        // Linux has no taskbar preference to show.
        QVERIFY(!all.contains(QStringLiteral("Appearance")));
        verifyNamed(pane);
    }

    // A login item that cannot be written: the switch stays off and the reason shows in orange.
    void aFailedLaunchAtLoginExplainsItself()
    {
        Rig rig;
        // A plain file named autostart in the folder that XDG_CONFIG_HOME names occupies the path
        // where a folder is expected, so enabling the login item fails.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QDir().mkpath(config);
        QFile blocker(config + QStringLiteral("/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        const std::unique_ptr<GeneralSettings> paneOwner(rig.pane<GeneralSettings>());
        GeneralSettings &pane = *paneOwner;
        pane.show();
        auto *launch = pane.findChild<QCheckBox *>(QStringLiteral("launchAtLogin"));
        auto *message = pane.findChild<QLabel *>(QStringLiteral("loginItemMessage"));
        QVERIFY(!message->isVisible());
        launch->click();
        // After the failed write the switch falls back to off, and the label shows the login
        // item's own message.
        QVERIFY(!launch->isChecked());
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), *rig.app->loginItem().message());
        // A text colour that differs from the pane's normal one is taken as the warning tone.
        QVERIFY(message->palette().color(QPalette::WindowText) != pane.palette().color(QPalette::WindowText));
        // The blocker is removed so that later cases do not meet it.
        QFile::remove(blocker.fileName());
    }

    void permissionRowsFollowTheirState_data()
    {
        // Granted hides both buttons, not requested offers both, and denied leaves only the way to
        // system settings.
        QTest::addColumn<MicrophoneAuthorization::Status>("microphone");
        QTest::addColumn<QString>("stateText");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("openSettings");
        QTest::newRow("granted") << MicrophoneAuthorization::Status::authorized << "Granted" << false << false;
        QTest::newRow("not requested") << MicrophoneAuthorization::Status::notDetermined << "Not requested yet" << true
                                       << true;
        QTest::newRow("denied") << MicrophoneAuthorization::Status::denied << "Action required" << false << true;
    }

    void permissionRowsFollowTheirState()
    {
        QFETCH(MicrophoneAuthorization::Status, microphone);
        Rig rig;
        rig.platform.microphone.state = microphone;
        const std::unique_ptr<PrivacySettings> paneOwner(rig.pane<PrivacySettings>());
        PrivacySettings &pane = *paneOwner;
        pane.show();
        auto *row = pane.findChild<PermissionRow *>(QStringLiteral("microphoneRow"));
        // QTEST compares the row's state text with the data column of the same name.
        QTEST(row->findChild<QLabel *>(QStringLiteral("stateText"))->text(), "stateText");
        QTEST(button(*row, "allow")->isVisible(), "allow");
        QTEST(button(*row, "openSystemSettings")->isVisible(), "openSettings");
        QVERIFY(row->accessibleName().startsWith(QStringLiteral("Microphone: ")));
        // Each visible button is clicked once. Allow must ask for the microphone once, and the
        // other button must open the Privacy_Microphone page.
        if (button(*row, "allow")->isVisible()) {
            button(*row, "allow")->click();
            QCOMPARE(rig.platform.microphone.requests, 1);
        }
        if (button(*row, "openSystemSettings")->isVisible()) {
            button(*row, "openSystemSettings")->click();
            QCOMPARE(rig.platform.privacy.opened, QStringList{QStringLiteral("Privacy_Microphone")});
        }
    }

    void accessibilityRowOnlyForAutomaticInsertionAndFollowsTheDesktop()
    {
        Rig rig;
        rig.platform.trust.trusted = false;
        const std::unique_ptr<PrivacySettings> paneOwner(rig.pane<PrivacySettings>());
        PrivacySettings &pane = *paneOwner;
        pane.show();
        auto *row = pane.findChild<PermissionRow *>(QStringLiteral("accessibilityRow"));
        // Untrusted and in automatic insertion mode, the row is shown as denied.
        QVERIFY(row->isVisible());
        QCOMPARE(row->state(), PermissionState::denied);
        QVERIFY(button(*row, "allow")->isVisible()); // asking is always possible
        // Clipboard-only insertion types nothing into other apps, so the row hides; switching back
        // shows it again.
        rig.app->settings().setInsertionMode(InsertionMode::clipboardOnly);
        QVERIFY(!row->isVisible());
        rig.app->settings().setInsertionMode(InsertionMode::automatic);
        QVERIFY(row->isVisible());
        // Granted in the desktop's settings while the pane is open: the watch picks it up.
        rig.platform.trust.trusted = true;
        // The watch polls, so the check retries for up to 3 s until the state turns granted.
        QTRY_COMPARE_WITH_TIMEOUT(row->state(), PermissionState::granted, 3000);
    }

    void theWatchEndsWithThePane()
    {
        Rig rig;
        // release() leaves the pane unowned, so the test can delete it at a chosen moment.
        auto *pane = rig.pane<PrivacySettings>().release();
        // At least three queries show that the watch keeps polling while the pane exists.
        QTRY_VERIFY_WITH_TIMEOUT(rig.platform.trust.queries >= 3, 4000);
        delete pane;
        // The short wait lets a query already under way finish before the count is taken. After
        // 1.5 s more, the count must not have moved.
        QTest::qWait(50);
        const int queries = rig.platform.trust.queries;
        QTest::qWait(1500);
        QCOMPARE(rig.platform.trust.queries, queries);
    }

    void resetAsksFirstThenRestoresDefaultsInOrder()
    {
        Rig rig({QStringLiteral("base")});
        AppSettings &settings = rig.app->settings();
        settings.setRecordingMode(RecordingMode::toggle);
        settings.setAlwaysShowInDock(true);
        settings.setAutoCheckUpdates(false);
        settings.setOnboardingCompleted(true);
        // Any shortcut other than the default will do, so the reset has something to restore.
        const KeyShortcut custom{40, KeyShortcut::controlBit | KeyShortcut::shiftBit};
        QVERIFY(rig.app->shortcut().apply(custom));
        rig.app->loginItem().setEnabled(true);
        QVERIFY(rig.app->loginItem().isEnabled());

        const std::unique_ptr<PrivacySettings> paneOwner(rig.pane<PrivacySettings>());

        PrivacySettings &pane = *paneOwner;
        // Cancel changes nothing.
        button(pane, "resetSettings")->click();
        // confirmation() returns the open message box. Cancelling must leave every setting as it
        // was set.
        QMessageBox *box = pane.confirmation();
        QVERIFY(box && box->isVisible());
        verifyConfirmation(box, QStringLiteral("Reset Settings"), QStringLiteral("Reset all settings to defaults?"),
                           QStringLiteral("Reset Settings"));
        QCOMPARE(box->informativeText(), QStringLiteral("Downloaded models are kept."));
        box->button(QMessageBox::Cancel)->click();
        QCOMPARE(settings.recordingMode(), RecordingMode::toggle);

        button(pane, "resetSettings")->click();
        // A second request opens a fresh confirmation, and the check retries until it exists.
        QTRY_VERIFY(pane.confirmation());
        // The confirm button is found by the object name confirm, and its text repeats the
        // action's name.
        auto *confirm = pane.confirmation()->findChild<QPushButton *>(QStringLiteral("confirm"));
        QCOMPARE(confirm->text(), QStringLiteral("Reset Settings"));
        confirm->click();
        // Confirming returns the recording mode, dock setting, update checks, shortcut and login
        // item to their defaults. The dock value is also written to the store.
        QCOMPARE(settings.recordingMode(), RecordingMode::pushToTalk);
        QCOMPARE(settings.alwaysShowInDock(), false);
        QCOMPARE(rig.store.value(QStringLiteral("alwaysShowInDock")), std::optional<StoredValue>(false));
        QCOMPARE(settings.autoCheckUpdates(), true);
        QVERIFY(rig.app->updates().automaticChecks());
        QCOMPARE(settings.shortcut(), KeyShortcut::defaultShortcut());
        // The default shortcut registered without error.
        QCOMPARE(rig.app->shortcut().error(), std::nullopt);
        QVERIFY(!rig.app->loginItem().isEnabled());
        // What a reset keeps.
        QCOMPARE(settings.activeModelID(), QStringLiteral("base"));
        QVERIFY(settings.onboardingCompleted());
    }

    // Another program holds the default shortcut: the reset still completes and says so.
    void resetWhenTheDefaultShortcutIsTaken()
    {
        Rig rig;
        const KeyShortcut custom{40, KeyShortcut::controlBit | KeyShortcut::shiftBit};
        QVERIFY(rig.app->shortcut().apply(custom));
        // Taking key code 49 with the default modifiers makes the reset's shortcut registration
        // fail, as the error afterwards shows.
        rig.platform.hotKeys.taken.insert({49, KeyShortcut::defaultShortcut().modifiers});
        rig.app->resetSettings();
        // The stored shortcut is still the default, even though registering it failed; the failure
        // shows only through error().
        QCOMPARE(rig.app->settings().shortcut(), KeyShortcut::defaultShortcut());
        QVERIFY(rig.app->shortcut().error().has_value());
    }

    void deleteModelsNamesTheSizeAndClearsTheActiveModel()
    {
        // Two installed models, so the delete title names their combined size.
        Rig rig({QStringLiteral("base"), QStringLiteral("tiny")});
        QVERIFY(rig.app->settings().activeModelID());
        const std::unique_ptr<PrivacySettings> paneOwner(rig.pane<PrivacySettings>());
        PrivacySettings &pane = *paneOwner;
        button(pane, "deleteModels")->click();
        QMessageBox *box = pane.confirmation();
        // The destructive button's title comes from deleteModelsTitle applied to the total bytes
        // on disk.
        verifyConfirmation(box, QStringLiteral("Delete All Models"), QStringLiteral("Delete all downloaded models?"),
                           PrivacySettings::deleteModelsTitle(rig.app->models().totalModelBytes()));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("Dictation won't work until you download a model again. Your settings are kept."));
        auto *confirm = box->findChild<QPushButton *>(QStringLiteral("confirm"));
        QCOMPARE(confirm->text(), PrivacySettings::deleteModelsTitle(rig.app->models().totalModelBytes()));
        confirm->click();
        QCOMPARE(rig.app->settings().activeModelID(), std::nullopt);
        // Confirming removes every model file and clears the active model ID.
        QCOMPARE(rig.app->models().totalModelBytes(), 0);
        // With nothing on disk the action still clears the active model.
        rig.app->settings().setActiveModelID(QStringLiteral("base"));
        // deleteAllModels clears the active ID even when there is nothing left to delete.
        rig.app->deleteAllModels();
        QCOMPARE(rig.app->settings().activeModelID(), std::nullopt);
    }

    void deleteTitleUsesTheFileSizeStyle_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing") << qint64(0) << "Delete 0 bytes";
        // The same figures as "Disk used" and the model rows show.
        QTest::newRow("base") << qint64(147'951'465) << "Delete 148 MB";
        QTest::newRow("two models") << qint64(1'210'000'000) << "Delete 1.21 GB";
    }

    void deleteTitleUsesTheFileSizeStyle()
    {
        QFETCH(qint64, bytes);
        // The default locale is fixed to US English, so the decimal separator does not depend on
        // the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QTEST(PrivacySettings::deleteModelsTitle(bytes), "title");
    }

    void privacyPaneTexts()
    {
        Rig rig;
        rig.platform.microphone.state = MicrophoneAuthorization::Status::denied;
        const std::unique_ptr<PrivacySettings> paneOwner(rig.pane<PrivacySettings>());
        PrivacySettings &pane = *paneOwner;
        // The pane is never shown, and texts also reads hidden widgets, so button texts are found
        // whatever their visibility.
        const QStringList all = texts(pane);
        for (const char *text :
             {"Microphone", "Needed to hear you while you dictate. Audio is processed on this computer and never saved.",
              "Accessibility",
              "Needed only to type dictated text into other apps. Not required for “Copy to clipboard only”.",
              "Re-check Permissions", "Speech recognition runs locally. Audio is never uploaded or stored.",
              "The network is used only to download speech models and, in the direct download, to check for updates.",
              "Reset Settings…", "Delete Downloaded Models…",
              "Parlo doesn't revoke system permissions or erase the clipboard. No dictation history is kept.",
              "Allow…", "Open System Settings"})
            QVERIFY2(all.contains(QString::fromUtf8(text)), text);
        verifyNamed(pane);
    }

    // The signal colours stay readable on a light and on a dark window (WCAG contrast ≥ 4.5,
    // captions ≥ 3), and every pane builds under a dark palette.
    void colorsKeepTheirContrast_data()
    {
        // Two light and two dark window and text pairs. The window's lightness decides which
        // palette shape is built.
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(0xEF, 0xEF, 0xEF) << QColor(Qt::black);
        QTest::newRow("white") << QColor(Qt::white) << QColor(0x20, 0x20, 0x20);
        QTest::newRow("dark") << QColor(0x35, 0x35, 0x35) << QColor(Qt::white);
        QTest::newRow("black") << QColor(0x12, 0x12, 0x12) << QColor(0xE0, 0xE0, 0xE0);
    }

    void colorsKeepTheirContrast()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        // As a desktop theme sets it: buttons a shade off the window, fields a shade darker.
        QPalette palette;
        // A window below 0.5 lightness counts as dark. Buttons are then lighter by 25 % and fields
        // darker by 30 %; a light window gets slightly darker buttons and white fields.
        const bool dark = window.lightnessF() < 0.5;
        for (auto [role, color] : {std::pair{QPalette::Window, window}, {QPalette::WindowText, text},
                                   {QPalette::Button, dark ? window.lighter(125) : window.darker(105)},
                                   {QPalette::ButtonText, text}, {QPalette::Base, dark ? window.darker(130) : QColor(Qt::white)},
                                   {QPalette::Text, text}, {QPalette::Light, window.lighter(150)},
                                   {QPalette::Mid, window.darker(130)}, {QPalette::Dark, window.darker(160)}})
            palette.setColor(role, color);
        // WCAG relative luminance. Each sRGB channel is linearised (v/12.92 up to 0.03928,
        // otherwise ((v+0.055)/1.055)^2.4) and weighted 0.2126, 0.7152 and 0.0722, so white gives
        // 1 and black gives 0.
        const auto luminance = [](const QColor &c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        // Contrast is (lighter + 0.05) / (darker + 0.05) and ranges from 1 to 21; white on black
        // gives 1.05 / 0.05 = 21.
        const auto contrast = [&](const QColor &a, const QColor &b) {
            const double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        using SettingsForm::Tone;
        // Warning, confirmation and error text must reach 4.5 against the window. The failing
        // tone's number goes into the message.
        for (Tone tone : {Tone::warning, Tone::confirmation, Tone::error})
            QVERIFY2(contrast(SettingsForm::color(tone, palette), window) >= 4.5, qPrintable(QString::number(int(tone))));
        // Secondary captions need only 3.
        QVERIFY(contrast(SettingsForm::color(Tone::secondary, palette), window) >= 3.0);
        const QColor button = palette.color(QPalette::Button);
        // Error text on a button is asked for with the Button role and measured against the
        // button's fill.
        QVERIFY(contrast(SettingsForm::color(Tone::error, palette, QPalette::Button), button) >= 4.5);

        // The palette is set application-wide before the panes are built so that they pick it up,
        // and it is reset once they have been drawn.
        QApplication::setPalette(palette);
        Rig rig;
        // Each pane is grabbed at 580 by 700 and deleted; a null image would mean the pane could
        // not be drawn.
        for (QWidget *pane : {static_cast<QWidget *>(rig.pane<GeneralSettings>().release()),
                              static_cast<QWidget *>(rig.pane<PrivacySettings>().release()),
                              static_cast<QWidget *>(new AboutSettings)}) {
            pane->resize(580, 700);
            const QImage image = pane->grab().toImage();
            QVERIFY(!image.isNull());
            // When PARLO_PANE_SCREENSHOTS names a folder, each grab is saved as tag-ClassName.png.
            if (const QString dir = qEnvironmentVariable("PARLO_PANE_SCREENSHOTS"); !dir.isEmpty())
                image.save(dir + u'/' + QString::fromLatin1(QTest::currentDataTag()) + u'-'
                           + QString::fromLatin1(pane->metaObject()->className()) + QStringLiteral(".png"));
            delete pane;
        }
        QApplication::setPalette(QPalette());
    }

    // The focus ring of the accent-filled buttons (the chosen segment, the one action a card
    // expects) is seen: at least 3:1 against the button's fill and against the window round it,
    // on a light and on a dark window.
    void focusRingsAreSeen_data()
    {
        // Six rows: light and dark, each with the chosen segment, the unchosen one and a prominent
        // button.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("button");
        for (const bool dark : {false, true})
            for (const char *button : {"chosen segment", "other segment", "prominent"})
                QTest::addRow("%s, %s", dark ? "dark" : "light", button) << dark << QString::fromLatin1(button);
    }

    void focusRingsAreSeen()
    {
        QFETCH(bool, dark);
        QFETCH(QString, button);
        WindowShots::useScheme(dark);
        // The scope guard restores the light scheme even when a check fails and leaves the case
        // early.
        auto restore = qScopeGuard([] { WindowShots::useScheme(false); });
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(12, 12, 12, 12);
        auto *group = new QButtonGroup(&window);
        // The segment row adds its buttons to the group in order, so id 0 is the first label, and
        // checking it gives it the accent fill.
        column->addWidget(SettingsForm::segmentRow({QStringLiteral("Push-to-talk"), QStringLiteral("Toggle")}, group, &window));
        group->button(0)->setChecked(true);
        auto *prominent = new QPushButton(QStringLiteral("Download"), &window);
        SettingsForm::makeProminent(prominent);
        column->addWidget(prominent);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractButton *focused = button == QLatin1String("prominent") ? static_cast<QAbstractButton *>(prominent)
                                   : group->button(button == QLatin1String("chosen segment") ? 0 : 1);
        // Focus is given with TabFocusReason, as keyboard navigation would give it.
        focused->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focused->hasFocus());
        const QImage shot = window.grab().toImage();
        // The button's rectangle in window coordinates, so pixels can be read from the window's
        // grab.
        const QRect box(focused->mapTo(&window, QPoint(0, 0)), focused->size());
        // The ring runs along the top edge; the fill is inside, clear of the text; the window
        // lies just above the button.
        const QColor ring = shot.pixelColor(box.center().x(), box.top());
        const QColor fill = shot.pixelColor(box.right() - 5, box.center().y());
        const QColor around = shot.pixelColor(box.center().x(), box.top() - 3);
        // The same WCAG ratio as above, with the 0.05 added before the division.
        const auto ratio = [](const QColor &a, const QColor &b) {
            const auto luminance = [](const QColor &c) {
                const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
                return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
            };
            const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
            return std::max(la, lb) / std::min(la, lb);
        };
        QVERIFY2(ratio(ring, fill) >= 3.0, qPrintable(ring.name() + u' ' + fill.name()));
        QVERIFY2(ratio(ring, around) >= 3.0, qPrintable(ring.name() + u' ' + around.name()));
        // Only the chosen segment saves a screenshot, one per scheme.
        if (button == QLatin1String("chosen segment"))
            QVERIFY(WindowShots::save(&window, QStringLiteral("focus-ring"), dark));
    }

    void versionLine_data()
    {
        QTest::addColumn<std::optional<QString>>("shortVersion");
        QTest::addColumn<std::optional<QString>>("build");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("line");
        // Both parts give "Version 1.2.0 (345)". Missing or empty parts fall back to 1.0 (1), and
        // a non-empty device adds " · Speech: " followed by the device.
        QTest::newRow("both") << std::optional<QString>("1.2.0") << std::optional<QString>("345") << QString()
                              << "Version 1.2.0 (345)";
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>() << QString() << "Version 1.0 (1)";
        QTest::newRow("empty") << std::optional<QString>("") << std::optional<QString>("") << QString() << "Version 1.0 (1)";
        QTest::newRow("with the device") << std::optional<QString>("1.2.0") << std::optional<QString>("345")
                                         << "GPU (Vulkan: NVIDIA GeForce RTX 3060)"
                                         << "Version 1.2.0 (345) · Speech: GPU (Vulkan: NVIDIA GeForce RTX 3060)";
    }

    void versionLine()
    {
        QFETCH(std::optional<QString>, shortVersion);
        QFETCH(std::optional<QString>, build);
        QFETCH(QString, device);
        QTEST(AboutSettings::versionLine(shortVersion, build, device), "line");
    }

    // The device is found on a worker; the line shows it once known, and stays plain without it.
    void aboutPaneNamesTheComputeDevice()
    {
        QPromise<QString> promise;
        // The promise is started but not finished, so the pane's future has no result yet and the
        // line has no Speech part.
        promise.start();
        AboutSettings pane(promise.future());
        auto *line = pane.findChild<QLabel *>(QStringLiteral("versionLine"));
        QVERIFY(line);
        QVERIFY(!line->text().contains(QLatin1String("Speech")));
        promise.addResult(QStringLiteral("CPU"));
        promise.finish();
        // The pane learns of the result through the event loop, so the check retries until the
        // line has been updated.
        QTRY_VERIFY(line->text().endsWith(QStringLiteral(" · Speech: CPU")));
        // A pane built without a future still gets a plain version line once pending events have
        // run.
        AboutSettings plain;
        QCoreApplication::processEvents();
        QVERIFY(plain.findChild<QLabel *>(QStringLiteral("versionLine"))->text().startsWith(QLatin1String("Version ")));
    }

    void acknowledgementsReadTheLicenceOrPointToIt()
    {
        QTemporaryDir dir;
        const QString licence = dir.filePath(QStringLiteral("licence.txt"));
        QFile file(licence);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The non-ASCII letters check that the licence is read as UTF-8.
        file.write("Licence text\nwith two lines, ünïcode\n");
        file.close();
        // There are three entries: one with its MIT notice, one for the model weights, and a third
        // that ends with the file's text after a blank line.
        const auto with = AboutSettings::makeAcknowledgements(licence);
        QCOMPARE(with.size(), size_t(3));
        QCOMPARE(with[0].name, QStringLiteral("whisper.cpp"));
        QVERIFY(with[0].notice.startsWith(QStringLiteral("Local speech recognition. https://")));
        QVERIFY(with[0].notice.contains(QStringLiteral("\n\nMIT License\n\nCopyright (c)")));
        QCOMPARE(with[1].name, QStringLiteral("Whisper model weights"));
        QVERIFY(with[2].notice.endsWith(QStringLiteral("\n\nLicence text\nwith two lines, ünïcode\n")));
        // When the file is missing, the third notice ends with a pointer to the online licence
        // instead.
        const auto without = AboutSettings::makeAcknowledgements(dir.filePath(QStringLiteral("missing.txt")));
        QVERIFY(without[2].notice.endsWith(QStringLiteral("\n\nSee https://doc.qt.io/qt-6/lgpl.html")));
        // The built-in resource is there.
        QVERIFY(AboutSettings::acknowledgements()[2].notice.contains(QStringLiteral("GNU LESSER GENERAL PUBLIC")));
    }

    void aboutPane()
    {
        AboutSettings pane;
        // Each of the three link URLs must use https and have a host.
        for (const QUrl &url : {pane.websiteURL, pane.privacyURL, pane.thanksURL})
            QVERIFY(url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty());
        const QStringList all = texts(pane);
        for (const char *text : {"Parlo", "Less typing. More thinking.", "Acknowledgements", "whisper.cpp",
                                 "Whisper model weights", "Qt"})
            QVERIFY2(all.contains(QString::fromUtf8(text)), text);
        // The version line may carry a build number in brackets. So either the line without a
        // build matches exactly, or exactly one text starts with the version and an opening
        // bracket.
        QVERIFY(all.contains(AboutSettings::versionLine(QStringLiteral(PARLO_VERSION), std::nullopt))
                || all.filter(QStringLiteral("Version " PARLO_VERSION " (")).size() == 1);
        // Each push button on this pane is a link. Its accessible name and description are
        // collected as name|description, in the order of findChildren.
        QStringList hints;
        for (const QPushButton *link : pane.findChildren<QPushButton *>())
            hints << link->accessibleName() + u'|' + link->accessibleDescription();
        QCOMPARE(hints, QStringList({"Website|Opens " + pane.websiteURL.host() + " in your browser",
                                     "Privacy Policy|Opens " + pane.privacyURL.host() + " in your browser",
                                     "Say Thanks|Opens " + pane.thanksURL.host() + " in your browser"}));
        // For a URL with no host, linkHint uses the link's name in place of a host.
        QCOMPARE(AboutSettings::linkHint(QStringLiteral("Website"), QUrl(QStringLiteral("mailto:x"))),
                 QStringLiteral("Opens Website in your browser"));
        // The app icon has loaded from its resource.
        QVERIFY(!pane.findChild<QLabel *>(QStringLiteral("appIcon"))->pixmap().isNull());
        verifyNamed(pane);
    }
};

QTEST_MAIN(TestSettingsPanes)
#include "TestSettingsPanes.moc"
