// The Dictation pane over an application model of fakes: the recorder fed with the key events
// Parlo's own windows would see, another program holding combinations, a sound system whose
// devices come and go.
#include "AppModelRig.h"
#include "SegmentedPicker.h"
#include "shortcuts/HotkeyService.h"
#include "ui/settings/DictationSettings.h"
#include "ui/settings/MicrophoneChoices.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/ShortcutRecorder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace AppModelTest;

namespace {

// The flag bits the fake keyboard reports with each key event. Rows combine them with |, so ctrl |
// alt means both modifiers are held.
constexpr quint64 ctrl = KeyEventFlag::control;
constexpr quint64 alt = KeyEventFlag::option;

// Builds a key-down event. The flags default to 0, so a bare key such as Escape (53) or F5 (96) is
// sent with no modifier held.
KeyEvent down(quint16 keyCode, quint64 flags = 0)
{
    return KeyEvent{KeyEvent::Type::keyDown, keyCode, flags};
}
// Builds the event a modifier press or release produces. keyCode is the modifier that moved and
// flags are the modifiers still down afterwards, so flagsChanged(54, 0) is Right Super being let
// go.
KeyEvent flagsChanged(quint16 keyCode, quint64 flags)
{
    return KeyEvent{KeyEvent::Type::flagsChanged, keyCode, flags};
}

// Bundles a rig, its Dictation pane and the pane's children, found by object name. Member order
// matters: rig is built before paneOwner, and paneOwner before the findChild lookups, because each
// initialiser reads the members above it. A child that isn't found leaves a null pointer, which
// tests check with QVERIFY where it matters.
struct Pane
{
    Rig rig;
    // The pane is owned here, and the reference beside it only shortens the test code. The pane
    // lives exactly as long as the Pane.
    const std::unique_ptr<DictationSettings> paneOwner = rig.pane<DictationSettings>();
    DictationSettings &pane = *paneOwner;
    ShortcutRecorder *recorder = pane.findChild<ShortcutRecorder *>(QStringLiteral("shortcutRecorder"));
    SettingsForm::IconLine *error = pane.findChild<SettingsForm::IconLine *>(QStringLiteral("shortcutError"));
    QPushButton *restore = pane.findChild<QPushButton *>(QStringLiteral("restoreDefaultShortcut"));
    QComboBox *microphone = pane.findChild<QComboBox *>(QStringLiteral("microphone"));
    SettingsForm::IconLine *microphoneWarning = pane.findChild<SettingsForm::IconLine *>(QStringLiteral("microphoneWarning"));

    // Stored values seed the rig's settings. The sources replace the fake sound system's device
    // list before refreshDevices asks for it.
    explicit Pane(QHash<QString, StoredValue> stored = {}, std::vector<AudioSource> sources = {})
        : rig({QStringLiteral("base")}, std::move(stored))
    {
        rig.platform.sources.list = std::move(sources);
        pane.refreshDevices();
        // The wait spins the event loop, so a devicesShown emitted from it after this point is
        // counted. A timeout only warns, so a Pane is still built when no list arrives.
        QSignalSpy shown(&pane, &DictationSettings::devicesShown);
        pane.show();
        if (!shown.wait(5000))
            qWarning("the device list did not arrive");
    }
    // The fake keyboard holds the registered hotkeys, the taken combinations and the key monitors,
    // and it delivers local key events.
    FakeKeyboard &keys() { return rig.platform.hotKeys; }
    // Reads the shortcut the application's settings hold now, which is what the pane ended up
    // saving.
    KeyShortcut stored() const { return rig.app->settings().shortcut(); }
    // The microphone combo's item texts in order, so tests can compare the entries and their order
    // in one comparison.
    QStringList pickerTitles() const
    {
        QStringList titles;
        for (int i = 0; i < microphone->count(); ++i)
            titles << microphone->itemText(i);
        return titles;
    }
};

// Only the uid and the name vary; the other fields are fixed. The tests tell devices apart by uid
// and see them by name.
AudioSource mic(const QString &uid, const QString &name)
{
    return AudioSource{1, uid, name, 1, false};
}

// A settings entry "shortcut" holding the shortcut's JSON form, so the app starts with that
// shortcut already stored.
QHash<QString, StoredValue> storedShortcut(const KeyShortcut &shortcut)
{
    return {{QStringLiteral("shortcut"), StoredValue(shortcut.toJson())}};
}

} // namespace

class TestDictationSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }

    // Each row gives the events sent while recording, the shortcut stored afterwards, the
    // recorder's text and the error line's text. An empty error means the line stays hidden. Rows
    // that keep no new shortcut expect the default, shown as Ctrl+Alt+Space.
    void theRecorderHandsWhatItCatchesToApplyShortcut_data()
    {
        QTest::addColumn<QList<KeyEvent>>("events");
        QTest::addColumn<KeyShortcut>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("error");

        const KeyShortcut original = KeyShortcut::defaultShortcut();
        // Ctrl and then Alt go down as flag changes, each carrying every modifier held so far,
        // then key 40 comes with both. The result is stored as {40, 0x1800}, the same modifier
        // value the error row names as Ctrl+Alt.
        QTest::newRow("Ctrl+Alt+K") << QList{flagsChanged(59, ctrl), flagsChanged(58, ctrl | alt), down(40, ctrl | alt)}
                                    << KeyShortcut{40, 0x1800} << "Ctrl+Alt+K" << "";
        // Right Super pressed and released with no other key becomes a single-key shortcut with
        // modifiers 0.
        QTest::newRow("a tap of Right Super") << QList{flagsChanged(54, KeyEventFlag::command), flagsChanged(54, 0)}
                                              << KeyShortcut{54, 0} << "Right Super" << "";
        QTest::newRow("Escape cancels") << QList{down(53)} << original << "Ctrl+Alt+Space" << "";
        QTest::newRow("F5 alone is refused") << QList{down(96)} << original << "Ctrl+Alt+Space"
                                             << KeyShortcut::invalidMessage();
        // Key 14 with Ctrl+Alt is the pair the test marks as taken, so registering it fails and
        // the message names it.
        QTest::newRow("a combination another program holds")
            << QList{down(14, ctrl | alt)} << original << "Ctrl+Alt+Space"
            << "Ctrl+Alt+E is unavailable — another app or the system is using it. Choose a different shortcut.";
    }

    void theRecorderHandsWhatItCatchesToApplyShortcut()
    {
        QFETCH(QList<KeyEvent>, events);
        QFETCH(KeyShortcut, stored);
        QFETCH(QString, shown);
        QFETCH(QString, error);
        Pane p;
        // Only the last row sends this taken pair, so marking it before every row changes no other
        // outcome.
        p.keys().taken.insert({14, 0x1800});
        QVERIFY(p.recorder && p.error);
        QCOMPARE(p.recorder->text(), QStringLiteral("Ctrl+Alt+Space"));
        QCOMPARE(p.recorder->accessibleName(), QStringLiteral("Keyboard shortcut"));
        QVERIFY(!p.error->isVisible());
        // A screen reader reads the label, the hint and the shortcut shown.
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(p.recorder);
        QVERIFY(spoken && spoken->textInterface());
        // Offsets 0 to -1 read the whole accessible text, so the spoken value can be compared
        // after each change.
        const auto read = [spoken] { return spoken->textInterface()->text(0, -1); };
        QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("Keyboard shortcut"));
        QCOMPARE(spoken->text(QAccessible::Description), ShortcutRecorder::accessibleHint());
        QCOMPARE(read(), QStringLiteral("Ctrl+Alt+Space"));

        // Clicking starts recording. The prompt replaces the shortcut, the accessible state turns
        // pressed, and the app's hotkey is suspended.
        p.recorder->click();
        QCOMPARE(p.recorder->text(), QStringLiteral("Press shortcut…"));
        QCOMPARE(read(), QStringLiteral("Press shortcut…"));
        QVERIFY(spoken->state().pressed);
        QVERIFY(p.rig.app->hotkey().isSuspended());
        // Each row's last event ends recording, whether it records a shortcut, cancels or is
        // refused.
        for (const KeyEvent &event : events)
            QVERIFY(p.keys().sendLocal(event)); // taken: reaches no other control

        // Every row, kept, cancelled or refused, must leave recording stopped and the hotkey
        // resumed.
        QVERIFY(!p.recorder->isRecording());
        QVERIFY(!p.rig.app->hotkey().isSuspended());
        QCOMPARE(p.stored(), stored);
        QCOMPARE(p.recorder->text(), shown);
        QCOMPARE(read(), shown);
        QCOMPARE(p.error->isVisible(), !error.isEmpty());
        QCOMPARE(p.error->text(), error);
        // After recording, keys are Parlo's windows' again.
        QVERIFY(!p.keys().sendLocal(down(0)));
    }

    // Three ways to leave recording without pressing any key.
    void recordingEndsWithoutAChange_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the button again") << "button";
        QTest::newRow("a click elsewhere") << "click";
        QTest::newRow("another control takes the focus") << "focus";
    }

    void recordingEndsWithoutAChange()
    {
        QFETCH(QString, how);
        auto p = std::make_unique<Pane>(); // on the heap: big
        // A line edit added to the pane gives the focus row a second widget to move focus to.
        auto *other = new QLineEdit(&p->pane);
        p->pane.layout()->addWidget(other);
        other->show();
        // Focus moves between widgets only inside the active window, so the test waits until the
        // pane is active.
        p->pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p->pane));
        p->recorder->click();
        QVERIFY(p->recorder->isRecording());
        // Ending recording must remove exactly one key monitor, the one that clicking installed.
        const int monitors = int(p->keys().monitors.size());
        if (how == u"button") {
            p->recorder->click();
        } else if (how == u"click") {
            QTest::mouseClick(p->restore, Qt::LeftButton); // disabled: the click itself does nothing
        } else {
            other->setFocus(Qt::TabFocusReason);
        }
        QVERIFY(!p->recorder->isRecording());
        QCOMPARE(int(p->keys().monitors.size()), monitors - 1);
        QVERIFY(!p->rig.app->hotkey().isSuspended());
        // No way of ending changes the stored or the shown shortcut.
        QCOMPARE(p->stored(), KeyShortcut::defaultShortcut());
        QCOMPARE(p->recorder->text(), QStringLiteral("Ctrl+Alt+Space"));
    }

    void leavingThePaneWhileRecordingGivesEverythingBack()
    {
        Rig rig;
        // Released from its unique_ptr so the pane can be deleted by hand in the middle of
        // recording.
        auto *pane = rig.pane<DictationSettings>().release();
        pane->findChild<ShortcutRecorder *>(QStringLiteral("shortcutRecorder"))->click();
        QVERIFY(rig.app->hotkey().isSuspended());
        QCOMPARE(rig.platform.hotKeys.monitorCount(false), 1);
        // Destroying the pane while it records must resume the hotkey and drop its monitor, so the
        // count goes from one to zero.
        delete pane;
        QVERIFY(!rig.app->hotkey().isSuspended());
        QCOMPARE(rig.platform.hotKeys.monitorCount(false), 0);
    }

    void whileRecordingTheGlobalShortcutStartsNoDictation()
    {
        Pane p;
        p.recorder->click();
        // While recording, the global hotkey's press leaves the coordinator idle.
        p.keys().hotKey(GlobalHotKeys::EventKind::pressed);
        QCOMPARE(p.rig.app->coordinator().state(), DictationState::idle());
        // Escape ends recording, after which the same press starts a dictation.
        p.keys().sendLocal(down(53));
        p.keys().hotKey(GlobalHotKeys::EventKind::pressed);
        QVERIFY(p.rig.app->coordinator().state().isActive());
        // Cancelled so the test leaves no session running.
        p.rig.app->coordinator().cancel();
    }

    // Rows give the stored shortcut, whether another program holds the default, whether Restore
    // Default starts enabled, the shortcut after the click and the error text.
    void restoreDefault_data()
    {
        QTest::addColumn<KeyShortcut>("current");
        QTest::addColumn<bool>("defaultTaken");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<KeyShortcut>("after");
        QTest::addColumn<QString>("error");

        const KeyShortcut k{40, 0x300};
        QTest::newRow("the default: disabled") << KeyShortcut::defaultShortcut() << false << false
                                               << KeyShortcut::defaultShortcut() << "";
        QTest::newRow("another shortcut: restores") << k << false << true << KeyShortcut::defaultShortcut() << "";
        // Space with different modifiers is still another shortcut, because the button compares
        // the whole shortcut and not the key alone.
        QTest::newRow("same key, other modifiers: enabled") << KeyShortcut{49, 0x1000} << false << true
                                                            << KeyShortcut::defaultShortcut() << "";
        // When the default cannot be registered, the click keeps the current shortcut and shows
        // why. The button stays enabled because the stored shortcut is still not the default.
        QTest::newRow("the default is taken: nothing changes, the reason shows")
            << k << true << true << k
            << "Ctrl+Alt+Space is unavailable — another app or the system is using it. Choose a different shortcut.";
    }

    void restoreDefault()
    {
        QFETCH(KeyShortcut, current);
        QFETCH(bool, defaultTaken);
        QFETCH(bool, enabled);
        QFETCH(KeyShortcut, after);
        QFETCH(QString, error);
        Pane p(storedShortcut(current));
        if (defaultTaken)
            p.keys().taken.insert({49, 0x1800});
        QCOMPARE(p.restore->text(), QStringLiteral("Restore Default (Ctrl+Alt+Space)"));
        QCOMPARE(p.restore->isEnabled(), enabled);
        // A disabled button ignores the click, so the first row keeps the default.
        p.restore->click();
        QCOMPARE(p.stored(), after);
        QCOMPARE(p.error->text(), error);
        QCOMPARE(p.error->isVisible(), !error.isEmpty());
        // After the click the button is enabled exactly when the stored shortcut differs from the
        // default.
        QCOMPARE(p.restore->isEnabled(), !(after == KeyShortcut::defaultShortcut()));
        // Reads the key and modifier pair of the first registered hotkey entry.
        if (enabled && !defaultTaken) // the default is what is registered now
            QCOMPARE(p.keys().hotKeys.begin()->second, std::make_pair(quint32(49), quint32(0x1800)));
    }

    // An error set at start (another program held the stored shortcut) is shown on arrival.
    void anErrorFromStartShows()
    {
        // The default is marked taken and applied before any pane exists. The error therefore
        // lives in the shortcut service, and the pane must read it when it is built.
        Rig rig({}, {});
        rig.platform.hotKeys.taken.insert({49, 0x1800});
        rig.app->shortcut().apply(KeyShortcut::defaultShortcut());
        const std::unique_ptr<DictationSettings> paneOwner(rig.pane<DictationSettings>());
        DictationSettings &pane = *paneOwner;
        auto *error = pane.findChild<SettingsForm::IconLine *>(QStringLiteral("shortcutError"));
        pane.show();
        QVERIFY(error->isVisible());
        // The line shows the service's error text unchanged.
        QCOMPARE(error->text(), *rig.app->shortcut().error());
    }

    // The pane says how the shortcut reaches Parlo, and says plainly when it cannot.
    void theMechanismInForceIsNamed_data()
    {
        using Kind = ShortcutMechanism::Kind;
        // The mechanism kind travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("singleModifier");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("warned");
        const quint32 ctrlAlt = KeyShortcut::controlBit | KeyShortcut::optionBit;
        // What the user needs to know, not how: on X11 the shortcut simply works everywhere.
        QTest::newRow("X11, combination") << int(Kind::x11KeyGrab) << true << ctrlAlt << "in any app" << false;
        QTest::newRow("X11, Right Super") << int(Kind::x11KeyGrab) << true << 0u << "in any app" << false;
        // A mechanism that reports single-modifier support gets no warning for Right Super. Only
        // the rows without that support and with modifiers 0 are warned.
        QTest::newRow("sway, Right Super") << int(Kind::swayBinding) << true << 0u << "sway" << false;
        QTest::newRow("portal, combination") << int(Kind::globalShortcutsPortal) << false << ctrlAlt << "global shortcuts" << false;
        QTest::newRow("portal, Right Super") << int(Kind::globalShortcutsPortal) << false << 0u << "global shortcuts" << true;
        QTest::newRow("command, combination") << int(Kind::desktopCommand) << false << ctrlAlt << "parlo --toggle" << false;
        QTest::newRow("command, Right Super") << int(Kind::desktopCommand) << false << 0u << "parlo --toggle" << true;
    }

    void theMechanismInForceIsNamed()
    {
        QFETCH(int, kind);
        QFETCH(bool, singleModifier);
        QFETCH(quint32, modifiers);
        QFETCH(QString, named);
        QFETCH(bool, warned);
        // Right Super alone (54), or Ctrl+Alt+Space.
        const KeyShortcut shortcut{modifiers ? 49u : 54u, modifiers};
        Rig rig({}, storedShortcut(shortcut));
        // The fake platform reports this mechanism. It is set before rig.start().
        rig.platform.shortcutMechanism = {ShortcutMechanism::Kind(kind), singleModifier};
        rig.start();
        const std::unique_ptr<DictationSettings> paneOwner(rig.pane<DictationSettings>());
        DictationSettings &pane = *paneOwner;
        pane.show();
        const auto *delivery = pane.findChild<QLabel *>(QStringLiteral("shortcutDelivery"));
        const auto *warning = pane.findChild<SettingsForm::IconLine *>(QStringLiteral("shortcutDeliveryWarning"));
        QVERIFY(delivery && warning);
        // Only the mechanism's name must appear in the label. The full text is printed if it
        // doesn't.
        QVERIFY2(delivery->text().contains(named), qPrintable(delivery->text()));
        QCOMPARE(warning->isVisible(), warned);
        if (warned)
            QCOMPARE(warning->text(), QStringLiteral("Right Super alone can't reach Parlo on this desktop. Choose a key combination."));
        // The tray's tooltip says the same.
        QCOMPARE(rig.app->shortcut().deliveryText(), delivery->text());
        // The warning is an optional, present exactly in the warned rows.
        QCOMPARE(rig.app->shortcut().deliveryWarning().has_value(), warned);
        // A combination chosen instead: the warning goes.
        if (warned) {
            // Applying a combination hides the warning at once, without building a new pane.
            rig.app->shortcut().apply(KeyShortcut::defaultShortcut());
            QVERIFY(!warning->isVisible());
        }
    }

    void recordingMode()
    {
        Pane p;
        auto *description = p.pane.findChild<QLabel *>(QStringLiteral("recordingModeDescription"));
        auto *note = p.pane.findChild<QLabel *>(QStringLiteral("sessionInProgress"));
        // The picker's two segments, push-to-talk first and toggle second.
        auto buttons = p.pane.findChild<QWidget *>(QStringLiteral("recordingMode"))->findChildren<QAbstractButton *>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), QStringLiteral("Push-to-talk"));
        QCOMPARE(buttons[1]->text(), QStringLiteral("Toggle"));
        // Push-to-talk is selected when nothing is stored.
        QVERIFY(buttons[0]->isChecked());
        QCOMPARE(description->text(), QStringLiteral("Hold the shortcut while you speak, release to transcribe."));
        buttons[1]->click();
        QCOMPARE(p.rig.app->settings().recordingMode(), RecordingMode::toggle);
        QCOMPARE(description->text(), QStringLiteral("Press the shortcut to start, press it again to stop."));
        p.rig.app->settings().setRecordingMode(RecordingMode::pushToTalk); // from the tray menu
        // The picker follows a setting changed outside the pane.
        QVERIFY(buttons[0]->isChecked());

        // The note shows only while a dictation is under way.
        QVERIFY(!note->isVisible());
        p.rig.app->coordinator().start();
        // Polled, because the coordinator may become active only after the event loop runs.
        QTRY_VERIFY(p.rig.app->coordinator().state().isActive());
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("A session is in progress — changes apply to the next dictation."));
        p.rig.app->coordinator().cancel();
        // Cancelling hides the note again.
        QVERIFY(!note->isVisible());
    }

    // The mode is the same setting whichever way it is picked, and reads as a radio group.
    void recordingModeEveryWay_data()
    {
        using SegmentedPicker::Way;
        QTest::addColumn<Way>("way");
        // One row per way of picking, named by wayName.
        for (const Way way : {Way::mouse, Way::keyboard, Way::screenReader})
            QTest::newRow(SegmentedPicker::wayName(way)) << way;
    }

    void recordingModeEveryWay()
    {
        QFETCH(SegmentedPicker::Way, way);
        Pane p;
        auto *picker = p.pane.findChild<QWidget *>(QStringLiteral("recordingMode"));
        auto *description = p.pane.findChild<QLabel *>(QStringLiteral("recordingModeDescription"));
        const auto buttons = picker->findChildren<QAbstractButton *>();
        // Toggle comes first: push-to-talk is already selected, so choosing it first would change
        // nothing.
        for (const RecordingMode mode : {RecordingMode::toggle, RecordingMode::pushToTalk}) {
            // The same index order as in recordingMode, 1 for toggle and 0 for push-to-talk.
            QAbstractButton *segment = buttons[mode == RecordingMode::toggle ? 1 : 0];
            SegmentedPicker::choose(picker, segment, way);
            // A failing QTest macro inside a helper only returns from that helper, so
            // currentTestFailed stops this test as well.
            QVERIFY(!QTest::currentTestFailed());
            QVERIFY(segment->isChecked());
            QCOMPARE(p.rig.app->settings().recordingMode(), mode);
            QCOMPARE(description->text(), DictationSettings::recordingModeDescription(mode));
            SegmentedPicker::verifyAnnounced(picker, QStringLiteral("Mode"));
            QVERIFY(!QTest::currentTestFailed());
        }
    }

    void microphonePicker()
    {
        // A stored microphone that is unplugged.
        Pane p({{QStringLiteral("inputDeviceUID"), StoredValue(QStringLiteral("usb-mic"))}},
               {mic(QStringLiteral("builtin"), QStringLiteral("Built-in Microphone"))});
        // The stored microphone is not in the list, so it shows as a third entry after the
        // connected ones and is the current one.
        QCOMPARE(p.pickerTitles(), (QStringList{u"System Default"_qs, u"Built-in Microphone"_qs, u"Disconnected device"_qs}));
        QCOMPARE(p.microphone->currentText(), QStringLiteral("Disconnected device"));
        QVERIFY(p.microphoneWarning->isVisible());
        QCOMPARE(p.microphoneWarning->text(),
                 QStringLiteral("The selected microphone isn't connected. Parlo will use the System Default until it returns."));
        QCOMPARE(p.rig.app->settings().inputDeviceUID(), std::optional<QString>(u"usb-mic"_qs)); // not changed

        // Plugged in again and refreshed: its name replaces the entry, the warning goes.
        p.rig.platform.sources.list.push_back(mic(QStringLiteral("usb-mic"), QStringLiteral("USB Microphone")));
        QSignalSpy shown(&p.pane, &DictationSettings::devicesShown);
        p.pane.findChild<QPushButton *>(QStringLiteral("refreshDevices"))->click();
        // Unlike in the Pane constructor, the list must arrive here.
        QVERIFY(shown.wait(5000));
        QCOMPARE(p.pickerTitles(), (QStringList{u"System Default"_qs, u"Built-in Microphone"_qs, u"USB Microphone"_qs}));
        QCOMPARE(p.microphone->currentText(), QStringLiteral("USB Microphone"));
        QVERIFY(!p.microphoneWarning->isVisible());

        // System Default clears the setting.
        p.microphone->setCurrentIndex(0);
        Q_EMIT p.microphone->activated(0);
        QCOMPARE(p.rig.app->settings().inputDeviceUID(), std::nullopt);
        // Index 1 stores the built-in microphone's uid.
        Q_EMIT p.microphone->activated(1);
        QCOMPARE(p.rig.app->settings().inputDeviceUID(), std::optional<QString>(u"builtin"_qs));
    }

    void noStoredMicrophoneIsTheSystemDefault()
    {
        Pane p({}, {});
        // Nothing stored and no devices leave only the System Default entry, and no warning shows.
        QCOMPARE(p.pickerTitles(), QStringList{u"System Default"_qs});
        QVERIFY(!p.microphoneWarning->isVisible());
    }

    // The sound server's list cannot be read: the system default is offered, nothing is lost.
    void anUnreadableDeviceList()
    {
        Rig rig({}, {{QStringLiteral("inputDeviceUID"), StoredValue(QStringLiteral("usb-mic"))}});
        // The fake sound system reports its list as unreadable.
        rig.platform.sources.readable = false;
        const std::unique_ptr<DictationSettings> paneOwner(rig.pane<DictationSettings>());
        DictationSettings &pane = *paneOwner;
        // The pane is never shown here, yet devicesShown must still arrive.
        QSignalSpy shown(&pane, &DictationSettings::devicesShown);
        QVERIFY(shown.wait(5000));
        // The device list is present but empty, not nullopt.
        QCOMPARE(pane.devices(), std::optional<std::vector<InputDevice>>(std::vector<InputDevice>{}));
        // The stored microphone survives the failed read.
        QCOMPARE(rig.app->settings().inputDeviceUID(), std::optional<QString>(u"usb-mic"_qs));
    }
};

// QTEST_MAIN provides main, which runs each private slot. The .moc include supplies the
// meta-object code for the class declared in this file.
QTEST_MAIN(TestDictationSettings)
#include "TestDictationSettings.moc"
