/*
 * Tests HotkeyService over a FakeKeyboard that serves both as hot-key registry and as key-event
 * monitor, checking the pressed and released signals, what ends up registered or monitored, and
 * the error message left behind. Registering a combination and registering a single modifier key
 * are two mechanisms. Switching gives back the other mechanism's hot key or monitors, while a
 * refused or unanswered registration keeps whatever was in force. Later tests make the fake answer
 * after the call returns, so a combination can be awaited, then bound or refused, and the answered
 * signal reports each outcome.
 */
#include "FakeKeyboard.h"
#include "shortcuts/HotkeyService.h"

#include <QSignalSpy>
#include <QTest>

#include <concepts>

namespace {

// A hot key's reference and a monitor's token are told apart by the compiler.
static_assert(!std::equality_comparable_with<GlobalHotKeys::HotKeyRef, KeyEventMonitoring::MonitorToken>);
// Neither type converts to the other, so passing one where the other is expected fails to compile.
static_assert(!std::is_convertible_v<GlobalHotKeys::HotKeyRef, KeyEventMonitoring::MonitorToken>);
static_assert(!std::is_convertible_v<KeyEventMonitoring::MonitorToken, GlobalHotKeys::HotKeyRef>);

// Key code plus modifier mask in the numbering HotkeyService takes; the messages below show 0x1800
// as Ctrl+Alt and 0x300 as Shift+Super.
const KeyShortcut kDefault{49, 0x1800};  // Ctrl+Alt+Space
const KeyShortcut kShiftCommandK{40, 0x300};
// A single modifier key has no modifier mask of its own, the form registerModifierOnly accepts.
const KeyShortcut kRightCommand{54, 0};

// Monitors see a modifier key only as a flagsChanged event carrying the modifier state after the
// change.
KeyEvent flags(quint16 keyCode, quint64 modifierFlags)
{
    return KeyEvent{KeyEvent::Type::flagsChanged, keyCode, modifierFlags};
}

} // namespace

class TestHotkeyService : public QObject
{
    Q_OBJECT

    // A service over a fake keyboard whose callbacks write "press" and "release" into calls.
    struct Fixture
    {
        FakeKeyboard keyboard;
        // Both constructor arguments are the same fake, so hot keys and monitors land in one
        // object the test can inspect.
        HotkeyService service{keyboard, keyboard};
        QStringList calls;
        Fixture()
        {
            // The lambdas capture this, so a Fixture must stay where it was built.
            QObject::connect(&service, &HotkeyService::pressed, [this] { calls << QStringLiteral("press"); });
            QObject::connect(&service, &HotkeyService::released, [this] { calls << QStringLiteral("release"); });
        }
    };

private Q_SLOTS:
    void hotKeyEvents_data()
    {
        QTest::addColumn<QString>("events"); // p = hot key pressed, r = released
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("down");

        const QString press = QStringLiteral("press"), release = QStringLiteral("release");
        // Repeats of a held hot key give one press; isDown stays true from the first press until
        // the release.
        QTest::newRow("held with repeats") << "pppppr" << QStringList{press, release} << false;
        // A release is passed on even with no press before it.
        QTest::newRow("release without press") << "r" << QStringList{release} << false;
        QTest::newRow("two holds") << "prpr" << QStringList{press, release, press, release} << false;
        // A second release is passed on too: the down state does not filter releases.
        QTest::newRow("released twice") << "prr" << QStringList{press, release, release} << false;
        // Without a release the service still reports the key as down.
        QTest::newRow("still held") << "pp" << QStringList{press} << true;
    }
    void hotKeyEvents()
    {
        QFETCH(QString, events);
        Fixture f;
        // Without answersLaterToo the fake answers at once, so registration returns true.
        QVERIFY(f.service.registerCombination(kDefault));
        for (const QChar e : events)
            f.keyboard.hotKey(e == u'p' ? GlobalHotKeys::EventKind::pressed : GlobalHotKeys::EventKind::released);
        QTEST(f.calls, "calls");
        QTEST(f.service.isDown(), "down");
    }

    void newCombinationReplacesOldOnlyOnceRegistered()
    {
        Fixture f;
        QVERIFY(f.service.registerCombination(kDefault));
        f.keyboard.log.clear();
        QVERIFY(f.service.registerCombination(kShiftCommandK));
        // The new combination is registered before the old one is given up, so a refusal would
        // still leave the old one in place; masks appear in hex.
        QCOMPARE(f.keyboard.log, (QStringList{u"register 40/300"_qs, u"unregister 49/1800"_qs}));
        // Only the new hot key remains at the keyboard.
        QCOMPARE(f.keyboard.hotKeys.size(), size_t(1));
        QVERIFY(!f.service.registrationError());
    }

    void takenCombinationKeepsPrevious_data()
    {
        QTest::addColumn<bool>("previousIsModifier");
        QTest::newRow("combination in force") << false;
        // Both kinds of previous shortcut must survive a refusal: a registered hot key and the
        // pair of modifier monitors.
        QTest::newRow("modifier watched") << true;
    }
    void takenCombinationKeepsPrevious()
    {
        QFETCH(bool, previousIsModifier);
        Fixture f;
        // Marks Shift+Super+K as held elsewhere, so the fake refuses it.
        f.keyboard.taken.insert({40, 0x300});
        QVERIFY(previousIsModifier ? f.service.registerModifierOnly(kRightCommand) : f.service.registerCombination(kDefault));
        // Snapshot of what is in force, compared after the failed call to show nothing was
        // replaced.
        const auto ref = f.service.hotKeyRef();
        const auto monitors = f.service.modifierMonitors();
        f.keyboard.log.clear();
        QSignalSpy errorChanged(&f.service, &HotkeyService::registrationErrorChanged);

        // The attempt reaches the keyboard (one register in the log), but no unregister follows
        // because the new one was refused.
        QVERIFY(!f.service.registerCombination(kShiftCommandK));
        QCOMPARE(f.service.registrationError(),
                 u"Shift+Super+K is unavailable — another app or the system is using it. Choose a different shortcut."_qs);
        // registrationErrorChanged fires exactly once, when the message is set.
        QCOMPARE(errorChanged.count(), 1);
        QCOMPARE(f.keyboard.log, QStringList{u"register 40/300"_qs});
        QCOMPARE(f.service.hotKeyRef(), ref);
        QCOMPARE(f.service.modifierMonitors(), monitors);

        // The old shortcut still reports.
        if (previousIsModifier)
            f.keyboard.sendGlobal(flags(54, KeyEventFlag::command));
        else
            f.keyboard.hotKey(GlobalHotKeys::EventKind::pressed);
        // Whichever kind was in force, its event still produces one press.
        QCOMPARE(f.calls, QStringList{u"press"_qs});
    }

    // The messages name a key as the user's layout prints it (here French AZERTY caps).
    void messagesNameKeysByTheLayout_data()
    {
        QTest::addColumn<KeyShortcut>("shortcut");
        QTest::addColumn<QString>("message");
        // Shared message tail; each row only differs in the key name in front of it.
        const QString taken = u" is unavailable — another app or the system is using it. Choose a different shortcut."_qs;
        QTest::newRow("the key labelled A") << KeyShortcut{12, 0x1800} << u"Ctrl+Alt+A"_qs + taken;
        // Key 18's caps are & and, shifted, 1; the message uses the shifted level, as key 12 gives
        // A rather than a, and the blank caps of key 49 give the name Space.
        QTest::newRow("a digit on the shifted level") << KeyShortcut{18, 0x1800} << u"Ctrl+Alt+1"_qs + taken;
        QTest::newRow("a key the table names") << KeyShortcut{49, 0x1800} << u"Ctrl+Alt+Space"_qs + taken;
        // A single modifier still registers without listen access; the message asks for permission
        // instead of naming a conflict.
        QTest::newRow("a single modifier without listen access")
            << KeyShortcut{54, 0}
            << u"Right Super needs permission to read the keyboard. Allow Parlo in your desktop's keyboard-access "
               "settings, then restart Parlo."_qs;
    }
    void messagesNameKeysByTheLayout()
    {
        QFETCH(KeyShortcut, shortcut);
        FakeKeyboard keyboard;
        // The shortcut is taken, so a combination fails with the unavailable message.
        keyboard.taken.insert({shortcut.keyCode, shortcut.modifiers});
        keyboard.listenGranted = false;
        const std::map<quint32, KeyShortcut::KeyCap> azerty{{12, {u"a"_qs, u"A"_qs}}, {18, {u"&"_qs, u"1"_qs}},
                                                            {49, {u" "_qs, u" "_qs}}};
        // Third constructor argument maps a key code to the caps the layout prints on it, nullopt
        // for codes outside the table.
        HotkeyService service(keyboard, keyboard, [&azerty](quint32 keyCode) -> std::optional<KeyShortcut::KeyCap> {
            const auto cap = azerty.find(keyCode);
            return cap == azerty.end() ? std::nullopt : std::optional(cap->second);
        });
        if (shortcut.isSingleModifier())
            QVERIFY(service.registerModifierOnly(shortcut));
        else
            QVERIFY(!service.registerCombination(shortcut));
        // value_or turns a missing message into an empty string, which matches no row.
        QTEST(service.registrationError().value_or(QString()), "message");
    }

    void switchingMechanisms()
    {
        Fixture f;
        f.keyboard.taken.insert({40, 0x300});
        QVERIFY(f.service.registerCombination(kDefault));
        // The refusal sets a message that the switch below must clear.
        QVERIFY(!f.service.registerCombination(kShiftCommandK)); // leaves a message behind

        // Switching to a single modifier gives up the hot key and adds one global and one local
        // monitor.
        QVERIFY(f.service.registerModifierOnly(kRightCommand));
        QVERIFY(!f.service.hotKeyRef());
        QVERIFY(f.keyboard.hotKeys.empty());
        // monitorCount(true) counts global monitors and monitorCount(false) local ones.
        QCOMPARE(f.keyboard.monitorCount(true), 1);
        QCOMPARE(f.keyboard.monitorCount(false), 1);
        QCOMPARE(f.service.modifierMonitors().size(), size_t(2));
        QVERIFY(!f.service.registrationError()); // listen access is granted

        // Switching back removes both monitors, from the keyboard and from the service's own list.
        QVERIFY(f.service.registerCombination(kDefault));
        QVERIFY(f.service.hotKeyRef());
        QVERIFY(f.keyboard.monitors.empty());
        QVERIFY(f.service.modifierMonitors().empty());
        // The old monitors are gone: Right Super reports nothing now.
        f.keyboard.sendGlobal(flags(54, KeyEventFlag::command));
        QVERIFY(f.calls.isEmpty());
    }

    void modifierChanges_data()
    {
        QTest::addColumn<QList<KeyEvent>>("events");
        QTest::addColumn<QStringList>("calls");

        const QString press = QStringLiteral("press"), release = QStringLiteral("release");
        const quint64 cmd = KeyEventFlag::command;
        // Press when the command flag appears for key 54, release when it goes.
        QTest::newRow("tap") << QList{flags(54, cmd), flags(54, 0)} << QStringList{press, release};
        // Only key 54 counts: key 55 sets the same command flag but reports nothing.
        QTest::newRow("other key of the pair") << QList{flags(55, cmd), flags(55, 0)} << QStringList{};
        QTest::newRow("other modifiers") << QList{flags(58, KeyEventFlag::option), flags(58, 0)} << QStringList{};
        // Only flagsChanged events count; a keyDown of the watched key is ignored.
        QTest::newRow("key down event of the key") << QList{KeyEvent{KeyEvent::Type::keyDown, 54, cmd}} << QStringList{};
        // Right Super up while Left Super is held keeps the flag: still down, no release yet.
        QTest::newRow("released while the other is held")
            << QList{flags(54, cmd), flags(55, cmd), flags(54, cmd), flags(55, 0), flags(54, cmd), flags(54, 0)}
            << QStringList{press, release};
        // A second change with the flag still set, even with shift added, is no new press.
        QTest::newRow("repeated down") << QList{flags(54, cmd), flags(54, cmd | KeyEventFlag::shift), flags(54, 0)}
                                       << QStringList{press, release};
        // A cleared flag with no press before it still gives a release, as with hot keys.
        QTest::newRow("up without down") << QList{flags(54, 0)} << QStringList{release};
    }
    void modifierChanges()
    {
        QFETCH(QList<KeyEvent>, events);
        // Each sequence through either monitor: both follow the same rules.
        for (const bool global : {true, false}) {
            Fixture f;
            QVERIFY(f.service.registerModifierOnly(kRightCommand));
            for (const KeyEvent &event : events) {
                if (global)
                    f.keyboard.sendGlobal(event);
                else
                    QVERIFY2(!f.keyboard.sendLocal(event), "the local monitor never consumes");
            }
            if (!global) {
                // A key of Parlo's own window is reported once its delivery is over: the
                // dictation it starts may close that window.
                QVERIFY(f.calls.isEmpty());
                // Lets the queued report run; before this no call has been recorded.
                QCoreApplication::processEvents();
            }
            QTEST(f.calls, "calls");
        }
    }

    void notASingleModifierKeyChangesNothing()
    {
        Fixture f;
        f.keyboard.taken.insert({40, 0x300});
        QVERIFY(f.service.registerCombination(kDefault));
        QVERIFY(!f.service.registerCombination(kShiftCommandK));
        const auto error = f.service.registrationError();
        f.keyboard.log.clear();

        // Code 57 carries the caps-lock flag and 49 is Space: neither is accepted as a single
        // modifier, and both are turned down before anything reaches the keyboard.
        QVERIFY(!f.service.registerModifierOnly(KeyShortcut{57, 0}));
        QVERIFY(!f.service.registerModifierOnly(KeyShortcut{49, 0}));
        QVERIFY(f.keyboard.log.isEmpty());
        // The refused calls keep the combination in force and the earlier message unchanged.
        QVERIFY(f.service.hotKeyRef());
        QCOMPARE(f.service.registrationError(), error);
    }

    void withoutListenAccess()
    {
        Fixture f;
        // Listen access refused: registerModifierOnly still succeeds, asks for access once and
        // creates both monitors.
        f.keyboard.listenGranted = false;
        QVERIFY(f.service.registerModifierOnly(KeyShortcut{63, 0}));
        QCOMPARE(f.keyboard.listenRequests, 1);
        QCOMPARE(f.service.modifierMonitors().size(), size_t(2));
        QCOMPARE(f.service.registrationError(),
                 u"Fn needs permission to read the keyboard. Allow Parlo in your desktop's keyboard-access settings, "
                 u"then restart Parlo."_qs);
        // The local monitor works all the same.
        f.keyboard.sendLocal(flags(63, KeyEventFlag::function));
        // The local report is queued, so events must be processed before it shows.
        QCoreApplication::processEvents();
        QCOMPARE(f.calls, QStringList{u"press"_qs});
    }

    void monitorNotCreatedIsLeftOut()
    {
        Fixture f;
        // With no global monitor available the service keeps just the local one instead of
        // failing.
        f.keyboard.globalMonitorsAvailable = false;
        QVERIFY(f.service.registerModifierOnly(kRightCommand));
        QCOMPARE(f.service.modifierMonitors().size(), size_t(1));
        QCOMPARE(f.keyboard.monitorCount(false), 1);
    }

    void isDownSurvivesShortcutChange()
    {
        Fixture f;
        QVERIFY(f.service.registerCombination(kDefault));
        // The press arrives under the combination; the down state carries over to the modifier
        // mechanism.
        f.keyboard.hotKey(GlobalHotKeys::EventKind::pressed);
        QVERIFY(f.service.registerModifierOnly(kRightCommand));
        QVERIFY(f.service.isDown());
        f.keyboard.sendGlobal(flags(54, KeyEventFlag::command)); // no second press
        // The release still ends the hold that began under the old shortcut.
        f.keyboard.sendGlobal(flags(54, 0));
        QCOMPARE(f.calls, (QStringList{u"press"_qs, u"release"_qs}));
    }

    // Copies of the keyboard's handlers are called after the service is destroyed; the QFAIL
    // connection catches any press they would still emit.
    void handlersOutliveService()
    {
        FakeKeyboard keyboard;
        FakeKeyboard::Handler handler;
        std::vector<FakeKeyboard::Monitor> monitors;
        {
            HotkeyService service(keyboard, keyboard);
            QObject::connect(&service, &HotkeyService::pressed, [] { QFAIL("called after destruction"); });
            QVERIFY(service.registerModifierOnly(kRightCommand));
            // Copied before registerCombination removes the monitors, so these handlers outlive
            // that switch too.
            monitors = keyboard.monitors;
            QVERIFY(service.registerCombination(kDefault));
            // The hot-key handler installed by the service, copied while the service still exists.
            handler = keyboard.handler;
        }
        // The service gave back what it held; handlers kept elsewhere do nothing.
        QVERIFY(keyboard.hotKeys.empty());
        QVERIFY(keyboard.monitors.empty());
        // Both calls come after destruction; the test passes if neither reaches pressed.
        handler(GlobalHotKeys::EventKind::pressed);
        monitors.front().globalHandler(flags(54, KeyEventFlag::command));
    }

    // A desktop that answers later (a portal, sway): whatever is in force stays so until the
    // desktop bound the new shortcut. Steps: a letter registers that shortcut, followed by +
    // (the desktop binds it), - (refuses it) or nothing (no answer yet); "late+" is the
    // desktop's answer for the first shortcut that was given up unanswered.
    void laterAnswers_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("inForce");    // the shortcut in force, by its letter
        QTest::addColumn<QString>("registered"); // everything held at the desktop
        QTest::addColumn<QString>("error");      // the shortcut the message is about
        QTest::addColumn<QStringList>("answers");

        QTest::newRow("refused at start") << QStringList{"A-"} << "" << "" << "A" << QStringList{"A-"};
        QTest::newRow("bound at start") << QStringList{"A+"} << "A" << "A" << "" << QStringList{"A+"};
        // B awaits an answer: A stays in force and both are held at the desktop.
        QTest::newRow("waiting keeps the old") << QStringList{"A+", "B"} << "A" << "AB" << "" << QStringList{"A+"};
        // B refused: A stays, and the message names B.
        QTest::newRow("refused keeps the old") << QStringList{"A+", "B-"} << "A" << "A" << "B" << QStringList{"A+", "B-"};
        QTest::newRow("bound replaces the old") << QStringList{"A+", "B+"} << "B" << "B" << "" << QStringList{"A+", "B+"};
        // Binding C clears the message left by B's refusal.
        QTest::newRow("another one bound clears the message")
            << QStringList{"A-", "B-", "C+"} << "C" << "C" << "" << QStringList{"A-", "B-", "C+"};
        // Registering C gives up waiting for B, which leaves the desktop; B's late binding neither
        // replaces C nor is reported.
        QTest::newRow("a newer choice gives up the waiting one")
            << QStringList{"A+", "B", "C+", "late+"} << "C" << "C" << "" << QStringList{"A+", "C+"};
        // B is given up when C is registered, so its late refusal sets no message and is not
        // reported; C still waits, so A stays in force.
        QTest::newRow("refused after a newer choice: nothing said")
            << QStringList{"A+", "B", "C", "late-"} << "A" << "AC" << "" << QStringList{"A+"};
    }
    void laterAnswers()
    {
        QFETCH(QStringList, steps);
        const std::map<QChar, KeyShortcut> shortcuts{{u'A', kDefault}, {u'B', kShiftCommandK}, {u'C', KeyShortcut{0, 0x1000}}};
        // Maps a key/modifier pair back to its row letter; nullopt or an unknown pair gives an
        // empty string.
        const auto letterOf = [&](const std::optional<std::pair<quint32, quint32>> &keys) {
            for (const auto &[letter, shortcut] : shortcuts)
                if (keys && keys->first == shortcut.keyCode && keys->second == shortcut.modifiers)
                    return QString(letter);
            return QString();
        };
        Fixture f;
        f.keyboard.answersLaterToo = true;
        QStringList answers;
        // Each answered signal becomes the shortcut's letter plus + when bound or - when refused.
        connect(&f.service, &HotkeyService::answered, this, [&](const KeyShortcut &shortcut, bool inForce) {
            answers << letterOf(std::pair(shortcut.keyCode, shortcut.modifiers)) + (inForce ? u'+' : u'-');
        });
        std::vector<GlobalHotKeys::HotKeyRef> givenUp;
        std::optional<GlobalHotKeys::HotKeyRef> waiting;
        for (const QString &step : steps) {
            if (step.startsWith(u"late")) {
                f.keyboard.desktopAnswers(givenUp.front(), step.endsWith(u'+'));
                continue;
            }
            // The shortcut still awaited is given up by the next registration; its reference is
            // kept so a late step can answer for it.
            if (waiting)
                givenUp.push_back(*waiting);
            const KeyShortcut shortcut = shortcuts.at(step[0]);
            // With answersLaterToo a new registration returns false until the desktop answers, and
            // awaitedShortcut names it meanwhile.
            QVERIFY(!f.service.registerCombination(shortcut)); // not in force yet
            QCOMPARE(f.service.awaitedShortcut(), shortcut);
            // Reference of the registration just made, taken from the end of the fake's map.
            waiting = f.keyboard.hotKeys.rbegin()->first;
            // Two-character steps answer right away; a bare letter leaves the registration
            // waiting.
            if (step.size() == 2) {
                f.keyboard.desktopAnswers(*waiting, step[1] == u'+');
                waiting.reset();
                QCOMPARE(f.service.awaitedShortcut(), std::nullopt);
            }
        }
        const auto inForce = f.service.hotKeyRef();
        // The reference in force is looked up at the keyboard to find its letter.
        QTEST(inForce ? letterOf(f.keyboard.hotKeys.at(*inForce)) : QString(), "inForce");
        QString registered;
        for (const auto &[ref, keys] : f.keyboard.hotKeys)
            registered += letterOf(keys);
        QTEST(registered, "registered");
        QFETCH(QString, error);
        // The expected message is rebuilt from displayString of the row's shortcut.
        QCOMPARE(f.service.registrationError(),
                 error.isEmpty() ? std::nullopt
                                 : std::optional(shortcuts.at(error[0]).displayString()
                                                 + u" is unavailable — another app or the system is using it. "
                                                   u"Choose a different shortcut."_qs));
        QTEST(answers, "answers");

        // Presses of the shortcut in force arrive as before.
        if (inForce) {
            f.keyboard.hotKey(GlobalHotKeys::EventKind::pressed);
            QCOMPARE(f.calls, QStringList{u"press"_qs});
        }
    }

    // A desktop that gives back the reference a combination has when it is registered again
    // (the portal: one session per trigger): the one awaited is still awaited, the one in
    // force stays in force.
    void registeringTheSameCombinationAgain()
    {
        Fixture f;
        f.keyboard.answersLaterToo = true;
        // With reusesRefs, registering kDefault again gives back the same reference.
        f.keyboard.reusesRefs = true;
        QSignalSpy answered(&f.service, &HotkeyService::answered);
        QVERIFY(!f.service.registerCombination(kDefault));
        // The second registration of the awaited combination keeps it awaited and unregisters
        // nothing.
        QVERIFY(!f.service.registerCombination(kDefault));
        QCOMPARE(f.service.awaitedShortcut(), kDefault);
        f.keyboard.desktopAnswers(f.keyboard.hotKeys.begin()->first, true);
        // One answer for the shared reference, not one per registration.
        QCOMPARE(answered.size(), 1);
        // Registering the combination already in force returns true at once, and the log shows
        // nothing was unregistered.
        QVERIFY(f.service.registerCombination(kDefault));
        QCOMPARE(f.keyboard.log.filter(u"unregister"_qs), QStringList{});
        QCOMPARE(f.keyboard.hotKeys.size(), size_t(1));
        f.keyboard.hotKey(GlobalHotKeys::EventKind::pressed);
        QCOMPARE(f.calls, QStringList{u"press"_qs});
    }

    // sway binds a single modifier key too, and may turn it down: only Parlo's own windows
    // still see that key, and the message says so.
    void aSingleModifierKeyTheDesktopTurnsDown()
    {
        Fixture f;
        f.keyboard.answersLaterToo = true;
        QSignalSpy answered(&f.service, &HotkeyService::answered);
        QVERIFY(f.service.registerModifierOnly(kRightCommand));
        // The global monitor's token is the reference the desktop answers for.
        const auto global = f.keyboard.monitors.front().token;
        QVERIFY(f.keyboard.monitors.front().global);
        // A positive answer for the monitor emits no answered signal and sets no message.
        f.keyboard.desktopAnswers(global, true);
        QCOMPARE(answered.size(), 0);
        QVERIFY(!f.service.registrationError());

        // The monitor is removed before the refusal arrives; the refusal then reports the shortcut
        // and sets the message.
        f.keyboard.removeMonitor(global);
        f.keyboard.desktopAnswers(global, false);
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered[0][0].value<KeyShortcut>(), kRightCommand);
        QCOMPARE(f.service.registrationError(),
                 u"Right Super is unavailable — another app or the system is using it. Choose a different shortcut."_qs);
        // Only the local monitor is left, and it still reports a press.
        QCOMPARE(f.service.modifierMonitors().size(), size_t(1));
        QVERIFY(f.keyboard.sendLocal(flags(54, KeyEventFlag::command)) == false);
        QCoreApplication::processEvents();
        QCOMPARE(f.calls, QStringList{u"press"_qs});
    }

    // The desktop turns down the modifier key's binding while a new combination is awaited:
    // only the modifier key is lost, the combination is still awaited and comes into force.
    void aTurnedDownModifierKeyLeavesTheAwaitedCombinationAlone()
    {
        Fixture f;
        f.keyboard.answersLaterToo = true;
        QSignalSpy answered(&f.service, &HotkeyService::answered);
        QVERIFY(f.service.registerModifierOnly(kRightCommand));
        const auto global = f.keyboard.monitors.front().token;
        // A new combination awaits its answer while the modifier's monitor is still in place.
        QVERIFY(!f.service.registerCombination(kDefault));
        const auto awaited = f.keyboard.hotKeys.begin()->first;

        // Refusing the monitor's binding emits answered for kRightCommand but leaves the
        // combination awaited.
        f.keyboard.desktopAnswers(global, false);
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered[0][0].value<KeyShortcut>(), kRightCommand);
        QCOMPARE(f.service.awaitedShortcut(), kDefault);

        // Binding the combination puts it in force: a second answered with inForce true, and no
        // message.
        f.keyboard.desktopAnswers(awaited, true);
        QCOMPARE(answered.size(), 2);
        QCOMPARE(answered[1][0].value<KeyShortcut>(), kDefault);
        QCOMPARE(answered[1][1].toBool(), true);
        QCOMPARE(f.service.hotKeyRef(), awaited);
        QVERIFY(!f.service.registrationError());
    }
};

// Runs without a GUI; local reports come through the event loop that processEvents drives.
QTEST_GUILESS_MAIN(TestHotkeyService)
#include "TestHotkeyService.moc"
