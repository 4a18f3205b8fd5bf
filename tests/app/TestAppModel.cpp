/*
 * Drives the application model through a Rig of fake platform services and checks what the user
 * sees: the menu bar's status text, entries and tooltip, the shortcut's acceptance and refusal,
 * the active model's repair and deletion, notifications about the settings file, and when the
 * welcome window comes back. Each slot builds its own Rig, and the fake keyboard, microphone,
 * audio, sources and notifications stand in for the desktop. Some slots change the rig's options
 * or fake platform and then call rig.start(), so that the app that follows runs against those
 * settings. The helpers at the top read menus as lists of texts and measure the contrast of drawn
 * pixels, so each test can compare plain strings and numbers.
 */
#include "AppModelRig.h"
#include "MemoryStore.h"
#include "app/AppModel.h"
#include "shortcuts/HotkeyService.h"
#include "system/UpdateChecker.h"
#include "ui/menubar/MenuBar.h"
#include "ui/settings/DictationSettings.h"
#include "ui/settings/SettingsForm.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace AppModelTest;

namespace {

// The menu's entries as texts, with each separator written as "—", so a whole menu can be compared
// with one literal list.
QStringList entries(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// WCAG's contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b)
{
    // Relative luminance: each channel is made linear (below 0.03928 divided by 12.92, above it
    // raised to 2.4 after the offset), then weighted by how bright it looks, with green counting
    // most.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Both luminances get 0.05 before dividing, so black does not divide by zero. Black on white
    // gives 1.05 / 0.05 = 21, and equal colours give 1; the order of the arguments does not
    // matter.
    const double x = luminance(a) + 0.05, y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

// The contrast of the text drawn in `area` of `image`: its most common colour is the ground,
// the pixel farthest from it the ink.
double drawnContrast(const QImage &image, const QRect &area)
{
    // Each pixel colour of the area is counted. Over 100 pixels with 80 white and 20 black, white
    // is the ground and the result is 21.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    // The ground starts at the colour value 0, whose count is 0 until it is seen, so the first
    // colour with any pixels replaces it. On a tie, whichever comes first in the hash's order
    // wins.
    QRgb ground = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(ground))
            ground = it.key();
    // Starting at 1 means an area of a single colour reports a ratio of 1 rather than nothing.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor(ground), QColor(it.key())));
    return best;
}

// Finds a submenu by the text of the action that opens it. Gives null when no such entry exists.
QMenu *submenu(QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

// The texts of the checked entries, joined with commas. The result is an empty string when nothing
// is checked, which is what the test compares against when a stored device is missing.
QString checked(QMenu *menu)
{
    QStringList marks;
    for (const QAction *action : menu->actions())
        if (action->isChecked())
            marks << action->text();
    return marks.join(u',');
}

} // namespace

class TestAppModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The login item and the update checker must not touch the real user's files.
        isolateUserFolders();
    }

    // Each row names the dictation state, the last delivery outcome and whether a model is active.
    // The "inserted" row has no model and still shows "Inserted", so a delivery outcome wins over
    // the missing-model text. An outcome of "not delivered" falls back to "Ready".
    void statusText_data()
    {
        QTest::addColumn<DictationState>("state");
        QTest::addColumn<std::optional<DeliveryOutcome>>("outcome");
        QTest::addColumn<bool>("hasModel");
        QTest::addColumn<QString>("text");
        const std::optional<DeliveryOutcome> none;
        QTest::newRow("recording") << DictationState::recording() << none << true << "Recording…";
        QTest::newRow("transcribing") << DictationState::transcribing() << none << true << "Transcribing…";
        QTest::newRow("inserting") << DictationState::inserting() << none << true << "Inserting…";
        QTest::newRow("error") << DictationState::failed(DictationError::emptyTranscript()) << none << true
                               << "No speech was detected.";
        QTest::newRow("inserted") << DictationState::idle() << std::optional(DeliveryOutcome::inserted()) << false
                                  << "Inserted";
        QTest::newRow("copied") << DictationState::idle() << std::optional(DeliveryOutcome::copiedToClipboard())
                                << true << "Copied to clipboard";
        QTest::newRow("ready") << DictationState::idle()
                               << std::optional(DeliveryOutcome::notDelivered(QStringLiteral("x"))) << true << "Ready";
        QTest::newRow("no model") << DictationState::idle() << none << false << "No speech model installed";
    }
    void statusText()
    {
        QFETCH(DictationState, state);
        QFETCH(std::optional<DeliveryOutcome>, outcome);
        QFETCH(bool, hasModel);
        QFETCH(QString, text);
        // A model ID stands for "has a model". Its value does not matter to the text in any row.
        QCOMPARE(MenuBar::statusText(state, outcome, hasModel ? std::optional(QStringLiteral("base")) : std::nullopt),
                 text);
    }

    void startUpRepairsTheActiveModel_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<std::optional<QString>>("active");
        QTest::newRow("first launch") << QStringList{} << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("stored and installed") << QStringList{"base", "small"} << std::optional<QString>("small")
                                              << std::optional<QString>("small");
        // The installed list puts base.en first, yet base is chosen. The fallback follows the
        // catalogue's order, not the order in which models were found on disk.
        QTest::newRow("stored but gone: first in catalogue order")
            << QStringList{"base.en", "base"} << std::optional<QString>("small") << std::optional<QString>("base");
        QTest::newRow("stored, nothing installed") << QStringList{} << std::optional<QString>("base")
                                                   << std::optional<QString>();
    }
    void startUpRepairsTheActiveModel()
    {
        QFETCH(QStringList, installed);
        QFETCH(std::optional<QString>, stored);
        QFETCH(std::optional<QString>, active);
        QHash<QString, StoredValue> values;
        // With no stored ID, the settings start empty, as on a first launch.
        if (stored)
            values.insert(QStringLiteral("activeModelID"), *stored);
        Rig rig(installed, values);
        QCOMPARE(rig.app->settings().activeModelID(), active);
        // The stored shortcut is registered at start.
        QCOMPARE(rig.platform.hotKeys.hotKeys.size(), size_t(1));
        // The start registers exactly one hotkey, and its key code and modifier mask are the fixed
        // pair the test expects.
        QCOMPARE(rig.platform.hotKeys.hotKeys.begin()->second, std::make_pair(quint32(49), quint32(0x1800)));
    }

    void applyShortcut()
    {
        Rig rig;
        const KeyShortcut capsLockOnly{49, KeyShortcut::capsLockBit};
        // A Caps Lock bit with no real modifier is refused before anything is registered. The
        // error text, the stored shortcut and the single registration all stay as they were.
        QVERIFY(!rig.app->shortcut().apply(capsLockOnly));
        QCOMPARE(rig.app->shortcut().error(),
                 QStringLiteral("Include a modifier key (Ctrl, Alt, Shift or Super), or choose a single modifier key such as Right Super."));
        QCOMPARE(rig.app->settings().shortcut(), KeyShortcut::defaultShortcut());
        QCOMPARE(rig.platform.hotKeys.hotKeys.size(), size_t(1)); // the old one stays registered

        QVERIFY(!rig.app->shortcut().apply(KeyShortcut{0, 0})); // "A" alone
        // The fake keyboard refuses any pair in `taken`, which is how another application holding
        // a key combination is played.
        rig.platform.hotKeys.taken.insert({2, 0x100});
        QVERIFY(!rig.app->shortcut().apply(KeyShortcut{2, 0x100})); // held by another application
        QVERIFY(rig.app->shortcut().error().has_value());
        QCOMPARE(rig.app->settings().shortcut(), KeyShortcut::defaultShortcut());

        const KeyShortcut rightCommand{54, 0};
        QVERIFY(rig.app->shortcut().apply(rightCommand));
        QCOMPARE(rig.app->settings().shortcut(), rightCommand);
        // After a success, the shortcut's error is whatever the hotkey service reports for its
        // registration, and not a text of its own.
        QCOMPARE(rig.app->shortcut().error(), rig.app->hotkey().registrationError());
    }

    void deletingTheActiveModelWhileRecordingCancelsFirst()
    {
        Rig rig({QStringLiteral("base"), QStringLiteral("base.en")});
        QCOMPARE(rig.app->settings().activeModelID(), QStringLiteral("base"));
        // The delete comes while recording, so it has to end the dictation before the model files
        // go.
        rig.app->coordinator().start();
        QTRY_VERIFY(rig.platform.audio.running);
        rig.app->deleteModel(*SpeechModel::model(QStringLiteral("base")));
        // The state is idle as soon as deleteModel returns. Only the audio capture stops later,
        // which is why the next check waits with QTRY.
        QCOMPARE(rig.app->coordinator().state(), DictationState::idle());
        // A capture that started a moment ago is closed when the recorder takes it over.
        QTRY_VERIFY(!rig.platform.audio.running);
        // The active model moves to the installed model that remains.
        QCOMPARE(rig.app->settings().activeModelID(), QStringLiteral("base.en"));
        QVERIFY(!rig.app->models().installed().contains(QStringLiteral("base")));
    }

    void shutdownCancelsTheDictation()
    {
        Rig rig({QStringLiteral("base")});
        rig.app->coordinator().start();
        QTRY_VERIFY(rig.platform.audio.running);
        rig.app->shutdown();
        QCOMPARE(rig.app->coordinator().state(), DictationState::idle());
        QTRY_VERIFY(!rig.platform.audio.running);
    }

    void menuFollowsTheState()
    {
        Rig rig({QStringLiteral("base")});
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        QMenu &menu = bar.menu();
        // The entries after the first three do not change with the state. Each expected menu is
        // the state's head plus this tail.
        const QStringList tail{QStringLiteral("Ctrl+Alt+Space"), QStringLiteral("—"), QStringLiteral("Recording Mode"),
                               QStringLiteral("Microphone"), QStringLiteral("Language"), QStringLiteral("Speech Model"),
                               QStringLiteral("Copy to Clipboard Only"), QStringLiteral("All Settings…"),
                               QStringLiteral("Check for Updates…"), QStringLiteral("—"), QStringLiteral("Quit Parlo")};
        QCOMPARE(entries(menu), QStringList({QStringLiteral("Ready"), QStringLiteral("—"),
                                             QStringLiteral("Start Dictation")}) + tail);
        QCOMPARE(bar.accessibilityLabel(), QStringLiteral("Parlo — Ready"));

        DictationCoordinator &coordinator = rig.app->coordinator();
        coordinator.start();
        QTRY_COMPARE(entries(menu).mid(0, 4), QStringList({QStringLiteral("Recording…"), QStringLiteral("—"),
                                                            QStringLiteral("Stop Dictation"),
                                                            QStringLiteral("Cancel Recording")}));
        // The tray icon is hidden while recording and comes back when the dictation is cancelled.
        QVERIFY(!bar.trayIcon().isVisible());
        coordinator.cancel();
        QTRY_COMPARE(entries(menu).at(0), QStringLiteral("Ready"));
        QVERIFY(bar.trayIcon().isVisible());

        // No model: the start fails, and the error offers its way out.
        rig.app->deleteModel(*SpeechModel::model(QStringLiteral("base")));
        QTRY_COMPARE(entries(menu).at(0), QStringLiteral("No speech model installed"));
        // With nothing installed, the Speech Model submenu only offers the way to download.
        QCOMPARE(entries(*submenu(menu, QStringLiteral("Speech Model"))), QStringList{QStringLiteral("Download Models…")});
        coordinator.start();
        QTRY_COMPARE(entries(menu).mid(0, 4),
                     QStringList({QStringLiteral("No speech model is installed. Open Settings → Speech Models to download one."),
                                  QStringLiteral("Open Models Settings…"), QStringLiteral("Dismiss"), QStringLiteral("—")}));
        // The error head is status, "Open Models Settings…", "Dismiss" and a separator, so index 2
        // is Dismiss. Triggering it takes the state back to idle at once.
        menu.actions().at(2)->trigger(); // Dismiss
        QCOMPARE(coordinator.state(), DictationState::idle());
    }

    // Rebuilding replaces the submenus instead of piling them up.
    void rebuildsWithoutLeaking()
    {
        Rig rig({QStringLiteral("base")});
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        for (int i = 0; i < 100; ++i)
            bar.rebuild();
        // After 100 rebuilds there are still only four submenus, one each for Recording Mode,
        // Microphone, Language and Speech Model in the tail. Old submenus that were not deleted
        // would add four per rebuild.
        QCOMPARE(bar.menu().findChildren<QMenu *>().size(), 4);
    }

    // The settings file can't be read or written: a tray user only learns it from the desktop's
    // notifications, once per problem.
    void settingsFileProblemsAreNotified()
    {
        // XDG_CONFIG_HOME points into the folders that initTestCase set apart, so the test only
        // touches its own copy.
        const QString folder = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Parlo");
        const QString path = folder + QStringLiteral("/settings.json");
        QVERIFY(QDir().mkpath(path)); // a folder where the file belongs
        Rig rig;
        // Without the rig's store, the settings go through the file at `path`, which is what lets
        // the problems below happen.
        rig.options.store = nullptr;
        rig.start();
        // A changed setting causes the write, and the problem is reported through the fake
        // notifications. The test waits for exactly one.
        rig.app->settings().setSoundFeedback(true);
        QTRY_COMPARE(rig.platform.notifications.shown.size(), 1);
        QCOMPARE(rig.platform.notifications.shown.first(),
                 QStringLiteral("Parlo: Parlo's settings file %1 is not a regular file. Parlo runs on default "
                                "settings and leaves the file as it is.").arg(path));

        // Nothing in the way any more, but the folder above can't be made: the failed write is news.
        QVERIFY(QDir(folder).removeRecursively());
        // A regular file at the folder's path means the folder cannot be created, so the write
        // fails for a new reason.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        rig.start();
        // Setting false and then true guarantees that at least one call changes the value,
        // whatever the restarted app read.
        rig.app->settings().setSoundFeedback(false);
        rig.app->settings().setSoundFeedback(true);
        // The second, different problem brings a second notification. The message starts with the
        // path and then gives the system's reason in parentheses, so only its start is compared.
        QTRY_COMPARE(rig.platform.notifications.shown.size(), 2);
        QVERIFY2(rig.platform.notifications.shown.last().startsWith(
                     QStringLiteral("Parlo: Parlo could not save its settings to %1 (").arg(path)),
                 qPrintable(rig.platform.notifications.shown.last()));
        // The app is destroyed before the blocking file is removed, so nothing in the app can
        // still act on the folder.
        rig.app.reset();
        QVERIFY(blocker.remove());
    }

    // Another program holds the shortcut when Parlo starts: the tray's tooltip says so, and
    // one desktop notification per start.
    void shortcutTakenAtStartIsShown()
    {
        Rig rig({QStringLiteral("base")});
        const KeyShortcut shortcut = rig.app->settings().shortcut();
        // The pair is marked as taken before rig.start(), so the registration at start is the one
        // that fails.
        rig.platform.hotKeys.taken.insert({shortcut.keyCode, shortcut.modifiers});
        rig.start();
        const auto error = rig.app->shortcut().error();
        QVERIFY(error);
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        const QString grab = QStringLiteral("\nThe shortcut works in any app while Parlo is running.");
        QCOMPARE(bar.trayIcon().toolTip(), QStringLiteral("Parlo — Ready\n") + *error + grab);
        QCOMPARE(rig.platform.notifications.shown, QStringList{QStringLiteral("Parlo: ") + *error});
        // Rebuilding the menu does not notify again, because the notification belongs to the start
        // and not to the menu.
        bar.rebuild();
        QCOMPARE(rig.platform.notifications.shown.size(), 1);

        // Taken back by choosing one that is free: the tooltip is plain again.
        rig.platform.hotKeys.taken.clear();
        // Once the pair is free, applying the same shortcut succeeds and the tooltip drops the
        // error line.
        QVERIFY(rig.app->shortcut().apply(shortcut));
        QCOMPARE(bar.trayIcon().toolTip(), QStringLiteral("Parlo — Ready") + grab);
    }

    // A desktop that answers later (a portal, sway) turns the shortcut down: said as for one
    // taken at start, in the model, the Dictation pane, the tooltip and one notification; the
    // stored shortcut is only ever one the desktop bound.
    void aShortcutTheDesktopRefusesLaterIsShown()
    {
        Rig rig({QStringLiteral("base")});
        FakeKeyboard &desktop = rig.platform.hotKeys;
        // With answersLaterToo, the fake keyboard leaves each registration pending until
        // desktopAnswers is called. apply then returns false for a shortcut that is not bound yet.
        desktop.answersLaterToo = true;
        rig.platform.shortcutMechanism = {ShortcutMechanism::Kind::globalShortcutsPortal, false};
        rig.start();
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        const std::unique_ptr<DictationSettings> paneOwner(rig.pane<DictationSettings>());
        DictationSettings &pane = *paneOwner;
        pane.show();
        auto *line = pane.findChild<SettingsForm::IconLine *>(QStringLiteral("shortcutError"));
        const QString ready = QStringLiteral("Parlo — Ready");
        const QString mechanism = QStringLiteral("\nYour desktop's global shortcuts service delivers the shortcut.");
        const auto unavailable = [](const QString &keys) {
            return keys + QStringLiteral(" is unavailable — another app or the system is using it. Choose a different shortcut.");
        };
        // Answers the registration with the greatest key in the fake's hotkey map. inForce says
        // whether the desktop bound it.
        const auto answerLast = [&desktop](bool inForce) { desktop.desktopAnswers(desktop.hotKeys.rbegin()->first, inForce); };
        // Before any answer there is no error and no notification, so a pending registration is
        // not yet a failure.
        QVERIFY(!rig.app->shortcut().error());
        QVERIFY(rig.platform.notifications.shown.isEmpty());

        // The stored shortcut, refused after start: it stays stored, as the user's choice.
        answerLast(false);
        const QString refused = unavailable(QStringLiteral("Ctrl+Alt+Space"));
        QCOMPARE(rig.app->shortcut().error(), refused);
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), refused);
        QCOMPARE(bar.trayIcon().toolTip(), ready + u'\n' + refused + mechanism);
        QCOMPARE(rig.platform.notifications.shown, QStringList{QStringLiteral("Parlo: ") + refused});
        // The refused stored shortcut stays in the settings; only its error is shown.
        QCOMPARE(rig.app->settings().shortcut(), KeyShortcut::defaultShortcut());

        // Another one, refused too: said in the same places, without a second notification.
        const KeyShortcut shiftSuperK{40, KeyShortcut::shiftBit | KeyShortcut::commandBit};
        // A new shortcut is not stored while it waits for an answer, so the settings keep the
        // default.
        QVERIFY(!rig.app->shortcut().apply(shiftSuperK)); // not bound yet
        QCOMPARE(rig.app->settings().shortcut(), KeyShortcut::defaultShortcut());
        answerLast(false);
        QCOMPARE(rig.app->shortcut().error(), unavailable(QStringLiteral("Shift+Super+K")));
        QCOMPARE(line->text(), *rig.app->shortcut().error());
        QCOMPARE(bar.trayIcon().toolTip(), ready + u'\n' + *rig.app->shortcut().error() + mechanism);
        // A second refusal updates the error line and the tooltip but not the notifications, which
        // stay at one per start.
        QCOMPARE(rig.platform.notifications.shown.size(), 1);
        QCOMPARE(rig.app->settings().shortcut(), KeyShortcut::defaultShortcut());

        // One the desktop binds: stored, and the message is gone everywhere.
        QVERIFY(!rig.app->shortcut().apply(shiftSuperK));
        // Only a binding the desktop confirms changes the stored shortcut, and it clears the error
        // in the model, the pane and the tooltip.
        answerLast(true);
        QCOMPARE(rig.app->settings().shortcut(), shiftSuperK);
        QVERIFY(!rig.app->shortcut().error());
        QVERIFY(!line->isVisible());
        QCOMPARE(bar.trayIcon().toolTip(), ready + mechanism);
        QCOMPARE(rig.platform.notifications.shown.size(), 1);
    }

    // Where the desktop delivers no single modifier key, the tooltip says so beside the way
    // the shortcut does reach Parlo.
    void tooltipNamesTheShortcutsMechanism()
    {
        // The stored shortcut is given as its JSON form, as the settings file would hold it.
        Rig rig({QStringLiteral("base")}, {{QStringLiteral("shortcut"), StoredValue(KeyShortcut{54, 0}.toJson())}});
        rig.platform.shortcutMechanism = {ShortcutMechanism::Kind::desktopCommand, false};
        rig.start();
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        // The tooltip has three lines: the status, why the stored single key cannot be delivered,
        // and how this mechanism wants the shortcut bound.
        QCOMPARE(bar.trayIcon().toolTip(),
                 QStringLiteral("Parlo — Ready\nRight Super alone can't reach Parlo on this desktop. Choose a key "
                                "combination.\nThis desktop doesn't let apps hold a shortcut. Bind “parlo --toggle” in "
                                "your desktop's keyboard shortcut settings."));
        // Applying a key combination is accepted under this mechanism and removes the single-key
        // warning.
        QVERIFY(rig.app->shortcut().apply(KeyShortcut::defaultShortcut()));
        QVERIFY(!bar.trayIcon().toolTip().contains(QStringLiteral("Right Super")));
    }

    void menuErrorItems()
    {
        Rig rig({QStringLiteral("base")});
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        // A denied microphone makes the start fail with an error that offers its settings page.
        rig.platform.microphone.state = MicrophoneAuthorization::Status::denied;
        rig.app->coordinator().start();
        QTRY_COMPARE(entries(bar.menu()).mid(1, 3), QStringList({QStringLiteral("Open Microphone Settings…"),
                                                                  QStringLiteral("Dismiss"), QStringLiteral("—")}));
        // Entry 1 is "Open Microphone Settings…". The fake privacy service records which page was
        // asked for.
        bar.menu().actions().at(1)->trigger();
        QCOMPARE(rig.platform.privacy.opened, QStringList{QStringLiteral("Privacy_Microphone")});

        rig.platform.microphone.state = MicrophoneAuthorization::Status::authorized;
        rig.app->coordinator().start();
        QTRY_VERIFY(rig.platform.audio.running);
        // An interruption during recording leaves an error with only "Dismiss": there is no
        // settings page to offer for it.
        rig.app->coordinator().handleInterruption(QStringLiteral("The microphone changed or was disconnected."));
        QTRY_COMPARE(entries(bar.menu()).mid(1, 2), QStringList({QStringLiteral("Dismiss"), QStringLiteral("—")}));
    }

    // The status line at the top of the menu is information, error sentences included: it is
    // drawn as readable text (4.5:1 at least), not greyed like an unavailable command.
    void theStatusLineIsReadable_data()
    {
        QTest::addColumn<bool>("error");
        QTest::newRow("ready") << false;
        QTest::newRow("an error") << true;
    }

    void theStatusLineIsReadable()
    {
        QFETCH(bool, error);
        Rig rig({QStringLiteral("base")});
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        if (error) {
            rig.platform.microphone.state = MicrophoneAuthorization::Status::denied;
            rig.app->coordinator().start();
            // The rebuild comes only after the error state has been reached, so the first action
            // holds the error sentence.
            QTRY_VERIFY(rig.app->coordinator().state().error());
        }
        bar.rebuild();
        QMenu &menu = bar.menu();
        QCOMPARE(menu.actions().first()->text(), bar.statusText());
        // adjustSize lays the menu out, so that grab and actionGeometry work on the real sizes of
        // a menu that was never shown.
        menu.adjustSize();
        const QImage shot = menu.grab().toImage();
        const QRect line = menu.actionGeometry(menu.actions().first());
        QVERIFY(!line.isEmpty());
        const double ratio = drawnContrast(shot, line);
        // The ratio goes into the failure message, so a failing run shows how far short it fell.
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
        // Nothing happens when it is chosen.
        const QStringList before = entries(menu);
        // The status action does nothing when triggered, and the menu is left exactly as it was.
        menu.actions().first()->trigger();
        QCOMPARE(entries(menu), before);
    }

    // The answer of a check for updates: a failure is a warning, not information.
    void updateAnswerIcons_data()
    {
        using Kind = UpdateChecker::Result::Kind;
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::newRow("up to date") << Kind::upToDate << QMessageBox::Information;
        QTest::newRow("update available") << Kind::updateAvailable << QMessageBox::Information;
        QTest::newRow("failed") << Kind::failed << QMessageBox::Warning;
    }

    void updateAnswerIcons()
    {
        QFETCH(UpdateChecker::Result::Kind, kind);
        Rig rig;
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        UpdateChecker::Result result;
        result.kind = kind;
        // The same message is used for every kind, so only the icon differs between the rows.
        result.message = QStringLiteral("Couldn't check for updates: the server did not answer.");
        result.userInitiated = true;
        // The signal is emitted directly, which plays out a finished check without any network
        // use.
        Q_EMIT rig.app->updates().checkFinished(result);
        QMessageBox *box = nullptr;
        // The box is shown asynchronously, so the lambda is run again until a visible top-level
        // message box appears.
        QTRY_VERIFY((box = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                    return b;
            return static_cast<QMessageBox *>(nullptr);
        }()));
        QTEST(box->icon(), "icon");
        // Closing the box keeps it from being found by a later row.
        box->close();
    }

    void quickSettings()
    {
        // The stored device is absent from the fake source list, and the language is fixed to
        // "de".
        Rig rig({QStringLiteral("base"), QStringLiteral("small.en")},
                {{QStringLiteral("inputDeviceUID"), QStringLiteral("usb-mic-unplugged")},
                 {QStringLiteral("languageMode"), QStringLiteral("fixed")},
                 {QStringLiteral("fixedLanguage"), QStringLiteral("de")}});
        // The second source has its last field set to true and is left out of the Microphone
        // submenu, which shows only "System Default" and the other source.
        rig.platform.sources.list = {{1, QStringLiteral("vmic"), QStringLiteral("Virtual Mic"), 2, false},
                                     {2, QStringLiteral("out.monitor"), QStringLiteral("Monitor of Out"), 2, true}};
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        bar.rebuild();
        QMenu &menu = bar.menu();

        QMenu *microphone = submenu(menu, QStringLiteral("Microphone"));
        QCOMPARE(entries(*microphone), (QStringList{QStringLiteral("System Default"), QStringLiteral("Virtual Mic")}));
        QCOMPARE(checked(microphone), QString()); // the stored device is gone: nothing marked
        // Choosing System Default clears the stored device instead of storing a name.
        microphone->actions().at(0)->trigger();
        QCOMPARE(rig.app->settings().inputDeviceUID(), std::nullopt);

        QMenu *language = submenu(menu, QStringLiteral("Language"));
        QCOMPARE(entries(*language), (QStringList{QStringLiteral("Automatic — All languages"),
                                                 QStringLiteral("Automatic — Selected languages"),
                                                 QStringLiteral("Fixed — German"), QStringLiteral("—"),
                                                 QStringLiteral("Choose Languages…")}));
        // The stored "de" is shown and checked as "Fixed — German".
        QCOMPARE(checked(language), QStringLiteral("Fixed — German"));

        // The models are read after a fresh rebuild, so their submenu reflects the installed
        // models as they are now.
        bar.rebuild();
        QMenu *models = submenu(menu, QStringLiteral("Speech Model"));
        QCOMPARE(entries(*models), (QStringList{QStringLiteral("Base"), QStringLiteral("Small (English only)"),
                                               QStringLiteral("—"), QStringLiteral("Download Models…")}));
        QCOMPARE(checked(models), QStringLiteral("Base"));
        // Entry 1 is the second installed model, so triggering it makes small.en active.
        models->actions().at(1)->trigger();
        QCOMPARE(rig.app->settings().activeModelID(), QStringLiteral("small.en"));

        QMenu *mode = submenu(menu, QStringLiteral("Recording Mode"));
        // Entry 1 of Recording Mode stores the toggle mode.
        mode->actions().at(1)->trigger();
        QCOMPARE(rig.app->settings().recordingMode(), RecordingMode::toggle);

        bar.rebuild();
        // The entry is looked up by its text after each rebuild, because a rebuild replaces the
        // actions and the old pointers no longer belong to the menu.
        QAction *clipboardOnly = menu.actions().at(entries(menu).indexOf(QStringLiteral("Copy to Clipboard Only")));
        QVERIFY(!clipboardOnly->isChecked());
        clipboardOnly->trigger();
        QCOMPARE(rig.app->settings().insertionMode(), InsertionMode::clipboardOnly);
        bar.rebuild();
        // Triggering the same entry again turns clipboard-only off, back to automatic insertion.
        menu.actions().at(entries(menu).indexOf(QStringLiteral("Copy to Clipboard Only")))->trigger();
        QCOMPARE(rig.app->settings().insertionMode(), InsertionMode::automatic);
    }

    // While onboarding is unfinished the welcome window comes back after a dictation, but only
    // once it is over: opened while the text is on its way, the window would be in front when
    // the text is typed, and the text would be refused.
    void welcomeWindowWaitsForTheDictationsEnd_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("the transcription fails") << false;
        QTest::newRow("the transcription is cancelled") << true;
    }

    void welcomeWindowWaitsForTheDictationsEnd()
    {
        QFETCH(bool, cancelled);
        Rig rig({QStringLiteral("base")}); // a model file the engine cannot load
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        WindowDirectory &windows = rig.views->windows();
        const QString onboarding = QStringLiteral("onboarding");
        // The welcome window opens on its own at start while onboarding is unfinished. It is
        // closed so that a later opening can be counted.
        QTRY_VERIFY(windows.find(onboarding) && windows.find(onboarding)->isVisible());
        windows.find(onboarding)->close();

        DictationCoordinator &coordinator = rig.app->coordinator();
        QList<DictationState> statesAtOpening;
        // Records the coordinator's state at the moment each onboarding window opens, to prove
        // none opens mid-dictation.
        connect(&windows, &WindowDirectory::windowOpened, this, [&](const QString &identifier) {
            if (identifier == onboarding)
                statesAtOpening << coordinator.state();
        });
        coordinator.start();
        QTRY_VERIFY(rig.platform.audio.running);
        rig.platform.audio.deliver(std::vector<float>(2 * 48000, 0.1f)); // a second of sound
        coordinator.stop();
        // stop() moves to transcribing before it returns, so the window's timing is tested from
        // inside the dictation.
        QCOMPARE(coordinator.state(), DictationState::transcribing());
        QVERIFY(bar.trayIcon().isVisible());
        // The icon is back: whatever it does next happens while the text is on its way.
        QCoreApplication::processEvents();
        if (cancelled)
            coordinator.cancel();
        // A model file the engine cannot load makes the transcription fail. The long timeout gives
        // the engine time to give up.
        QTRY_VERIFY_WITH_TIMEOUT(coordinator.state().isResting(), 60000);
        // Exactly one opening is expected, and the next check shows it came only once the state
        // was resting.
        QTRY_COMPARE(statesAtOpening.size(), 1);
        QVERIFY2(statesAtOpening.first().isResting(), "the welcome window opened during the dictation");
        QVERIFY(windows.find(onboarding)->isVisible());
    }
};

// QTEST_MAIN creates the application object that the widgets, the tray icon and the message boxes
// need, then runs each private slot in turn, with the _data slots supplying rows.
QTEST_MAIN(TestAppModel)
#include "TestAppModel.moc"
