// Key events of Parlo's own windows and the X keysym table, in the stored numbering.
#include "platform/freedesktop/ApplicationKeyMonitor.h"
#include "platform/freedesktop/KeysymTable.h"
#include "core/KeyShortcut.h"

#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include <X11/keysym.h>

namespace {

class KeyWindow : public QWindow
{
public:
    int keyPresses = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keyPresses; }
};

// kFn serves as the Fn key's keysym in the table rows below, where it maps to stored code 63 in
// both directions.
constexpr unsigned long kAudioPlay = 0x1008FF14; // a key without a stored code
constexpr unsigned long kFn = 0x100811D0;

// A Qt key event as the xcb platform builds it: keysym in nativeVirtualKey, the X modifier
// state before the event in nativeModifiers.
QKeyEvent qtKey(QEvent::Type type, unsigned long sym, Qt::KeyboardModifiers modifiers = {}, quint32 xState = 0)
{
    // The Qt key code and native scan code are left at 0, so any conversion has to work from the
    // keysym in nativeVirtualKey and the X state in nativeModifiers.
    return QKeyEvent(type, 0, modifiers, 0, quint32(sym), xState);
}

// These are the X core modifier masks ControlMask, Mod1Mask and Mod4Mask, as xcb reports them in
// the state that precedes an event.
constexpr quint32 xControl = 0x04, xAlt = 0x08, xSuper = 0x40;

// Builds an expected flagsChanged event for comparison with what a monitor records, so QCOMPARE
// relies on KeyEvent's equality.
KeyEvent flags(quint16 keyCode, quint64 modifierFlags)
{
    return KeyEvent{KeyEvent::Type::flagsChanged, keyCode, modifierFlags};
}

} // namespace

class TestApplicationKeyMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs an X keysym with its stored key code, and keysymTable checks the pair in both
    // directions. Both directions must agree for these entries; for example BackSpace must map to
    // 51 and 51 must map back to BackSpace.
    void keysymTable_data()
    {
        QTest::addColumn<quint64>("keysym");
        QTest::addColumn<int>("keyCode");

        QTest::newRow("space") << quint64(XK_space) << 49;
        QTest::newRow("return") << quint64(XK_Return) << 36;
        QTest::newRow("backspace is Delete") << quint64(XK_BackSpace) << 51;
        QTest::newRow("escape") << quint64(XK_Escape) << 53;
        QTest::newRow("a") << quint64(XK_a) << 0;
        QTest::newRow("k") << quint64(XK_k) << 40;
        QTest::newRow("z") << quint64(XK_z) << 6;
        QTest::newRow("0") << quint64(XK_0) << 29;
        QTest::newRow("5") << quint64(XK_5) << 23;
        QTest::newRow("F1") << quint64(XK_F1) << 122;
        QTest::newRow("F5") << quint64(XK_F5) << 96;
        QTest::newRow("F12") << quint64(XK_F12) << 111;
        QTest::newRow("Right Super") << quint64(XK_Super_R) << 54;
        QTest::newRow("Left Super") << quint64(XK_Super_L) << 55;
        QTest::newRow("Left Shift") << quint64(XK_Shift_L) << 56;
        QTest::newRow("Right Shift") << quint64(XK_Shift_R) << 60;
        QTest::newRow("Left Alt") << quint64(XK_Alt_L) << 58;
        QTest::newRow("Right Alt") << quint64(XK_Alt_R) << 61;
        QTest::newRow("Left Ctrl") << quint64(XK_Control_L) << 59;
        QTest::newRow("Right Ctrl") << quint64(XK_Control_R) << 62;
        QTest::newRow("Fn") << quint64(kFn) << 63;
        QTest::newRow("Caps Lock") << quint64(XK_Caps_Lock) << 57;
        QTest::newRow("grave") << quint64(XK_grave) << 50;
        QTest::newRow("left arrow") << quint64(XK_Left) << 123;
    }
    void keysymTable()
    {
        QFETCH(quint64, keysym);
        QFETCH(int, keyCode);
        // The column holds the keysym as quint64, so it is narrowed here to the unsigned long the
        // table functions take and return.
        const unsigned long sym = keysym;
        QCOMPARE(KeysymTable::keyCodeForKeysym(sym), std::optional<quint16>(keyCode));
        QCOMPARE(KeysymTable::keysymForKeyCode(keyCode), std::optional<unsigned long>(sym));
    }

    // Every key name KeyShortcut can display must have a keysym that leads back to the same code.
    // Modifier keys are only required to have some keysym.
    void everyNamedKeyHasAKeysym()
    {
        for (const auto &entry : KeyShortcut::keyNames()) {
            const auto sym = KeysymTable::keysymForKeyCode(entry.keyCode);
            QVERIFY2(sym, qPrintable(QString::fromUtf16(entry.name)));
            QCOMPARE(KeysymTable::keyCodeForKeysym(*sym), std::optional<quint16>(entry.keyCode));
        }
        for (const auto &key : KeyShortcut::modifierKeyNames())
            QVERIFY(KeysymTable::keysymForKeyCode(key.keyCode));
    }

    // Other keysyms for the same physical key also resolve: shifted K gives k's 40,
    // ISO_Level3_Shift gives Right Alt's 61, and ISO_Left_Tab gives 48. An unknown keysym or an
    // unknown code gives nullopt instead.
    void keysymAliases()
    {
        QCOMPARE(KeysymTable::keyCodeForKeysym(XK_K), std::optional<quint16>(40));
        QCOMPARE(KeysymTable::keyCodeForKeysym(XK_ISO_Level3_Shift), std::optional<quint16>(61));
        QCOMPARE(KeysymTable::keyCodeForKeysym(XK_ISO_Left_Tab), std::optional<quint16>(48));
        QVERIFY(!KeysymTable::keyCodeForKeysym(kAudioPlay));
        QVERIFY(!KeysymTable::keysymForKeyCode(200));
    }

    // When expectedType is -1, convert must return nullopt, and the keyCode and flags columns are
    // then not checked.
    void keyEventConversion_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<quint64>("keysym");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expectedType"); // -1: no event
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<quint64>("flags");

        const int press = QEvent::KeyPress, release = QEvent::KeyRelease;
        const int keyDown = int(KeyEvent::Type::keyDown), keyUp = int(KeyEvent::Type::keyUp);
        // Shift turns k into the keysym K, but the code stays 40. With the X state left at 0, the
        // expected flags follow the Qt modifiers: Meta becomes command and Shift becomes shift.
        QTest::newRow("Shift+Super+K (shifted keysym)") << press << quint64(XK_K) << int(Qt::MetaModifier | Qt::ShiftModifier) << keyDown << 40
                                               << (KeyEventFlag::command | KeyEventFlag::shift);
        QTest::newRow("Ctrl+Alt+Space") << press << quint64(XK_space) << int(Qt::ControlModifier | Qt::AltModifier) << keyDown << 49
                                 << (KeyEventFlag::control | KeyEventFlag::option);
        QTest::newRow("F5 alone") << press << quint64(XK_F5) << 0 << keyDown << 96 << quint64(0);
        // The keypad modifier has no KeyEventFlag, so Escape arrives with flags 0.
        QTest::newRow("keypad modifier dropped") << press << quint64(XK_Escape) << int(Qt::KeypadModifier) << keyDown << 53 << quint64(0);
        QTest::newRow("release") << release << quint64(XK_a) << int(Qt::ShiftModifier) << keyUp << 0 << KeyEventFlag::shift;
        // Releasing a modifier key yields flagsChanged rather than keyUp. With nothing else held,
        // the flags after the change are 0.
        QTest::newRow("shift up, other class held") << release << quint64(XK_Shift_R) << 0 << int(KeyEvent::Type::flagsChanged) << 60
                                                    << quint64(0);
        // A keysym with no stored code produces no event at all.
        QTest::newRow("unknown key") << press << quint64(kAudioPlay) << 0 << -1 << 0 << quint64(0);
        // Pressing a modifier key produces flagsChanged carrying that key's own flag, not keyDown.
        QTest::newRow("Right Super down") << press << quint64(XK_Super_R) << 0 << int(KeyEvent::Type::flagsChanged) << 54 << KeyEventFlag::command;
        QTest::newRow("Right Alt down") << press << quint64(XK_Alt_R) << 0 << int(KeyEvent::Type::flagsChanged) << 61 << KeyEventFlag::option;
    }
    void keyEventConversion()
    {
        QFETCH(int, type);
        QFETCH(quint64, keysym);
        QFETCH(int, modifiers);
        QFETCH(int, expectedType);
        // Each row gets a fresh tracker, so every conversion starts with no modifier keys held.
        ModifierKeyTracker tracker;
        const QKeyEvent event = qtKey(QEvent::Type(type), keysym,
                                      Qt::KeyboardModifiers(modifiers));
        // The lookup ignores its first argument and resolves only the keysym through the table.
        const auto converted = ApplicationKeyMonitor::convert(
            event, [](quint32, quint32 sym) { return KeysymTable::keyCodeForKeysym(sym); },
            ApplicationKeyMonitor::flagsFromXState, tracker);
        QCOMPARE(converted.has_value(), expectedType >= 0);
        if (!converted)
            return;
        QCOMPARE(int(converted->type), expectedType);
        QTEST(int(converted->keyCode), "keyCode");
        QTEST(converted->modifierFlags, "flags");
    }

    void modifierFlagsFollowHeldKeys()
    {
        // The window system gives keys and the state before each; the flags after each
        // change come from the keys held.
        KeyWindow window;
        ApplicationKeyMonitor monitor;
        QList<KeyEvent> seen;
        // This monitor asks for flagsChanged only and returns false, so it never consumes.
        // Ordinary keys such as 'a' are not recorded.
        monitor.add({1}, KeyEventMask::flagsChanged, [&](const KeyEvent &e) { seen << e; return false; });
        const auto send = [&](QEvent::Type type, unsigned long sym, quint32 xState) {
            QKeyEvent event = qtKey(type, sym, {}, xState);
            QCoreApplication::sendEvent(&window, &event);
        };
        const quint64 cmd = KeyEventFlag::command, opt = KeyEventFlag::option, ctrl = KeyEventFlag::control;

        // Right Super goes down with state 0, which gives command. Left Super then keeps command,
        // and its repeat changes nothing, so no event is recorded for the repeat.
        send(QEvent::KeyPress, XK_Super_R, 0);
        send(QEvent::KeyPress, XK_Super_L, xSuper);
        send(QEvent::KeyPress, XK_Super_L, xSuper); // repeat: no change
        // Releasing Right Super keeps command because Left Super is still held. Releasing Left
        // Super then drops the flags to 0.
        send(QEvent::KeyRelease, XK_Super_R, xSuper);
        send(QEvent::KeyRelease, XK_Super_L, xSuper);
        send(QEvent::KeyPress, XK_Alt_L, 0);
        send(QEvent::KeyPress, XK_a, xAlt); // not a flags change
        send(QEvent::KeyRelease, XK_Alt_L, xAlt);
        QCOMPARE(seen, (QList{flags(54, cmd), flags(55, cmd), flags(54, cmd), flags(55, 0), flags(58, opt), flags(58, 0)}));

        // A release that went elsewhere (a grab, another window) is corrected by the state.
        seen.clear();
        send(QEvent::KeyPress, XK_Control_L, 0);
        // A second press of Left Control is still reported even though the flags don't change.
        send(QEvent::KeyPress, XK_Control_L, 0); // its release was never seen: a new press
        // Right Super arrives with Control in the X state, which gives cmd | ctrl. Its release
        // leaves ctrl.
        send(QEvent::KeyPress, XK_Super_R, xControl);
        send(QEvent::KeyRelease, XK_Super_R, xControl | xSuper);
        // This press's state lacks Control, so the tracker drops Control and reports only command,
        // as the last entry on 518 shows.
        send(QEvent::KeyPress, XK_Super_R, 0); // Control went up elsewhere meanwhile
        QCOMPARE(seen, (QList{flags(59, ctrl), flags(59, ctrl), flags(54, cmd | ctrl), flags(54, ctrl), flags(54, cmd)}));
    }

    void consumingMonitorKeepsKeysFromTheWindow()
    {
        KeyWindow window;
        QObject widgetLike; // a key event passed on below the window
        ApplicationKeyMonitor monitor;
        int calls = 0;
        bool consume = true;
        // Both key-downs and flag changes go to this handler, and its return value decides whether
        // the window still gets the event.
        monitor.add({7}, KeyEventMask::keyDown | KeyEventMask::flagsChanged, [&](const KeyEvent &) {
            ++calls;
            return consume;
        });
        QKeyEvent k = qtKey(QEvent::KeyPress, XK_k);
        QCoreApplication::sendEvent(&window, &k);
        // The monitor consumed the press, so KeyWindow::keyPressEvent never ran.
        QCOMPARE(window.keyPresses, 0);
        QCOMPARE(calls, 1);
        // Seen once per key, at the window, not again on the way to widgets.
        QCoreApplication::sendEvent(&widgetLike, &k);
        QCOMPARE(calls, 1);

        consume = false;
        // Once the monitor stops consuming, the window receives the key. The handler still runs,
        // which brings calls to 2.
        QCoreApplication::sendEvent(&window, &k);
        QCOMPARE(window.keyPresses, 1);

        // While key-downs are taken, window and menu shortcuts must not fire first.
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier);
        // The event is ignored first so that only the monitor can accept it. While a key-down
        // monitor is registered, ShortcutOverride is accepted even on a plain object.
        override.ignore();
        QVERIFY(QCoreApplication::sendEvent(&widgetLike, &override));
        QVERIFY(override.isAccepted());

        // Removing by id succeeds only once, and a second removal of the same id reports false.
        QVERIFY(monitor.remove({7}));
        QVERIFY(!monitor.remove({7}));
        QCoreApplication::sendEvent(&window, &k);
        QCOMPARE(window.keyPresses, 2);
        QCOMPARE(calls, 2);
        override.ignore();
        // With no monitor left, nothing accepts the override, and sendEvent returns false.
        QVERIFY(!QCoreApplication::sendEvent(&widgetLike, &override));
        QVERIFY(!override.isAccepted());
    }

    // The newer monitor runs first and consumes the key, then removes itself and the older one
    // from inside its handler. The older handler therefore never runs.
    void newestMonitorFirstAndRemovalInsideHandler()
    {
        KeyWindow window;
        ApplicationKeyMonitor monitor;
        QStringList order;
        monitor.add({1}, KeyEventMask::keyDown, [&](const KeyEvent &) { order << u"older"_qs; return false; });
        monitor.add({2}, KeyEventMask::keyDown, [&](const KeyEvent &) {
            order << u"newer"_qs;
            monitor.remove({1}); // the capture ends and takes another monitor with it
            monitor.remove({2});
            return true;
        });
        QKeyEvent k = qtKey(QEvent::KeyPress, XK_Escape);
        QCoreApplication::sendEvent(&window, &k);
        // The second press finds no monitors left, so it reaches the window, which leaves
        // keyPresses at 1.
        QCoreApplication::sendEvent(&window, &k);
        QCOMPARE(order, QStringList{u"newer"_qs});
        QCOMPARE(window.keyPresses, 1);
    }
};

// QTEST_MAIN is used instead of the GUI-less variant because these tests create QWindow objects,
// which need a GUI application.
QTEST_MAIN(TestApplicationKeyMonitor)
#include "TestApplicationKeyMonitor.moc"
