// The Dictation pane on the desktop session's real X server and sound server, with the real
// Linux platform: the shortcut recorder gets keys through XTest as the physical keys of a PC
// keyboard, under the US, French and German layouts, while another X client holds a
// combination; the virtual microphone is unplugged and plugged in again. While it listens,
// another application clicked takes the keyboard, and the combinations the X server keeps
// for itself record nothing. Shortcuts shown follow the layout when it changes.
#include "AppModelRig.h"
#include "platform/x11/X11Platform.h"
#include "ui/menubar/MenuBar.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/settings/DictationSettings.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/ShortcutRecorder.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// pactl's output, or nothing when it fails.
QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()).trimmed() : QString();
}

bool setLayout(const QString &layout)
{
    QProcess process;
    process.start(QStringLiteral("setxkbmap"), {layout});
    return process.waitForFinished(5000) && process.exitCode() == 0;
}

int g_errors = 0;
int countError(Display *, XErrorEvent *)
{
    ++g_errors;
    return 0;
}

// Reads the client's events until one matches (10 s at most), the Qt event loop running.
bool waitForEvent(Display *display, const std::function<bool(const XEvent &)> &match)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (match(event))
                return true;
        }
        QTest::qWait(20);
    }
    return false;
}

// Another application: one ordinary window of another X client, which the window manager
// places and gives the focus when it is clicked.
struct OtherApplication
{
    Display *display = XOpenDisplay(nullptr);
    Window window = 0;
    QPoint centre;

    OtherApplication()
    {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 960, 560, 240, 160, 0, 0, 0xFFFFFF);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = 960;
        hints.y = 560;
        hints.width = 240;
        hints.height = 160;
        XSetWMNormalHints(display, window, &hints);
        XStoreName(display, window, "Other application");
        XSelectInput(display, window, KeyPressMask | FocusChangeMask | ExposureMask);
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~OtherApplication() { XCloseDisplay(display); }

    bool shown()
    {
        if (!waitForEvent(display, [](const XEvent &e) { return e.type == Expose; }))
            return false;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 120, 80, &x, &y, &child);
        centre = {x, y};
        return true;
    }
    bool gotKey(unsigned keycode)
    {
        return waitForEvent(display, [keycode](const XEvent &e) { return e.type == KeyPress && e.xkey.keycode == keycode; });
    }
};

} // namespace

class TestShortcutRecorderDesktop : public QObject
{
    Q_OBJECT

    Display *m_x = nullptr; // the user's keyboard, and another program holding a shortcut
    // Physical keys, found under the US layout: they stay the same keys under every layout.
    unsigned m_control = 0, m_alt = 0, m_superRight = 0, m_escape = 0, m_k = 0, m_q = 0, m_1 = 0, m_y = 0,
             m_bracketLeft = 0, m_controlRight = 0, m_altRight = 0, m_superLeft = 0, m_shift = 0, m_f1 = 0, m_f3 = 0,
             m_f4 = 0, m_f5 = 0, m_f12 = 0;

    std::unique_ptr<X11Platform> m_platform;
    MemoryStore m_store;
    std::unique_ptr<AppModel> m_app;
    std::unique_ptr<AppViews> m_views;
    QTemporaryDir m_models;
    std::unique_ptr<QWidget> m_window;
    bool m_micUnplugged = false;

    bool plugMicrophoneBackIn()
    {
        const bool loaded = !pactl({u"load-module"_qs, u"module-virtual-source"_qs, u"source_name=vmic"_qs,
                                    u"master=silence"_qs, u"uplink_sink=vmic_sink"_qs,
                                    u"source_properties=device.description=VirtualMic"_qs})
                                 .isEmpty();
        QProcess::execute(u"pactl"_qs, {u"set-default-source"_qs, u"vmic"_qs});
        QProcess::execute(u"pactl"_qs, {u"set-default-sink"_qs, u"vmic_sink"_qs});
        m_micUnplugged = !loaded;
        return loaded;
    }
    DictationSettings *m_pane = nullptr;
    ShortcutRecorder *m_recorder = nullptr;

    void key(unsigned keycode, bool down)
    {
        XTestFakeKeyEvent(m_x, keycode, down, CurrentTime);
        XSync(m_x, False);
    }
    void combination(std::initializer_list<unsigned> modifiers, unsigned keycode)
    {
        for (unsigned m : modifiers)
            key(m, true);
        key(keycode, true);
        key(keycode, false);
        for (unsigned m : modifiers)
            key(m, false);
    }
    void startRecording()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        QVERIFY(m_recorder->isRecording());
        QCOMPARE(m_recorder->text(), QStringLiteral("Press shortcut…"));
        QTest::qWait(100); // the keyboard grab reaches the server
    }

private Q_SLOTS:
    void initTestCase()
    {
        AppModelTest::isolateUserFolders();
        m_x = XOpenDisplay(nullptr);
        QVERIFY2(m_x, "needs the desktop session's X server");
        QVERIFY(setLayout(u"us"_qs));
        const auto code = [this](KeySym sym) { return unsigned(XKeysymToKeycode(m_x, sym)); };
        m_control = code(XK_Control_L);
        m_alt = code(XK_Alt_L);
        m_superRight = code(XK_Super_R);
        m_escape = code(XK_Escape);
        m_k = code(XK_k);
        m_q = code(XK_q);
        m_1 = code(XK_1);
        m_y = code(XK_y);
        m_bracketLeft = code(XK_bracketleft);
        m_controlRight = code(XK_Control_R);
        m_altRight = code(XK_Alt_R);
        m_superLeft = code(XK_Super_L);
        m_shift = code(XK_Shift_L);
        m_f1 = code(XK_F1);
        m_f3 = code(XK_F3);
        m_f4 = code(XK_F4);
        m_f5 = code(XK_F5);
        m_f12 = code(XK_F12);

        m_platform = std::make_unique<X11Platform>();
        AppModel::Options options;
        options.store = &m_store;
        options.models.directory = m_models.path();
        m_app = std::make_unique<AppModel>(m_platform->services(), options);
        m_views = std::make_unique<AppViews>(*m_app, m_platform->services(),
                                             AppViews::Options{.withTray = false, .withHUD = false});
        m_window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(m_window.get());
        m_pane = qobject_cast<DictationSettings *>(m_views->newSettingsPane(SettingsSection::dictation));
        column->addWidget(m_pane);
        column->addWidget(new QLineEdit); // another control that must not get the keys
        m_recorder = m_pane->findChild<ShortcutRecorder *>(QStringLiteral("shortcutRecorder"));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The session's virtual microphone: unplugged (its module unloaded), then plugged in
    // again; "Refresh Devices" follows both, and the stored choice is never changed.
    void refreshDevicesFollowsAnUnpluggedMicrophone()
    {
        m_app->settings().setInputDeviceUID(u"vmic"_qs);
        auto *picker = m_pane->findChild<QComboBox *>(QStringLiteral("microphone"));
        auto *warning = m_pane->findChild<SettingsForm::IconLine *>(QStringLiteral("microphoneWarning"));
        auto *refresh = m_pane->findChild<QPushButton *>(QStringLiteral("refreshDevices"));
        const auto refreshed = [this, refresh] {
            QSignalSpy shown(m_pane, &DictationSettings::devicesShown);
            refresh->click();
            return shown.wait(10000);
        };
        // The device list follows the sound server's events, which may come a moment after
        // pactl returns: refresh until the picker shows the change.
        const auto refreshedTo = [&](const QString &expected) {
            for (int attempt = 0; attempt < 50; ++attempt) {
                if (!refreshed())
                    return false;
                if (picker->currentText() == expected)
                    return true;
                QTest::qWait(100);
            }
            return false;
        };
        QVERIFY(refreshed());
        QCOMPARE(picker->currentText(), QStringLiteral("VirtualMic"));
        QVERIFY(!warning->isVisible());

        QString module;
        for (const QString &line : pactl({u"list"_qs, u"short"_qs, u"modules"_qs}).split(u'\n'))
            if (line.contains(u"module-virtual-source"))
                module = line.section(u'\t', 0, 0);
        QVERIFY(!module.isEmpty());
        QVERIFY(QProcess::execute(u"pactl"_qs, {u"unload-module"_qs, module}) == 0);
        m_micUnplugged = true;
        QVERIFY(refreshedTo(QStringLiteral("Disconnected device")));
        QVERIFY(warning->isVisible());

        QVERIFY(plugMicrophoneBackIn());
        QVERIFY(refreshedTo(QStringLiteral("VirtualMic")));
        QVERIFY(!warning->isVisible());
        QCOMPARE(m_app->settings().inputDeviceUID(), std::optional<QString>(u"vmic"_qs));
        m_app->settings().setInputDeviceUID(std::nullopt);
    }

    void cleanup()
    {
        // A failed check must not leave the session without its microphone for later tests.
        if (m_micUnplugged)
            plugMicrophoneBackIn();
        m_recorder->setRecording(false); // a failed check must not leave the keyboard held
        for (unsigned k : {m_control, m_alt, m_superRight, m_k, m_controlRight, m_altRight, m_superLeft, m_shift})
            key(k, false);
        setLayout(u"us"_qs);
        QTest::qWait(200);
        m_app->shortcut().restoreDefault();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_views.reset();
        m_app.reset();
        m_platform.reset();
        if (m_x) {
            setLayout(u"us"_qs);
            XCloseDisplay(m_x);
        }
    }

    void recordsPhysicalKeysUnderEveryLayout_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("key"); // the US name of the physical key pressed with Ctrl+Alt
        QTest::addColumn<KeyShortcut>("stored");
        QTest::addColumn<QString>("shown");

        QTest::newRow("us: Ctrl+Alt+K") << "us" << "k" << KeyShortcut{40, 0x1800} << "Ctrl+Alt+K";
        QTest::newRow("fr: the key labelled A") << "fr" << "q" << KeyShortcut{12, 0x1800} << "Ctrl+Alt+A";
        QTest::newRow("fr: Ctrl+Alt+1") << "fr" << "1" << KeyShortcut{18, 0x1800} << "Ctrl+Alt+1";
        QTest::newRow("de: the key labelled Z") << "de" << "y" << KeyShortcut{16, 0x1800} << "Ctrl+Alt+Z";
        QTest::newRow("de: Ctrl+Alt+Ü") << "de" << "[" << KeyShortcut{33, 0x1800} << "Ctrl+Alt+Ü";
    }

    void recordsPhysicalKeysUnderEveryLayout()
    {
        QFETCH(QString, layout);
        QFETCH(QString, key);
        QFETCH(KeyShortcut, stored);
        QFETCH(QString, shown);
        const std::map<QString, unsigned> keys{{u"k"_qs, m_k}, {u"q"_qs, m_q}, {u"1"_qs, m_1}, {u"y"_qs, m_y},
                                               {u"["_qs, m_bracketLeft}};
        QVERIFY(setLayout(layout));
        QTest::qWait(300); // Parlo and Qt read the new keymap
        startRecording();
        combination({m_control, m_alt}, keys.at(key));
        QTRY_VERIFY(!m_recorder->isRecording());
        QCOMPARE(m_app->settings().shortcut(), stored);
        QCOMPARE(m_recorder->text(), shown);
        QVERIFY(!m_app->shortcut().error());
        QVERIFY(m_window->findChild<QLineEdit *>()->text().isEmpty());

        // The new shortcut is live, by the same physical key, with Parlo's window in front.
        m_app->coordinator().dismissError();
        QCOMPARE(m_app->coordinator().state(), DictationState::idle());
        QTest::qWait(200); // the recorder's keyboard grab has gone back to the server
        combination({m_control, m_alt}, keys.at(key));
        QTRY_VERIFY(m_app->coordinator().state().is(DictationState::Kind::error)); // no model here
    }

    void recordsATapOfRightSuper()
    {
        startRecording();
        key(m_superRight, true);
        key(m_superRight, false);
        QTRY_VERIFY(!m_recorder->isRecording());
        QCOMPARE(m_app->settings().shortcut(), (KeyShortcut{54, 0}));
        QCOMPARE(m_recorder->text(), QStringLiteral("Right Super"));
    }

    void escapeCancels()
    {
        startRecording();
        key(m_escape, true);
        key(m_escape, false);
        QTRY_VERIFY(!m_recorder->isRecording());
        QCOMPARE(m_app->settings().shortcut(), KeyShortcut::defaultShortcut());
        QCOMPARE(m_recorder->text(), QStringLiteral("Ctrl+Alt+Space"));
    }

    // Another program holds Ctrl+Alt+K: the recorder still gets it (it holds the keyboard),
    // the hotkey service refuses it with its reason, and the stored shortcut stays.
    void aCombinationAnotherProgramHolds()
    {
        XSync(m_x, False);
        g_errors = 0;
        const XErrorHandler previous = XSetErrorHandler(countError);
        for (unsigned locks : {0u, unsigned(LockMask)})
            XGrabKey(m_x, int(m_k), ControlMask | Mod1Mask | locks, DefaultRootWindow(m_x), False, GrabModeAsync,
                     GrabModeAsync);
        XSync(m_x, False);
        XSetErrorHandler(previous);
        QCOMPARE(g_errors, 0);

        startRecording();
        combination({m_control, m_alt}, m_k);
        QTRY_VERIFY(!m_recorder->isRecording());
        QCOMPARE(m_app->settings().shortcut(), KeyShortcut::defaultShortcut());
        const QString message =
            u"Ctrl+Alt+K is unavailable — another app or the system is using it. Choose a different shortcut."_qs;
        QCOMPARE(m_app->shortcut().error(), std::optional<QString>(message));
        auto *error = m_pane->findChild<SettingsForm::IconLine *>(QStringLiteral("shortcutError"));
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), message);
        XUngrabKey(m_x, int(m_k), AnyModifier, DefaultRootWindow(m_x));
        XSync(m_x, False);
    }

    // The user clicks another application while the recorder listens: that application gets
    // the focus and the keys typed next, and the recorder stops listening, recording nothing.
    void anotherApplicationClickedTakesTheKeyboard()
    {
        OtherApplication other;
        QVERIFY(other.display);
        QVERIFY2(other.shown(), "the other application's window did not appear");
        startRecording();
        XTestFakeMotionEvent(m_x, -1, other.centre.x(), other.centre.y(), CurrentTime);
        XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
        XSync(m_x, False);
        QVERIFY2(waitForEvent(other.display, [](const XEvent &e) { return e.type == FocusIn; }),
                 "the window manager did not give the clicked application the focus");
        QTRY_VERIFY_WITH_TIMEOUT(!m_recorder->isRecording(), 10000);
        key(m_k, true);
        key(m_k, false);
        QVERIFY2(other.gotKey(m_k), "the application in front did not get the key typed into it");
        QCOMPARE(m_app->settings().shortcut(), KeyShortcut::defaultShortcut());
        QCOMPARE(m_recorder->text(), QStringLiteral("Ctrl+Alt+Space"));
        QVERIFY(!m_app->shortcut().error());
    }

    // Ctrl+Alt+F1…F12 switch to a text console: the X server acts on the press itself and hands
    // it to no window (the release comes, and Xorg releases the held keys in key-code order
    // when the user comes back). Nothing is recorded, whatever order the keys go up in, and the
    // recorder says why; with Shift the F-key is an ordinary one.
    void combinationsTheServerKeeps_data()
    {
        QTest::addColumn<QString>("pressed"); // in this order, each with the ones before it held
        QTest::addColumn<QString>("released");
        QTest::addColumn<KeyShortcut>("stored");
        QTest::addColumn<QString>("error");

        const KeyShortcut kept = KeyShortcut::defaultShortcut();
        const QString reserved = u" is reserved — the system uses it to switch to a text console."_qs;
        QTest::newRow("Ctrl+Alt+F1, F1 let go first") << "ctrl alt f1" << "f1 alt ctrl" << kept << "Ctrl+Alt+F1" + reserved;
        QTest::newRow("Ctrl+Alt+F12, in key-code order") << "ctrl alt f12" << "ctrl alt f12" << kept
                                                       << "Ctrl+Alt+F12" + reserved;
        QTest::newRow("the right Ctrl and Alt, F5") << "rctrl ralt f5" << "f5 ralt rctrl" << kept << "Ctrl+Alt+F5" + reserved;
        QTest::newRow("Ctrl+Alt+Super+F3") << "ctrl alt super f3" << "f3 super alt ctrl" << kept
                                         << "Ctrl+Alt+Super+F3" + reserved;
        QTest::newRow("Ctrl+Alt+Shift+F4 is free") << "ctrl alt shift f4" << "f4 shift alt ctrl"
                                                 << KeyShortcut{118, 0x1A00} << QString();
    }

    void combinationsTheServerKeeps()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, released);
        QFETCH(KeyShortcut, stored);
        QFETCH(QString, error);
        const std::map<QString, unsigned> keys{{u"ctrl"_qs, m_control}, {u"alt"_qs, m_alt}, {u"rctrl"_qs, m_controlRight},
                                               {u"ralt"_qs, m_altRight}, {u"super"_qs, m_superLeft},
                                               {u"shift"_qs, m_shift}, {u"f1"_qs, m_f1}, {u"f3"_qs, m_f3},
                                               {u"f4"_qs, m_f4}, {u"f5"_qs, m_f5}, {u"f12"_qs, m_f12}};
        QSignalSpy recorded(m_recorder, &ShortcutRecorder::shortcutRecorded);
        startRecording();
        for (const QString &name : pressed.split(u' '))
            key(keys.at(name), true);
        for (const QString &name : released.split(u' '))
            key(keys.at(name), false);
        QTRY_VERIFY_WITH_TIMEOUT(!m_recorder->isRecording(), 10000);
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(m_app->settings().shortcut(), stored);
        QCOMPARE(m_app->shortcut().error(), error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        auto *line = m_pane->findChild<SettingsForm::IconLine *>(QStringLiteral("shortcutError"));
        QCOMPARE(line->isVisible(), !error.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(line->text(), error);
    }

    // The shortcut shown names its key by what the layout in force prints on it, everywhere
    // it is shown, as soon as the layout changes: a new keymap, or another group of the same
    // keymap chosen (the user's layout switch). The key right of T is Y in the US layout and
    // Z in the German one.
    void shownShortcutFollowsTheLayout_data()
    {
        QTest::addColumn<QString>("keymap");
        QTest::addColumn<int>("group");
        QTest::newRow("setxkbmap us, then de") << "de" << 0;
        QTest::newRow("us,de, the second group chosen") << "us,de" << 1;
    }

    void shownShortcutFollowsTheLayout()
    {
        QFETCH(QString, keymap);
        QFETCH(int, group);
        const std::unique_ptr<OnboardingView> onboardingOwner(m_views->newOnboardingView());
        OnboardingView &onboarding = *onboardingOwner;
        const std::unique_ptr<MenuBar> trayOwner(m_views->newMenuBar(false));
        MenuBar &tray = *trayOwner;
        const auto trayLine = [&tray] {
            const QList<QAction *> actions = tray.menu().actions();
            for (const QAction *action : actions)
                if (action->text().startsWith(u"Ctrl+Alt+"))
                    return action->text();
            return QString();
        };
        QVERIFY(setLayout(u"us"_qs));
        QVERIFY(m_app->shortcut().apply(KeyShortcut{16, 0x1800}));
        QTRY_COMPARE(m_recorder->text(), QStringLiteral("Ctrl+Alt+Y"));
        QTRY_COMPARE(trayLine(), QStringLiteral("Ctrl+Alt+Y"));
        QTRY_COMPARE(onboarding.keycaps(), (QStringList{"Ctrl", "Alt", "Y"}));

        QProcess setxkbmap;
        setxkbmap.start(u"setxkbmap"_qs, {u"-layout"_qs, keymap});
        QVERIFY(setxkbmap.waitForFinished(5000) && setxkbmap.exitCode() == 0);
        if (group) {
            QVERIFY(XkbLockGroup(m_x, XkbUseCoreKbd, unsigned(group)));
            XSync(m_x, False);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder->text(), QStringLiteral("Ctrl+Alt+Z"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(trayLine(), QStringLiteral("Ctrl+Alt+Z"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(onboarding.keycaps(), (QStringList{"Ctrl", "Alt", "Z"}), 10000);
    }
};

QTEST_MAIN(TestShortcutRecorderDesktop)
#include "TestShortcutRecorderDesktop.moc"
