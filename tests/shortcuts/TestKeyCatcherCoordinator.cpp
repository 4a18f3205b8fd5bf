/*
 * Checks how KeyCatcherCoordinator turns local key events into a recorded shortcut. update(true,
 * callback) installs a local monitor for key-down and flag changes, every event is consumed while
 * recording, and the callback gets a KeyShortcut, or nullopt for a cancel. The Recorder turns
 * recording off from inside its callback, so the catcher has to accept update being called during
 * its own report. Further tests cover the pending modifier, that a monitor exists only while
 * recording, and that the latest callback is the one called.
 */
#include "FakeKeyboard.h"
#include "shortcuts/KeyCatcherCoordinator.h"

#include <QTest>

namespace {

KeyEvent flags(quint16 keyCode, quint64 modifierFlags)
{
    return KeyEvent{KeyEvent::Type::flagsChanged, keyCode, modifierFlags};
}
// A key-down with modifierFlags held, none by default.
KeyEvent down(quint16 keyCode, quint64 modifierFlags = 0)
{
    return KeyEvent{KeyEvent::Type::keyDown, keyCode, modifierFlags};
}

constexpr quint64 cmd = KeyEventFlag::command;
constexpr quint64 shift = KeyEventFlag::shift;
constexpr quint64 opt = KeyEventFlag::option;

} // namespace

class TestKeyCatcherCoordinator : public QObject
{
    Q_OBJECT

    // A recorder in miniature: active until the catcher reports, as the settings pane does.
    struct Recorder
    {
        FakeKeyboard keyboard;
        KeyCatcherCoordinator catcher{keyboard};
        bool recording = false;
        QStringList reports; // "54/0", "cancel"

        void setRecording(bool on)
        {
            recording = on;
            // Reports are written as keyCode/modifiers in hex, e.g. 40/300 for K with Super and
            // Shift.
            catcher.update(recording, [this](const std::optional<KeyShortcut> &shortcut) {
                reports << (shortcut ? QStringLiteral("%1/%2").arg(shortcut->keyCode).arg(shortcut->modifiers, 0, 16)
                                     : QStringLiteral("cancel"));
                // Stops recording from inside the report, re-entering update while the catcher is
                // still delivering.
                setRecording(false);
            });
        }
    };

private Q_SLOTS:
    void capture_data()
    {
        QTest::addColumn<QList<KeyEvent>>("events");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("stillRecording");

        QTest::newRow("tap Right Super") << QList{flags(54, cmd), flags(54, 0)} << QStringList{u"54/0"_qs} << false;
        QTest::newRow("tap Fn") << QList{flags(63, KeyEventFlag::function), flags(63, 0)} << QStringList{u"63/0"_qs} << false;
        // A non-modifier key down completes the shortcut with the modifiers held; Super and Shift
        // give mask 0x300.
        QTest::newRow("Super+Shift+K") << QList{flags(55, cmd), flags(56, cmd | shift), down(40, cmd | shift)}
                             << QStringList{u"40/300"_qs} << false;
        // Fn among the flags does not appear in the mask: only Super's 0x100 remains.
        QTest::newRow("K with Super and Fn") << QList{down(40, cmd | KeyEventFlag::function)} << QStringList{u"40/100"_qs} << false;
        // Escape alone cancels.
        QTest::newRow("Escape cancels") << QList{down(53)} << QStringList{u"cancel"_qs} << false;
        QTest::newRow("Super+Escape cancels too") << QList{flags(54, cmd), down(53, cmd)} << QStringList{u"cancel"_qs} << false;
        QTest::newRow("F5 alone") << QList{down(96)} << QStringList{u"96/0"_qs} << false;
        // The watched modifier released with nothing else pressed is recorded alone, even though
        // another modifier came and went in between.
        QTest::newRow("Right Super, Left Alt in between")
            << QList{flags(54, cmd), flags(58, cmd | opt), flags(58, cmd), flags(54, 0)} << QStringList{u"54/0"_qs} << false;
        QTest::newRow("modifier then key") << QList{flags(59, KeyEventFlag::control), down(2, KeyEventFlag::control)}
                                           << QStringList{u"2/1000"_qs} << false;
        // Caps lock does not count as a modifier key: recording goes on.
        QTest::newRow("caps lock ignored") << QList{flags(57, KeyEventFlag::capsLock), flags(57, 0)} << QStringList{} << true;
        QTest::newRow("modifier held, still waiting") << QList{flags(54, cmd)} << QStringList{} << true;
    }
    void capture()
    {
        QFETCH(QList<KeyEvent>, events);
        Recorder r;
        r.setRecording(true);
        for (const KeyEvent &event : events)
            QVERIFY2(r.keyboard.sendLocal(event), "every key event is taken while recording");
        QTEST(r.reports, "reports");
        QTEST(r.recording, "stillRecording");
        QTEST(r.catcher.isCapturing(), "stillRecording");
    }

    void pendingModifier()
    {
        Recorder r;
        r.setRecording(true);
        r.keyboard.sendLocal(flags(54, cmd));
        QCOMPARE(r.catcher.pendingModifier(), std::optional<quint16>(54));
        r.keyboard.sendLocal(flags(58, cmd | opt)); // another modifier changes nothing
        QCOMPARE(r.catcher.pendingModifier(), std::optional<quint16>(54));
        // Stopping forgets it: recording again starts afresh.
        r.setRecording(false);
        QVERIFY(!r.catcher.pendingModifier());
        r.setRecording(true);
        // A release alone sets the pending modifier but reports nothing.
        r.keyboard.sendLocal(flags(54, 0));
        QVERIFY(r.reports.isEmpty());
        QCOMPARE(r.catcher.pendingModifier(), std::optional<quint16>(54));
    }

    void monitorOnlyWhileRecording()
    {
        FakeKeyboard keyboard;
        {
            KeyCatcherCoordinator catcher(keyboard);
            catcher.update(false, {});
            QVERIFY(keyboard.monitors.empty());
            catcher.update(true, {});
            catcher.update(true, {}); // redraws keep the one monitor
            QCOMPARE(keyboard.monitorCount(false), 1);
            // The local monitor watches key-down and flag changes only.
            QCOMPARE(keyboard.monitors.front().mask, KeyEventMask::keyDown | KeyEventMask::flagsChanged);
            catcher.update(false, {});
            QVERIFY(keyboard.monitors.empty());
            // With no monitor, nothing consumes the event.
            QVERIFY(!keyboard.sendLocal(down(40)));
            // Recording is left on; the catcher's destructor at scope end still has to remove the
            // monitor.
            catcher.update(true, {});
        }
        // Leaving the screen stops capture.
        QVERIFY(keyboard.monitors.empty());
    }

    void latestCallbackReports()
    {
        FakeKeyboard keyboard;
        KeyCatcherCoordinator catcher(keyboard);
        QString got;
        catcher.update(true, [&](const std::optional<KeyShortcut> &) { got = QStringLiteral("old"); });
        catcher.update(true, [&](const std::optional<KeyShortcut> &) { got = QStringLiteral("new"); });
        // Escape cancels, and only the callback from the latest update is called.
        keyboard.sendLocal(down(53));
        QCOMPARE(got, u"new"_qs);
    }
};

// Runs without a GUI.
QTEST_GUILESS_MAIN(TestKeyCatcherCoordinator)
#include "TestKeyCatcherCoordinator.moc"
