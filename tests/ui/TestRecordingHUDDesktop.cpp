/*
 * Drives the recording HUD inside a real X11 session rather than offscreen. Each case builds a
 * HudRig and a RecordingHUDController, runs a dictation, then asks the X server through xwininfo,
 * xprop and xdotool where the panel is, whether it is override-redirect, whether it is in the
 * client list and whether it takes clicks. It also grabs the screen to check pixels. Later cases
 * start xcompmgr to check translucency, use XStack to check stacking, and put a fake portal
 * Settings object on the session bus to drive DesktopMotionPreference. Screenshots go to m_shots,
 * which initTestCase sets.
 */
#include "HudTestRig.h"
#include "XTools.h"
#include "platform/freedesktop/DesktopMotionPreference.h"
#include "platform/x11/X11OverlayWindows.h"
#include "ui/hud/RecordingHUD.h"
#include "ui/hud/RecordingHUDController.h"
#include "ui/hud/Spinner.h"
#include "ui/hud/Waveform.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cmath>
#include <optional>

using Kind = DictationState::Kind;

namespace {

// The window under the pointer after moving it to `point`, as XQueryPointer sees it.
quint64 windowUnderPointerAt(const QPoint &point)
{
    // Moves the pointer first, so getmouselocation reports the window at that point. field pulls
    // the digits after WINDOW=, and toULongLong gives 0 if nothing matched.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
    return field(run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")}),
                 QStringLiteral("WINDOW=(\\d+)"))
        .toULongLong();
}

// Paints the bare desktop (the root window) in one colour, so the capsule stands out in
// the screenshots; the session's desktop is black otherwise.
void paintDesktop(quint32 pixel)
{
    // Uses the application's own xcb connection through Qt's X11 native interface, which exists
    // only on the xcb platform that initTestCase requires.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    // The root window of the first screen in the connection setup.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Changes only the background the server paints. The clear with zero width and height covers
    // the whole root and repaints it, and the flush sends both requests at once.
    xcb_change_window_attributes(connection, root, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(connection, 0, root, 0, 0, 0, 0);
    xcb_flush(connection);
}

// Dark means all three channels are below 40. The painted desktop 0x5a7a94 has red at 0x5a, which
// is 90, so it never counts as dark.
bool isDark(QRgb p) { return qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40; }

// A stand-in for the desktop portal's settings, on its own bus connection.
class FakePortalSettings : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // What Read returns for the one key it knows.
    QVariant value;
    // Nests the value in a second QDBusVariant, as the data row for an older portal expects.
    bool wrapTwice = false;

public Q_SLOTS:
    // Exported with ExportAllSlots, so this slot answers Read calls made over D-Bus.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        // Any other group or key gets an empty string, not the stored value.
        if (group != QLatin1String("org.gnome.desktop.interface") || key != QLatin1String("enable-animations"))
            return QDBusVariant(QString());
        return wrapTwice ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
    }

Q_SIGNALS:
    // Exported with ExportAllSignals, so a test can emit changes that DesktopMotionPreference sees
    // on the bus.
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

} // namespace

// Each private slot is one case run in declaration order. They share only m_shots and the X
// session's state.
class TestRecordingHUDDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The xcb calls and the X11 native interface used below need this platform, so any other
        // platform fails the whole run here.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_shots = QDir(QCoreApplication::applicationDirPath());
    }

    void showsOverTheFocusedApplicationWithoutTakingFocus()
    {
        // A zenity entry dialog stands in for the focused application that the HUD must not take
        // focus from.
        QProcess zenity;
        zenity.start(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title=HUD target"),
                                                QStringLiteral("--text=Type here")});
        QVERIFY(zenity.waitForStarted(5000));
        // Kills zenity on any exit from the case, including a failed check.
        auto stopZenity = qScopeGuard([&] {
            zenity.kill();
            zenity.waitForFinished(5000);
        });
        // Waits up to 15 s for the window manager to make zenity's window the active one.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), std::optional<qint64>(zenity.processId()), 15000);
        paintDesktop(0x5a7a94);
        // Puts the root back to black at any exit from the case.
        auto blackDesktop = qScopeGuard([] { paintDesktop(0x000000); });

        HudRig rig;
        // A level that swings, so the bars show a wave.
        QElapsedTimer clock;
        clock.start();
        rig.recorder.source = [&] {
            const double t = double(clock.elapsed()) / 1000.0;
            // Gives 0.45 ± 0.4, so the level stays between 0.05 and 0.85 and is never zero, which
            // the nonzero-sample count below depends on.
            return float(0.45 + 0.4 * std::sin(t * 9.0) * std::sin(t * 2.3));
        };
        RecordingHUDController controller(rig.coordinator);
        rig.record();
        QTRY_VERIFY(controller.panel() && controller.panel()->isVisible());
        RecordingHUD *panel = controller.panel();
        QTRY_COMPARE(panel->windowOpacity(), 1.0);
        // Qt's isVisible can be true before the server maps the window, so this waits for the
        // server's own view.
        QTRY_VERIFY(xwininfo(panel->winId()).viewable);

        // Where the X server has it: the capsule centred, its bottom 80 above the free area's.
        const XWindow window = xwininfo(panel->winId());
        // Override-redirect means the window manager does not manage or place the window.
        QVERIFY(window.overrideRedirect);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect capsule = panel->capsuleRect().translated(window.geometry.topLeft());
        QCOMPARE(window.geometry.size(), panel->size());
        // bottom() + 1 is the first row below the rect, so the capsule's last row sits 80 px above
        // the free area's end.
        QCOMPARE(capsule.bottom() + 1, area.bottom() + 1 - 80);
        // QRect::center rounds down for even widths, so +0.5 restores the true middle. One pixel
        // of slack is allowed.
        QVERIFY(std::abs(capsule.center().x() + 0.5 - (area.x() + area.width() / 2.0)) <= 1.0);
        // Not a managed client: no taskbar, no pager, no window list.
        const QString clients = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
        // xprop prints window ids as lowercase hex with 0x, which matches the arg(..., 16) form.
        QVERIFY(!clients.contains(QStringLiteral("0x%1").arg(panel->winId(), 0, 16)));

        // Clicks go through it.
        QVERIFY(windowUnderPointerAt(capsule.center()) != quint64(panel->winId()));

        // Let the history fill with a wave, then look at the screen.
        QTRY_VERIFY_WITH_TIMEOUT(std::count_if(panel->waveform()->history().samples().begin(),
                                               panel->waveform()->history().samples().end(),
                                               [](float v) { return v != 0.f; }) >= 24,
                                 5000);
        const QImage listening = grabScreen(QStringLiteral("hud-listening.png"), capsule);
        // 30 px in from the capsule's left and 3 px down is still inside the dark body.
        QVERIFY(isDark(listening.pixel(capsule.left() + 30, capsule.top() + 3)));
        QVERIFY(!isDark(listening.pixel(capsule.left() - 2, capsule.center().y()))); // desktop around it
        int coloured = 0;
        // The waveform's geometry is in panel coordinates. Shifting it by the capsule's screen
        // corner minus its panel corner puts it on the screen grab.
        const QRect bars = panel->waveform()->geometry().translated(capsule.topLeft() - panel->capsuleRect().topLeft());
        // A pixel counts as part of a bar when red or green is above 120, and more than 100 such
        // pixels are needed. The failure message shows the count.
        for (int x = bars.left(); x <= bars.right(); ++x)
            for (int y = bars.top(); y <= bars.bottom(); ++y)
                coloured += qRed(listening.pixel(x, y)) > 120 || qGreen(listening.pixel(x, y)) > 120;
        QVERIFY2(coloured > 100, qPrintable(QString::number(coloured)));

        // Showing the HUD left focus with zenity.
        QCOMPARE(activeWindowPid(), std::optional<qint64>(zenity.processId()));

        // The focused window moved under the HUD and raised stays below it.
        const QString zenityWindow = field(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}),
                                           QStringLiteral("window id # (0x[0-9a-fA-F]+)"));
        // Places zenity 40 px right of the capsule's left edge and 60 px above its top, so it lies
        // under the HUD, then raises and activates it.
        run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), zenityWindow, QString::number(capsule.x() + 40),
                                        QString::number(capsule.y() - 60)});
        run(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), zenityWindow});
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), zenityWindow});
        QTest::qWait(200);
        // If zenity had come above the HUD, the capsule's centre would not be dark.
        QVERIFY(isDark(grabScreen(QStringLiteral("hud-over-zenity.png"), capsule).pixel(capsule.center())));

        // Transcribing: the spinner in the same capsule, same place and size.
        rig.stopRecording();
        // The spinner appears only once the state leaves recording.
        QTRY_VERIFY(panel->spinner());
        QTest::qWait(300); // let the switch's cross-fade settle before the picture
        // The X geometry is compared with the geometry taken while listening, so the switch moved
        // and resized nothing.
        QCOMPARE(xwininfo(panel->winId()).geometry, window.geometry);
        grabScreen(QStringLiteral("hud-transcribing.png"), capsule);

        rig.finishTranscription();
        QTRY_COMPARE(rig.kind(), Kind::inserting);
        rig.finishDelivery();
        QTRY_COMPARE(rig.kind(), Kind::idle);
        // Unmapped on the server once the dictation is idle, and zenity still holds focus after.
        QTRY_VERIFY(!xwininfo(panel->winId()).viewable);
        QCOMPARE(activeWindowPid(), std::optional<qint64>(zenity.processId()));
    }

    void translucentWithACompositor()
    {
        X11OverlayWindows overlay;
        // The case needs a session with no compositor at first, so that starting xcompmgr is what
        // changes the state.
        QVERIFY(!overlay.compositorRunning());
        QProcess compositor;
        compositor.start(QStringLiteral("xcompmgr"), {}); // no shadows of its own
        QVERIFY(compositor.waitForStarted(5000));
        // Asks xcompmgr to stop, kills it after 5 s if it has not, then reaps it.
        auto stopCompositor = qScopeGuard([&] {
            compositor.terminate();
            if (!compositor.waitForFinished(5000))
                compositor.kill();
            compositor.waitForFinished();
        });
        // Waits until the overlay helper sees the compositor, before the HUD is made.
        QTRY_VERIFY(overlay.compositorRunning());
        paintDesktop(0x5a7a94);
        auto blackDesktop = qScopeGuard([] { paintDesktop(0x000000); });

        HudRig rig;
        // A fixed level of 0.6 keeps the bars steady for the picture.
        rig.recorder.value = 0.6f;
        RecordingHUDController controller(rig.coordinator, &overlay);
        rig.record();
        QTRY_VERIFY(controller.panel() && controller.panel()->isVisible());
        RecordingHUD *panel = controller.panel();
        // With a compositor the panel is translucent and no mask cuts its shape.
        QVERIFY(panel->isTranslucent());
        QVERIFY(panel->mask().isEmpty());
        QTRY_COMPARE(panel->windowOpacity(), 1.0);
        QTRY_VERIFY(xwininfo(panel->winId()).viewable);
        QTest::qWait(300); // the compositor draws on its own time

        const QRect capsule = panel->capsuleRect().translated(xwininfo(panel->winId()).geometry.topLeft());
        const QImage screen = grabScreen(QStringLiteral("hud-listening-composited.png"), capsule);
        // A pixel 60 px left of the capsule is the desktop to compare against.
        const QRgb desktop = screen.pixel(capsule.left() - 60, capsule.center().y());
        // The window's clear margins show the desktop; the capsule's own shadow darkens it
        // below the capsule; the capsule itself is opaque dark grey, rounded at the ends.
        QCOMPARE(screen.pixel(capsule.left() - 10, capsule.top() - 8), desktop);
        // Five pixels below the capsule must be at least 10 grey levels darker than the desktop.
        const QRgb shadow = screen.pixel(capsule.center().x(), capsule.bottom() + 5);
        QVERIFY2(qGray(shadow) < qGray(desktop) - 10, qPrintable(QStringLiteral("%1 vs %2").arg(qGray(shadow)).arg(qGray(desktop))));
        QVERIFY(isDark(screen.pixel(capsule.left() + 30, capsule.top() + 3)));
        // The corner pixel at (1, 1) lies outside the rounded end, so it must not be dark.
        QVERIFY(!isDark(screen.pixel(capsule.left() + 1, capsule.top() + 1)));

        rig.coordinator.cancel();
        QTRY_VERIFY(!xwininfo(panel->winId()).viewable);
    }

    void staysAboveWindowsMappedOrRaisedAfterIt()
    {
        X11OverlayWindows overlay;
        // XStack reads and changes the server's stacking order on its own connection.
        XStack stack;
        HudRig rig;
        RecordingHUDController controller(rig.coordinator, &overlay);
        rig.record();
        QTRY_VERIFY(controller.panel() && controller.panel()->isVisible());
        RecordingHUD *panel = controller.panel();
        const xcb_window_t hud = xcb_window_t(panel->winId());
        QTRY_VERIFY(xwininfo(hud).viewable);
        QTRY_COMPARE(panel->windowOpacity(), 1.0);
        QTRY_COMPARE(stack.top(), hud);

        // A window mapped over it afterwards (as a menu or a notification would be) ...
        const QRect area = xwininfo(hud).geometry;
        // A plain window 20 px larger on every side than the HUD, mapped after it.
        const xcb_window_t other = stack.mapWindowOver(area.adjusted(-20, -20, 20, 20));
        QTRY_COMPARE(stack.top(), hud);
        // ... and raised again.
        stack.raise(other);
        QTRY_COMPARE(stack.top(), hud);
        // On screen too, once the uncovered HUD has drawn itself again.
        const QPoint middle = panel->capsuleRect().translated(area.topLeft()).center();
        // The middle of the capsule is dark again only once the HUD is on top and has repainted.
        QTRY_VERIFY(isDark(QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixel(middle)));

        // Once the HUD is put away, other windows stack as they like.
        rig.coordinator.cancel();
        QTRY_VERIFY(!xwininfo(hud).viewable);
        // A restack count taken after the HUD is hidden, to prove later raises cause none.
        const int restacks = overlay.restackCount();
        stack.raise(other);
        QTRY_COMPARE(stack.top(), other);
        // A short wait lets any late restack show before the check.
        QTest::qWait(100);
        QCOMPARE(stack.top(), other);
        QCOMPARE(overlay.restackCount(), restacks);
        // Removes the extra window so later cases start without it.
        xcb_destroy_window(stack.connection, other);
        xcb_flush(stack.connection);
    }

    void reduceMotionComesFromTheDesktopPortal_data()
    {
        QTest::addColumn<QVariant>("animations");
        QTest::addColumn<bool>("wrapTwice");
        QTest::addColumn<bool>("reduceMotion");
        // An older portal nests the value twice, and a string value means motion is allowed.
        QTest::newRow("animations off") << QVariant(false) << false << true;
        QTest::newRow("animations off, older portal") << QVariant(false) << true << true;
        QTest::newRow("animations on") << QVariant(true) << false << false;
        QTest::newRow("not a boolean") << QVariant(QStringLiteral("no")) << false << false;
    }
    void reduceMotionComesFromTheDesktopPortal()
    {
        QFETCH(QVariant, animations);
        QFETCH(bool, wrapTwice);
        QFETCH(bool, reduceMotion);

        // A named connection of its own, closed by the guard, so the service name is let go after
        // each row.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal")); });
        FakePortalSettings portal;
        portal.value = animations;
        portal.wrapTwice = wrapTwice;
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        // Registered before DesktopMotionPreference is made, so its first read finds this object.
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

        DesktopMotionPreference preference;
        QSignalSpy changes(&preference, &DesktopMotionPreference::reduceMotionChanged);
        // When true is expected, waits for the read to arrive. Otherwise there is no change to
        // wait on, so a fixed 200 ms must pass.
        if (reduceMotion)
            QTRY_COMPARE(preference.reduceMotion(), true);
        else
            QTest::qWait(200);
        QCOMPARE(preference.reduceMotion(), reduceMotion);

        // The desktop's switch is turned while Parlo runs.
        Q_EMIT portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                                     QDBusVariant(reduceMotion));
        QTRY_COMPARE(preference.reduceMotion(), !reduceMotion);
        // Another group's key of the same name means nothing here.
        Q_EMIT portal.SettingChanged(QStringLiteral("org.gnome.desktop.wm.preferences"),
                                     QStringLiteral("enable-animations"), QDBusVariant(!reduceMotion));
        // The other group's signal must change nothing, so only this one sets the value back.
        Q_EMIT portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                                     QDBusVariant(!reduceMotion));
        QTRY_COMPARE(preference.reduceMotion(), reduceMotion);
        // Rows expecting true count the first read, false to true, plus the two flips, which makes
        // 3. Other rows count only the two flips.
        QCOMPARE(changes.count(), reduceMotion ? 3 : 2);
    }

    void withoutAPortalMotionIsAllowed()
    {
        QElapsedTimer clock;
        clock.start();
        DesktopMotionPreference preference;
        // The constructor returns within 100 ms even though no portal answers.
        QVERIFY(clock.elapsed() < 100); // never waits for the bus
        // After 200 ms with no answer the preference still allows motion.
        QTest::qWait(200);
        QVERIFY(!preference.reduceMotion());
    }

private:
    // The whole screen, saved beside the test, and a close-up of the HUD.
    QImage grabScreen(const QString &name, const QRect &capsule)
    {
        // Window 0 is the whole screen.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        screen.save(m_shots.filePath(name));
        // A 30 px margin around the capsule, scaled three times, so the close-up is 3 × (capsule
        // size + 60).
        screen.copy(capsule.adjusted(-30, -30, 30, 30)).scaled(capsule.size().grownBy({30, 30, 30, 30}) * 3)
            .save(m_shots.filePath(QStringLiteral("closeup-") + name));
        return screen;
    }

    // The test binary's own folder, set in initTestCase.
    QDir m_shots;
};

// QTEST_MAIN creates the application object on the platform the run was given, which initTestCase
// checks is xcb.
QTEST_MAIN(TestRecordingHUDDesktop)
#include "TestRecordingHUDDesktop.moc"
