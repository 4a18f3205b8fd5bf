#include "HudTestRig.h"
#include "ui/hud/HudDrawing.h"
#include "ui/hud/RecordingHUD.h"
#include "ui/hud/RecordingHUDController.h"
#include "ui/hud/Spinner.h"
#include "ui/hud/Waveform.h"

#include <QApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTest>

using Kind = DictationState::Kind;

class TestRecordingHUDController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { quietOffscreenWarnings(); }

    void followsTheDictation_data()
    {
        QTest::addColumn<bool>("endsInError");
        QTest::newRow("ends idle") << false;
        QTest::newRow("ends in error") << true;
    }
    void followsTheDictation()
    {
        QFETCH(bool, endsInError);
        HudRig rig;
        RecordingHUDController controller(rig.coordinator);
        QVERIFY(!controller.panel()); // made on first show only

        rig.record();
        controller.update(); // what the scheduled job will do, done now to see the fade begin
        RecordingHUD *panel = controller.panel();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->windowOpacity(), 0.0); // fades in from clear
        const QSize size = panel->size();
        QVERIFY(panel->isListening());
        QTRY_COMPARE(panel->windowOpacity(), 1.0);

        const Qt::WindowFlags flags = panel->windowFlags();
        for (Qt::WindowType flag : {Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput,
                                    Qt::WindowStaysOnTopHint, Qt::FramelessWindowHint, Qt::X11BypassWindowManagerHint})
            QVERIFY(flags.testFlag(flag));
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));

        rig.stopRecording();
        QTRY_VERIFY(!panel->isListening());
        rig.finishTranscription(endsInError ? QString() : QStringLiteral("hello"));
        if (endsInError) {
            QTRY_COMPARE(rig.kind(), Kind::error);
        } else {
            QTRY_COMPARE(rig.kind(), Kind::inserting);
            QTest::qWait(50);
            QVERIFY(panel->isVisible());
            QCOMPARE(panel->windowOpacity(), 1.0);
            rig.finishDelivery();
            QTRY_COMPARE(rig.kind(), Kind::idle);
        }
        // The same window all along, the same size, then faded out and put away.
        QCOMPARE(controller.panel(), panel);
        QCOMPARE(panel->size(), size);
        controller.update();
        QVERIFY(panel->isVisible());
        QTRY_VERIFY(!panel->isVisible());
        QCOMPARE(panel->windowOpacity(), 0.0);
        QVERIFY(!panel->spinner()->isTicking());

        // The next dictation shows the same window again.
        rig.coordinator.dismissError();
        rig.record();
        QTRY_VERIFY(panel->isVisible());
        QCOMPARE(controller.panel(), panel);
        QTRY_COMPARE(panel->windowOpacity(), 1.0);
    }

    void aRecordingThatStartsDuringTheFadeOutKeepsTheWindow()
    {
        HudRig rig;
        RecordingHUDController controller(rig.coordinator);
        rig.record();
        QTRY_VERIFY(controller.panel() && controller.panel()->isVisible());
        RecordingHUD *panel = controller.panel();
        QTRY_COMPARE(panel->windowOpacity(), 1.0);

        // Halfway through the fade-out a new dictation starts.
        rig.coordinator.cancel();
        controller.update();
        QTest::qWait(Hud::kFadeMs / 2);
        rig.record();
        QCOMPARE(rig.kind(), Kind::recording);

        // Well past the end of the fade-out, the window is still up and back to full.
        QTRY_COMPARE(panel->windowOpacity(), 1.0);
        QTest::qWait(2 * Hud::kFadeMs);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->windowOpacity(), 1.0);
        QVERIFY(panel->isListening());

        // The fade-out ends after the new dictation began but before the controller's job
        // for it ran: the end of the fade sees `recording` and leaves the window up.
        rig.coordinator.cancel();
        controller.update();
        rig.record();
        auto *fade = panel->findChild<QPropertyAnimation *>();
        QVERIFY(fade && fade->state() == QAbstractAnimation::Running);
        fade->setCurrentTime(fade->duration()); // finishes now
        QVERIFY(panel->isVisible());
        QTRY_COMPARE(panel->windowOpacity(), 1.0);
        QVERIFY(panel->isVisible());

        // The same end in a resting state puts the window away.
        rig.coordinator.cancel();
        controller.update();
        fade->setCurrentTime(fade->duration());
        QVERIFY(!panel->isVisible());
    }

    void destroyedMidFade()
    {
        HudRig rig;
        auto controller = std::make_unique<RecordingHUDController>(rig.coordinator);
        rig.record();
        controller->update();
        QPointer<RecordingHUD> panel = controller->panel();
        rig.coordinator.cancel();
        controller->update();
        controller.reset();
        QVERIFY(!panel); // the window goes with its controller
        rig.record();    // and nothing follows the coordinator any more
        QTest::qWait(Hud::kFadeMs + 50);
    }

    void sitsAtTheBottomCentreOfThePrimaryScreen()
    {
        HudRig rig;
        RecordingHUDController controller(rig.coordinator);
        rig.record();
        QTRY_VERIFY(controller.panel() && controller.panel()->isVisible());
        RecordingHUD *panel = controller.panel();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect capsule = panel->capsuleRect().translated(panel->pos());
        QCOMPARE(capsule.y() + capsule.height(), area.y() + area.height() - 80);
        QVERIFY(std::abs((capsule.x() + capsule.width() / 2.0) - (area.x() + area.width() / 2.0)) <= 0.5);

        // Away from the origin and on a smaller area, the same rule.
        const QRect elsewhere(1920, 40, 1024, 700);
        const QRect placed = panel->capsuleRect().translated(RecordingHUDController::placement(elsewhere, *panel));
        QCOMPARE(placed.bottom() + 1, 40 + 700 - 80);
        QVERIFY(std::abs(placed.center().x() + 0.5 - (1920 + 512)) <= 0.5);
    }

    void screenOfTheFocusedWindow_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<int>("screen");
        // Two monitors side by side, the right one at twice the scale (its area in device pixels).
        QTest::newRow("on the left") << QRect(100, 100, 400, 300) << 0;
        QTest::newRow("on the right") << QRect(2000, 100, 400, 300) << 1;
        QTest::newRow("straddling, mostly right") << QRect(1800, 100, 400, 300) << 1;
        QTest::newRow("straddling, mostly left") << QRect(1500, 100, 400, 300) << 0;
        QTest::newRow("off every screen") << QRect(9000, 9000, 10, 10) << -1;
        QTest::newRow("empty") << QRect() << -1;
    }
    void screenOfTheFocusedWindow()
    {
        QFETCH(QRect, window);
        QFETCH(int, screen);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 3840, 2160)};
        QCOMPARE(RecordingHUDController::screenIndexFor(window, screens), screen);
    }

    void reduceMotionIsReadWhenShown()
    {
        HudRig rig;
        bool reduce = true;
        RecordingHUDController controller(rig.coordinator, nullptr, [&] { return reduce; });
        rig.record();
        QTRY_VERIFY(controller.panel() && controller.panel()->isVisible());
        RecordingHUD *panel = controller.panel();
        QVERIFY(panel->reduceMotion());
        QVERIFY(!panel->waveform()->isTicking());
        QVERIFY(panel->waveform()->barColour() == Hud::coral());

        rig.coordinator.cancel();
        QTRY_VERIFY(!panel->isVisible());
        reduce = false;
        rig.record();
        QTRY_VERIFY(panel->isVisible());
        QVERIFY(!panel->reduceMotion());
        QVERIFY(panel->waveform()->isTicking());
    }
};

QTEST_MAIN(TestRecordingHUDController)
#include "TestRecordingHUDController.moc"
