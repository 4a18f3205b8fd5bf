// The hotkey service on the real X server of the desktop session, with zenity in front:
// keys come through XTest, from xdotool for combinations and directly for one exact
// modifier key (xdotool presses both keys of a pair).
#include "platform/x11/X11HotKeys.h"
#include "shortcuts/HotkeyService.h"
#include "shortcuts/KeyCatcherCoordinator.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Counts what the back-end delivers before the service filters it.
class CountingHotKeys : public GlobalHotKeys
{
public:
    explicit CountingHotKeys(GlobalHotKeys &real) : m_real(real) {}
    int pressedEvents = 0;
    int releasedEvents = 0;

    void installHandler(Handler handler) override
    {
        m_real.installHandler([this, handler](EventKind kind) {
            ++(kind == EventKind::pressed ? pressedEvents : releasedEvents);
            handler(kind);
        });
    }
    std::optional<HotKeyRef> registerHotKey(quint32 keyCode, quint32 modifiers) override
    {
        return m_real.registerHotKey(keyCode, modifiers);
    }
    void unregisterHotKey(HotKeyRef ref) override { m_real.unregisterHotKey(ref); }

private:
    GlobalHotKeys &m_real;
};

struct Fixture
{
    X11HotKeys x11;
    CountingHotKeys counting{x11};
    HotkeyService service{counting, x11};
    QStringList calls;

    Fixture()
    {
        QObject::connect(&service, &HotkeyService::pressed, [this] { calls << QStringLiteral("press"); });
        QObject::connect(&service, &HotkeyService::released, [this] { calls << QStringLiteral("release"); });
    }
};

const KeyShortcut kControlOptionSpace{49, 0x1800};

int g_trappedErrors = 0;
int countError(Display *, XErrorEvent *)
{
    ++g_trappedErrors;
    return 0;
}

// Whether this client gets the grab (another client's holds it → BadAccess).
bool grab(Display *display, KeySym sym, unsigned modifiers)
{
    XSync(display, False);
    g_trappedErrors = 0;
    const XErrorHandler previous = XSetErrorHandler(countError);
    XGrabKey(display, XKeysymToKeycode(display, sym), modifiers, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display, False);
    XSetErrorHandler(previous);
    return g_trappedErrors == 0;
}

unsigned modifierMaskOf(Display *display, KeySym sym)
{
    const KeyCode keycode = XKeysymToKeycode(display, sym);
    XModifierKeymap *map = XGetModifierMapping(display);
    unsigned mask = 0;
    for (int mod = 0; mod < 8; ++mod)
        for (int i = 0; i < map->max_keypermod; ++i)
            if (map->modifiermap[mod * map->max_keypermod + i] == keycode)
                mask = 1u << mod;
    XFreeModifiermap(map);
    return mask;
}

long windowProperty(Display *display, Window window, const char *name)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    long value = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success
        && data && count == 1 && format == 32)
        value = *reinterpret_cast<long *>(data);
    if (data)
        XFree(data);
    return value;
}

KeyEvent flags(quint16 keyCode, quint64 modifierFlags)
{
    return KeyEvent{KeyEvent::Type::flagsChanged, keyCode, modifierFlags};
}

class KeyWindow : public QWindow
{
public:
    int keyPresses = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keyPresses; }
};

} // namespace

class TestX11HotKeys : public QObject
{
    Q_OBJECT

    Display *m_x = nullptr; // the sending side, like the user's keyboard
    QProcess m_zenity;

    void key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, sym), down, CurrentTime);
        XFlush(m_x);
    }
    void tap(KeySym sym)
    {
        key(sym, true);
        key(sym, false);
    }
    bool xdotool(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    qint64 activePid()
    {
        const Window active = Window(windowProperty(m_x, DefaultRootWindow(m_x), "_NET_ACTIVE_WINDOW"));
        return active ? windowProperty(m_x, active, "_NET_WM_PID") : 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_x = XOpenDisplay(nullptr);
        QVERIFY2(m_x, "needs the desktop session's X server");
        m_zenity.start(QStringLiteral("zenity"), {u"--entry"_qs, u"--title=Target"_qs, u"--text=Target"_qs});
        QVERIFY(m_zenity.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(activePid(), m_zenity.processId(), 10000);
    }

    void init()
    {
        if (m_zenity.state() == QProcess::Running)
            QCOMPARE(activePid(), m_zenity.processId());
    }

    void cleanup()
    {
        // Leave no key down for the next test, whatever happened.
        for (const KeySym sym : {XK_Super_R, XK_Super_L, XK_Shift_R, XK_Control_L, XK_Alt_L, XK_space, XK_a})
            key(sym, false);
        XSync(m_x, False);
    }

    void cleanupTestCase()
    {
        if (m_zenity.state() != QProcess::NotRunning) {
            m_zenity.kill();
            m_zenity.waitForFinished(5000);
        }
        if (m_x)
            XCloseDisplay(m_x);
    }

    void heldCombinationPressesOnceReleasesOnce_data()
    {
        QTest::addColumn<QString>("firstUp");
        QTest::addColumn<QString>("thenUp");
        QTest::newRow("key first") << "space" << "ctrl+alt";
        QTest::newRow("a modifier first") << "ctrl" << "alt+space";
    }
    void heldCombinationPressesOnceReleasesOnce()
    {
        QFETCH(QString, firstUp);
        QFETCH(QString, thenUp);
        Fixture f;
        QVERIFY(f.service.registerCombination(kControlOptionSpace));

        QVERIFY(xdotool({u"keydown"_qs, u"ctrl+alt+space"_qs}));
        QTRY_COMPARE(f.calls, QStringList{u"press"_qs});
        // Auto-repeat is on: the held key keeps arriving, the service reports it once.
        QTRY_VERIFY_WITH_TIMEOUT(f.counting.pressedEvents >= 3, 5000);
        QVERIFY(xdotool({u"keyup"_qs, firstUp}));
        QTRY_COMPARE(f.calls, (QStringList{u"press"_qs, u"release"_qs}));
        QVERIFY(xdotool({u"keyup"_qs, thenUp}));

        // A second tap comes after everything of the first hold: nothing else was reported.
        QVERIFY(xdotool({u"key"_qs, u"ctrl+alt+space"_qs}));
        QTRY_COMPARE(f.calls, (QStringList{u"press"_qs, u"release"_qs, u"press"_qs, u"release"_qs}));
        QVERIFY(!f.service.isDown());
    }

    void takenCombinationFailsAndOldOneStillFires()
    {
        Fixture f;
        QVERIFY(f.service.registerCombination(kControlOptionSpace));

        // Another client holds Ctrl+Shift+K with Num Lock on: our grab without locks would succeed
        // and must be undone when the Num Lock one is refused.
        Display *other = XOpenDisplay(nullptr);
        const unsigned numLock = modifierMaskOf(m_x, XK_Num_Lock);
        QVERIFY(numLock);
        QVERIFY(grab(other, XK_k, ControlMask | ShiftMask | numLock));

        QVERIFY(!f.service.registerCombination(KeyShortcut{40, 0x1200}));
        QCOMPARE(f.service.registrationError(),
                 u"Ctrl+Shift+K is unavailable — another app or the system is using it. Choose a different shortcut."_qs);
        XCloseDisplay(other);

        Display *probe = XOpenDisplay(nullptr);
        QVERIFY2(grab(probe, XK_k, ControlMask | ShiftMask), "a partial grab was left behind");
        QVERIFY2(grab(probe, XK_k, ControlMask | ShiftMask | LockMask), "a partial grab was left behind");
        XCloseDisplay(probe);

        QVERIFY(xdotool({u"key"_qs, u"ctrl+alt+space"_qs}));
        QTRY_COMPARE(f.calls, (QStringList{u"press"_qs, u"release"_qs}));
    }

    void switchingBetweenCombinationAndRightCommand()
    {
        Fixture f;
        // A watcher of our own on the same connection: when it has seen a key, so has the service.
        QList<KeyEvent> seen;
        QVERIFY(f.x11.addGlobalMonitor(KeyEventMask::flagsChanged, [&](const KeyEvent &e) { seen << e; }));

        QVERIFY(f.service.registerCombination(kControlOptionSpace));
        QVERIFY(f.service.registerModifierOnly(KeyShortcut{54, 0}));
        QVERIFY(!f.service.registrationError());
        QVERIFY(!f.service.hotKeyRef());
        Display *probe = XOpenDisplay(nullptr);
        QVERIFY2(grab(probe, XK_space, ControlMask | modifierMaskOf(m_x, XK_Alt_L)), "the combination is still grabbed");
        XCloseDisplay(probe);

        // Right Super held while Left Super comes and goes; then Left Super alone; then a Right Super tap.
        key(XK_Super_R, true);
        key(XK_Super_L, true);
        key(XK_Super_R, false); // Left Super still holds the Command flag: not a release
        key(XK_Super_L, false);
        key(XK_Super_R, true);
        key(XK_Super_R, false);
        tap(XK_Super_L);
        tap(XK_Super_R);
        const quint64 cmd = KeyEventFlag::command;
        const QList expected{flags(54, cmd), flags(55, cmd), flags(54, cmd), flags(55, 0), flags(54, cmd), flags(54, 0),
                             flags(55, cmd), flags(55, 0), flags(54, cmd), flags(54, 0)};
        QTRY_COMPARE(seen.size(), expected.size());
        QCOMPARE(seen, expected);
        QCOMPARE(f.calls, (QStringList{u"press"_qs, u"release"_qs, u"press"_qs, u"release"_qs}));

        // Back to the combination: the monitors are gone, Right Super reports nothing.
        QVERIFY(f.service.registerCombination(kControlOptionSpace));
        QVERIFY(f.service.modifierMonitors().empty());
        tap(XK_Super_R);
        QTRY_COMPARE(seen.size(), expected.size() + 2);
        QVERIFY(xdotool({u"key"_qs, u"ctrl+alt+space"_qs}));
        QTRY_COMPARE(f.counting.releasedEvents, 1);
        QCOMPARE(f.calls, (QStringList{u"press"_qs, u"release"_qs, u"press"_qs, u"release"_qs, u"press"_qs, u"release"_qs}));
    }

    // An XEmbed tray gives the icon embedded in it the focus in its own way (XEMBED_FOCUS_IN),
    // and Qt then counts it as the focus window; the keyboard is still another application's.
    // Right Super tapped there is the global monitor's to report, every time.
    void watchedModifierWhileAnEmbeddedIconHasQtsFocus()
    {
        KeyWindow icon;
        icon.setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint); // not the window manager's to focus
        icon.resize(22, 24);
        icon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&icon));
        XClientMessageEvent focusIn{};
        focusIn.type = ClientMessage;
        focusIn.window = Window(icon.winId());
        focusIn.message_type = XInternAtom(m_x, "_XEMBED", False);
        focusIn.format = 32;
        focusIn.data.l[0] = CurrentTime;
        focusIn.data.l[1] = 4; // XEMBED_FOCUS_IN
        focusIn.data.l[2] = 0; // XEMBED_FOCUS_CURRENT
        XSendEvent(m_x, focusIn.window, False, NoEventMask, reinterpret_cast<XEvent *>(&focusIn));
        XFlush(m_x);
        QTRY_COMPARE(QGuiApplication::focusWindow(), &icon);
        QCOMPARE(activePid(), m_zenity.processId());

        Fixture f;
        QVERIFY(f.service.registerModifierOnly(KeyShortcut{54, 0}));
        QStringList expected;
        for (int i = 0; i < 3; ++i) {
            tap(XK_Super_R);
            expected << u"press"_qs << u"release"_qs;
            QTRY_COMPARE(f.calls, expected);
        }
        QCOMPARE(icon.keyPresses, 0);
    }

    // It ends zenity: the tests after it have a window of their own in front.
    void watchedModifierStillReachesFocusedApplication()
    {
        Fixture f;
        QVERIFY(f.service.registerModifierOnly(KeyShortcut{60, 0})); // Right Shift
        key(XK_Shift_R, true);
        tap(XK_a);
        key(XK_Shift_R, false);
        QTRY_COMPARE(f.calls, (QStringList{u"press"_qs, u"release"_qs}));

        QVERIFY(xdotool({u"key"_qs, u"Return"_qs}));
        QVERIFY(m_zenity.waitForFinished(5000));
        QCOMPARE(m_zenity.readAllStandardOutput().trimmed(), QByteArray("A"));
    }

    void keysOfParlosOwnWindow()
    {
        KeyWindow window;
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        QTRY_VERIFY_WITH_TIMEOUT(window.isActive(), 10000);
        QCOMPARE(activePid(), QCoreApplication::applicationPid());

        // The watched modifier is reported once, by the local monitor; the global one stays
        // quiet while Parlo is in front.
        Fixture f;
        QVERIFY(f.service.registerModifierOnly(KeyShortcut{54, 0}));
        QList<KeyEvent> global;
        QVERIFY(f.x11.addGlobalMonitor(KeyEventMask::flagsChanged, [&](const KeyEvent &e) { global << e; }));
        tap(XK_Super_R);
        QTRY_COMPARE(f.calls, (QStringList{u"press"_qs, u"release"_qs}));
        // A grabbed key comes on the connection of the raw events, after them.
        bool barrier = false;
        f.x11.installHandler([&](GlobalHotKeys::EventKind) { barrier = true; });
        const auto ref = f.x11.registerHotKey(11, 0x1800); // Ctrl+Alt+B
        QVERIFY(ref);
        QVERIFY(xdotool({u"key"_qs, u"ctrl+alt+b"_qs}));
        QTRY_VERIFY(barrier);
        f.x11.unregisterHotKey(*ref);
        QCOMPARE(f.calls, (QStringList{u"press"_qs, u"release"_qs}));
        QVERIFY(global.isEmpty());

        // The shortcut recorder takes the keys before the window sees them.
        const int keyPresses = window.keyPresses;
        KeyCatcherCoordinator catcher(f.x11);
        QStringList reports;
        const auto onKey = [&](const std::optional<KeyShortcut> &s) {
            reports << (s ? QStringLiteral("%1/%2").arg(s->keyCode).arg(s->modifiers, 0, 16) : QStringLiteral("cancel"));
            catcher.update(false, {});
        };
        catcher.update(true, onKey);
        QVERIFY(xdotool({u"key"_qs, u"ctrl+shift+k"_qs}));
        QTRY_COMPARE(reports, QStringList{u"40/1200"_qs});
        catcher.update(true, onKey);
        tap(XK_Super_R);
        QTRY_COMPARE(reports, (QStringList{u"40/1200"_qs, u"54/0"_qs}));
        QCOMPARE(window.keyPresses, keyPresses);
        // While recording, the recorder had the Right Super tap to itself.
        QCOMPARE(f.calls, (QStringList{u"press"_qs, u"release"_qs}));

        // Not recording: keys reach the window again.
        QVERIFY(xdotool({u"key"_qs, u"k"_qs}));
        QTRY_COMPARE(window.keyPresses, keyPresses + 1);
    }
};

QTEST_MAIN(TestX11HotKeys)
#include "TestX11HotKeys.moc"
