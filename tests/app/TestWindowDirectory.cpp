#include "core/AppSettings.h"
#include "app/DockPolicy.h"
#include "core/MemoryStore.h"
#include "app/WindowDirectory.h"

#include <QSignalSpy>
#include <QTest>

class TestWindowDirectory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowsOpenOnceAndUnknownOnesNever()
    {
        WindowDirectory windows;
        int made = 0;
        windows.registerWindow(QStringLiteral("settings"), [&made] {
            ++made;
            return new QWidget;
        });
        QWidget *first = windows.open(QStringLiteral("settings"));
        QVERIFY(first && first->isVisible());
        first->hide();
        QCOMPARE(windows.open(QStringLiteral("settings")), first);
        QCOMPARE(made, 1);
        QCOMPARE(windows.open(QStringLiteral("onboarding")), nullptr);
        delete first; // a closed and destroyed window is made anew
        QVERIFY(windows.open(QStringLiteral("settings")));
        QCOMPARE(made, 2);
        delete windows.find(QStringLiteral("settings"));
    }

    void bringToFrontKeepsTheWindowOnTopUntilTheLastAttempt()
    {
        WindowDirectory windows;
        windows.registerWindow(QStringLiteral("settings"), [] { return new QWidget; });
        QWidget *window = windows.open(QStringLiteral("settings"));
        windows.bringToFront(QStringLiteral("settings"));
        QTRY_VERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        // The six waits add up to 1.83 s; afterwards the window is an ordinary one again.
        QTest::qWait(1000);
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QTRY_VERIFY_WITH_TIMEOUT(!(window->windowFlags() & Qt::WindowStaysOnTopHint), 3000);
        QVERIFY(window->isVisible());
        delete window;
    }

    void dockPolicyFollowsVisibleWindowsAndThePreference()
    {
        WindowDirectory windows;
        windows.registerWindow(QStringLiteral("settings"), [] { return new QWidget; });
        MemoryStore store;
        AppSettings settings(store);
        DockPolicy policy(windows);
        policy.install(settings);
        QCOMPARE(policy.policy(), DockPolicy::ActivationPolicy::accessory);
        QWidget *window = windows.open(QStringLiteral("settings"));
        policy.refresh();
        QCOMPARE(policy.policy(), DockPolicy::ActivationPolicy::regular);
        policy.refresh(window); // the window is closing
        QCOMPARE(policy.policy(), DockPolicy::ActivationPolicy::accessory);
        settings.setAlwaysShowInDock(true);
        policy.refresh(window);
        QCOMPARE(policy.policy(), DockPolicy::ActivationPolicy::regular);
        delete window;
    }
};

QTEST_MAIN(TestWindowDirectory)
#include "TestWindowDirectory.moc"
