// Desktop notifications against a stand-in notification server on a private bus of a real
// dbus-daemon: text from outside Parlo in a body is shown as the text it is, by servers that
// render markup and by those that don't.
#include "PrivateSessionBus.h"
#include "platform/freedesktop/FreedesktopNotifications.h"

#include <QDBusConnection>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

class StandInServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities;
    QStringList summaries, bodies;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        summaries << summary;
        bodies << body;
        return uint(summaries.size());
    }
};

} // namespace

class TestFreedesktopNotifications : public QObject
{
    Q_OBJECT

    PrivateSessionBus m_bus;

private Q_SLOTS:
    void initTestCase()
    {
        // A bus that starts nothing on demand: the system's own notification daemon stays out.
        QVERIFY(m_bus.start());
    }

    void outsideTextIsShownAsText_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sent");
        const QString outside = QStringLiteral("Server said <b>bye</b> & <img src=\"file:///etc/hostname\"> <a href=\"x\">go</a>");
        QTest::newRow("server renders markup")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("body-hyperlinks")}
            << outside
            << QStringLiteral("Server said &lt;b&gt;bye&lt;/b&gt; &amp; &lt;img src=&quot;file:///etc/hostname&quot;&gt; "
                              "&lt;a href=&quot;x&quot;&gt;go&lt;/a&gt;");
        QTest::newRow("server shows plain text") << QStringList{QStringLiteral("body")} << outside << outside;
    }
    void outsideTextIsShownAsText()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, sent);
        const QString serverName = QStringLiteral("server-") + QTest::currentDataTag();
        const QString parloName = QStringLiteral("parlo-") + QTest::currentDataTag();
        QDBusConnection serverBus = QDBusConnection::connectToBus(m_bus.address(), serverName);
        QDBusConnection parloBus = QDBusConnection::connectToBus(m_bus.address(), parloName);
        // Each row leaves the bus, so the next row's server can take the name.
        const auto leave = qScopeGuard([&] {
            QDBusConnection::disconnectFromBus(serverName);
            QDBusConnection::disconnectFromBus(parloName);
        });
        QVERIFY(serverBus.isConnected() && parloBus.isConnected());
        StandInServer server;
        server.capabilities = capabilities;
        QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService(kService));
        {
            FreedesktopNotifications notifications(parloBus);
            // Two at once, before the capabilities are known; and one after.
            notifications.notify(QStringLiteral("Parlo"), body);
            notifications.notify(QStringLiteral("Parlo"), body);
            QTRY_COMPARE(server.bodies.size(), 2);
            notifications.notify(QStringLiteral("Parlo"), body);
            QTRY_COMPARE(server.bodies.size(), 3);
        }
        QCOMPARE(server.bodies, QStringList(3, sent));
        QCOMPARE(server.summaries, QStringList(3, QStringLiteral("Parlo")));
    }
};

QTEST_GUILESS_MAIN(TestFreedesktopNotifications)
#include "TestFreedesktopNotifications.moc"
