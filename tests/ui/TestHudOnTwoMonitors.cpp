// The HUD on a desktop of two monitors side by side: it appears on the one that holds the
// focused window, not always on the primary one. The session's screen is split in two with
// RandR monitors before the application starts, and made whole again at the end.
#include "HudTestRig.h"
#include "XTools.h"
#include "platform/x11/X11OverlayWindows.h"
#include "ui/hud/RecordingHUD.h"
#include "ui/hud/RecordingHUDController.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

using Kind = DictationState::Kind;

// Needs the two RandR monitors that main sets up before the QApplication exists.
class TestHudOnTwoMonitors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        // The left monitor is primary, so a HUD on the right proves it did not just default to the
        // primary screen.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 640, 800));
    }

    void appearsOnTheMonitorOfTheFocusedWindow_data()
    {
        QTest::addColumn<int>("fieldX");
        QTest::addColumn<int>("centreX");
        // Monitors span x 0–639 and 640–1279, with centres 320 and 960.
        QTest::newRow("right monitor") << 760 << 960;
        QTest::newRow("left (primary) monitor") << 100 << 320;
        // A roughly 400-pixel-wide window at x 560 has about 80 pixels on the left monitor and the
        // rest on the right, so the right one wins.
        QTest::newRow("mostly on the right") << 560 << 960;
    }
    void appearsOnTheMonitorOfTheFocusedWindow()
    {
        QFETCH(int, fieldX);
        QFETCH(int, centreX);
        QProcess zenity;
        zenity.start(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title=Two monitors"),
                                                QStringLiteral("--text=Type here"), QStringLiteral("--width=400")});
        QVERIFY(zenity.waitForStarted(5000));
        auto stopZenity = qScopeGuard([&] {
            zenity.kill();
            zenity.waitForFinished(5000);
        });
        // zenity has to own the active window before its id can be read and moved.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), std::optional<qint64>(zenity.processId()), 15000);
        const QString window = field(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}),
                                     QStringLiteral("window id # (0x[0-9a-fA-F]+)"));
        // --sync waits until the move is done before the overlay is asked for the geometry.
        run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"), window,
                                        QString::number(fieldX), QStringLiteral("200")});

        X11OverlayWindows overlay;
        // Waits until the overlay reports the moved position, not the one zenity opened at.
        QTRY_VERIFY(overlay.focusedWindowGeometry() && overlay.focusedWindowGeometry()->x() >= fieldX);
        HudRig rig;
        RecordingHUDController controller(rig.coordinator, &overlay);
        rig.record();
        QTRY_VERIFY(controller.panel() && controller.panel()->isVisible());
        RecordingHUD *panel = controller.panel();
        QTRY_VERIFY(xwininfo(panel->winId()).viewable);
        // The capsule rect is in window coordinates; shifting it by the X window's position puts
        // it on the root screen.
        const QRect capsule = panel->capsuleRect().translated(xwininfo(panel->winId()).geometry.topLeft());
        // QRect::center() rounds down for an even width, so adding 0.5 gives the true centre,
        // allowed within one pixel.
        QVERIFY2(std::abs(capsule.center().x() + 0.5 - centreX) <= 1.0, qPrintable(QString::number(capsule.center().x())));
        // bottom() is inclusive: 719 + 1 = 720, which puts the capsule 80 pixels above the
        // 800-pixel bottom edge.
        QCOMPARE(capsule.bottom() + 1, 800 - 80);
        // Showing the HUD must not take focus from the field the user is dictating into.
        QCOMPARE(activeWindowPid(), std::optional<qint64>(zenity.processId()));
        rig.coordinator.cancel();
        QTRY_VERIFY(!xwininfo(panel->winId()).viewable);
    }
};

// The monitors are set before QApplication is built, so Qt sees two screens from the start.
int main(int argc, char *argv[])
{
    // Two monitors of 640 × 800 on the session's one 1280 × 800 screen, for this run only.
    run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("left"),
                                   QStringLiteral("640/170x800/212+0+0"), QStringLiteral("screen")});
    run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("right"),
                                   QStringLiteral("640/170x800/212+640+0"), QStringLiteral("none")});
    // Declared before app, so the monitors are removed after the application and the test have
    // been torn down.
    auto whole = qScopeGuard([] {
        run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("right")});
        run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("left")});
    });
    QApplication app(argc, argv);
    TestHudOnTwoMonitors test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestHudOnTwoMonitors.moc"
