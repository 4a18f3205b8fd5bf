// Permission states: how the platform's answers map, when observers hear of them, the
// monitor's loop and the two requests.
#include "FakeAccessibilityTrust.h"
#include "FakeMicrophoneAuthorization.h"
#include "FakePrivacySettings.h"
#include "system/PermissionService.h"

#include <QSignalSpy>
#include <QTest>

using Status = MicrophoneAuthorization::Status;

// Both enums need to be known to Qt's meta-type system so they can be test data columns and be
// read back from QSignalSpy's QVariant arguments.
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(PermissionState)

class TestPermissionService : public QObject
{
    Q_OBJECT

    FakeMicrophoneAuthorization microphone;
    // These members are shared by every test in the class and are reset in init.
    FakeAccessibilityTrust trust;
    FakePrivacySettings privacy;

private Q_SLOTS:
    void init()
    {
        // init runs before each test function and each data row, so every test starts from
        // default-constructed objects. Judging by the tests, that default includes trust.trusted
        // being true, since setting it to false later causes a change.
        microphone = {};
        trust = {};
        privacy = {};
    }

    void mapsStates_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<PermissionState>("microphoneState");
        QTest::addColumn<PermissionState>("accessibilityState");

        QTest::newRow("authorized, trusted") << Status::authorized << true << PermissionState::granted << PermissionState::granted;
        // Only the microphone passes notDetermined through. Accessibility is a yes-or-no trust, so
        // untrusted maps to denied.
        QTest::newRow("not determined, untrusted") << Status::notDetermined << false << PermissionState::notDetermined << PermissionState::denied;
        QTest::newRow("denied") << Status::denied << true << PermissionState::denied << PermissionState::granted;
        // restricted maps to denied, the same as denied.
        QTest::newRow("restricted by policy") << Status::restricted << false << PermissionState::denied << PermissionState::denied;
    }

    void mapsStates()
    {
        QFETCH(Status, status);
        QFETCH(bool, trusted);
        QFETCH(PermissionState, microphoneState);
        QFETCH(PermissionState, accessibilityState);

        microphone.current = status;
        trust.trusted = trusted;
        PermissionService service(microphone, trust, privacy);
        // Read at construction: accessibility is never left undetermined.
        QCOMPARE(service.microphone(), microphoneState);
        QCOMPARE(service.accessibility(), accessibilityState);
    }

    void notifiesOnlyOnChange()
    {
        PermissionService service(microphone, trust, privacy);
        QSignalSpy microphoneSpy(&service, &PermissionService::microphoneChanged);
        QSignalSpy accessibilitySpy(&service, &PermissionService::accessibilityChanged);

        // Refreshing when the platform answers are unchanged emits nothing.
        service.refresh();
        QCOMPARE(microphoneSpy.size(), 0);
        QCOMPARE(accessibilitySpy.size(), 0);

        trust.trusted = false;
        service.refresh();
        // The second refresh sees the same state, so there is exactly one signal, and it carries
        // the new state.
        service.refresh();
        QCOMPARE(microphoneSpy.size(), 0);
        QCOMPARE(accessibilitySpy.size(), 1);
        QCOMPARE(accessibilitySpy.at(0).at(0).value<PermissionState>(), PermissionState::denied);
    }

    void monitorRefreshesEverySecondUntilCancelled()
    {
        PermissionService service(microphone, trust, privacy);
        QSignalSpy spy(&service, &PermissionService::accessibilityChanged);
        const int before = microphone.statusQueries;
        // monitor() runs until its returned QFuture is cancelled. Each refresh asks the microphone
        // status once, which is what statusQueries counts.
        QFuture<void> job = service.monitor();
        QCOMPARE(microphone.statusQueries, before + 1); // the first refresh is at once

        trust.trusted = false; // revoked in the desktop's settings
        // The 2500 ms timeout allows for one one-second tick plus some slack. The count then shows
        // exactly one more refresh.
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 2500);
        QCOMPARE(microphone.statusQueries, before + 2);

        job.cancel();
        QTRY_VERIFY(job.isFinished());
        const int atCancel = microphone.statusQueries;
        // 1300 ms is more than one tick.
        QTest::qWait(1300); // past the next tick: a cancelled monitor refreshes no more
        QCOMPARE(microphone.statusQueries, atCancel);
    }

    void cancelDuringTheSleepEndsWithoutRefresh()
    {
        PermissionService service(microphone, trust, privacy);
        const int before = microphone.statusQueries;
        QFuture<void> job = service.monitor();
        QTest::qWait(100); // inside the one-second sleep
        job.cancel();
        // Cancelling cuts the sleep short instead of waiting it out.
        QTRY_VERIFY_WITH_TIMEOUT(job.isFinished(), 500); // well before the sleep would end
        QTest::qWait(1100);
        // Only the first refresh, made at once when monitor() was called, has happened.
        QCOMPARE(microphone.statusQueries, before + 1);
    }

    void requestMicrophoneRefreshesAfterTheAnswer()
    {
        microphone.current = Status::notDetermined;
        PermissionService service(microphone, trust, privacy);
        QSignalSpy spy(&service, &PermissionService::microphoneChanged);
        // The future stays pending until the microphone answers.
        QFuture<void> done = service.requestMicrophone();
        QCOMPARE(microphone.requests, 1);
        QVERIFY(!done.isFinished());

        // The status moves from notDetermined to denied, so one change signal is expected.
        microphone.answer(false, Status::denied); // the answer is ignored, the state is read
        QTRY_VERIFY(done.isFinished());
        QCOMPARE(spy.size(), 1);
        QCOMPARE(service.microphone(), PermissionState::denied);
    }

    void requestAccessibilityRefreshesAtOnce()
    {
        trust.trusted = false;
        trust.grantOnRequest = true;
        PermissionService service(microphone, trust, privacy);
        QCOMPARE(service.accessibility(), PermissionState::denied);
        // requestAccessibility refreshes at once, so the flip caused by grantOnRequest shows up
        // right away.
        service.requestAccessibility();
        QCOMPARE(trust.requests, 1);
        QCOMPARE(service.accessibility(), PermissionState::granted);
    }

    void opensPrivacyPanes()
    {
        PermissionService service(microphone, trust, privacy);
        service.openPrivacyPane(QStringLiteral("Privacy_Microphone"));
        service.openPrivacyPane(QStringLiteral("Privacy_Accessibility"));
        // Each anchor is passed on unchanged and in the order it was called.
        QCOMPARE(privacy.opened, (QStringList{QStringLiteral("Privacy_Microphone"), QStringLiteral("Privacy_Accessibility")}));
    }
};

QTEST_GUILESS_MAIN(TestPermissionService)
#include "TestPermissionService.moc"
