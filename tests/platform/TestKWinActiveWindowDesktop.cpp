// The application in front on KWin, as Parlo's KWin script reports it, in the headless KWin
// session with native Wayland GTK windows: the fallback answers until KWin first reports,
// then each window that becomes active is followed, with its class; the script leaves KWin
// with the service.
#include "../delivery/TargetApp.h"
#include "FakeFrontmostApplication.h"
#include "platform/wayland/KWinActiveWindow.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QSignalSpy>
#include <QTest>

namespace {

bool scriptLoaded()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                                       QStringLiteral("org.kde.kwin.Scripting"),
                                                       QStringLiteral("isScriptLoaded"));
    call << QStringLiteral("parlo-active-window");
    const QDBusReply<bool> reply = QDBusConnection::sessionBus().call(call);
    return reply.isValid() && reply.value();
}

} // namespace

class TestKWinActiveWindowDesktop : public QObject
{
    Q_OBJECT

private:
    static void openField(TargetApp &app, const QString &title)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        app.start(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title"), title}, environment);
        QVERIFY(app.process().waitForStarted());
    }

private Q_SLOTS:
    void followsTheActiveWindow()
    {
        FakeFrontmostApplication fallback;
        fallback.pid = 4242;
        {
            KWinActiveWindow front(fallback);
            // Nothing is waited for: until KWin has run the script, the fallback answers.
            if (!front.hasReported())
                QCOMPARE(front.frontmostProcessID(), std::optional<qint32>(4242));
            QTRY_VERIFY_WITH_TIMEOUT(front.hasReported(), 15000);

            TargetApp first, second;
            openField(first, QStringLiteral("First field"));
            QTRY_COMPARE_WITH_TIMEOUT(front.frontmostProcessID(), std::optional<qint32>(first.pid()), 15000);
            QCOMPARE(front.activeWindow()->appID, QStringLiteral("zenity"));

            // Another program on the session bus cannot say which window is in front.
            {
                QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                      QStringLiteral("another-client"));
                QVERIFY(other.isConnected());
                QDBusMessage spoof = QDBusMessage::createMethodCall(
                    QDBusConnection::sessionBus().baseService(), QStringLiteral("/ParloActiveWindow"),
                    QStringLiteral("app.parlo.KWinActiveWindow"), QStringLiteral("activeWindowChanged"));
                spoof << QStringLiteral("1") << QStringLiteral("spoofed");
                QDBusPendingCall reply = other.asyncCall(spoof);
                QTRY_VERIFY_WITH_TIMEOUT(reply.isFinished(), 15000);
                QVERIFY(reply.isError());
                QCOMPARE(reply.error().type(), QDBusError::AccessDenied);
                QDBusConnection::disconnectFromBus(QStringLiteral("another-client"));
            }
            QCOMPARE(front.frontmostProcessID(), std::optional<qint32>(first.pid()));
            QCOMPARE(front.activeWindow()->appID, QStringLiteral("zenity"));

            openField(second, QStringLiteral("Second field"));
            QTRY_COMPARE_WITH_TIMEOUT(front.frontmostProcessID(), std::optional<qint32>(second.pid()), 15000);

            // The window closes: KWin activates the one below.
            second.stop();
            QTRY_COMPARE_WITH_TIMEOUT(front.frontmostProcessID(), std::optional<qint32>(first.pid()), 15000);
            QVERIFY(scriptLoaded());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!scriptLoaded(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestKWinActiveWindowDesktop)
#include "TestKWinActiveWindowDesktop.moc"
