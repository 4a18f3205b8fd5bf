// The paste keystroke through mutter's remote-desktop service, against a stand-in service on
// a private bus of a real dbus-daemon: what a paste sends and in which order, Control+Shift+V
// for a terminal, and a service that refuses or is missing leaving the keyboard unavailable
// (so the text stays on the clipboard). Real mutter is the GNOME desktop test's.
#include "platform/wayland/MutterRemoteKeyboard.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");

// A remote-desktop session; what it is asked goes into the service's log.
class StandInSession : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.RemoteDesktop.Session")

public:
    StandInSession(QStringList &log, bool startFails) : m_log(log), m_startFails(startFails) {}

public Q_SLOTS:
    void Start()
    {
        m_log << QStringLiteral("start");
        if (m_startFails)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not for you"));
    }
    void Stop() { m_log << QStringLiteral("stop"); }
    void NotifyKeyboardKeysym(uint keysym, bool pressed)
    {
        m_log << QStringLiteral("%1 %2").arg(pressed ? "down" : "up").arg(keysym, 0, 16);
    }

private:
    QStringList &m_log;
    bool m_startFails;
};

class StandInRemoteDesktop : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.RemoteDesktop")

public:
    bool refusesSessions = false;
    bool startFails = false;
    QStringList log;

    explicit StandInRemoteDesktop(QDBusConnection bus) : m_bus(std::move(bus))
    {
        m_bus.registerObject(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(kService);
    }
    ~StandInRemoteDesktop() override { m_bus.unregisterService(kService); }

public Q_SLOTS:
    QDBusObjectPath CreateSession()
    {
        log << QStringLiteral("create");
        if (refusesSessions) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not for you"));
            return {};
        }
        const QString path = QStringLiteral("/org/gnome/Mutter/RemoteDesktop/Session/%1").arg(m_sessions.size());
        m_sessions.push_back(std::make_unique<StandInSession>(log, startFails));
        m_bus.registerObject(path, m_sessions.back().get(), QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
    std::vector<std::unique_ptr<StandInSession>> m_sessions;
};

} // namespace

class TestMutterRemoteKeyboard : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    int m_connections = 0;

    // A connection of its own for each side, as Parlo and mutter are two programs.
    struct Connection
    {
        QDBusConnection bus;
        explicit Connection(const QString &address, const QString &name) : bus(QDBusConnection::connectToBus(address, name)) {}
        ~Connection() { QDBusConnection::disconnectFromBus(bus.name()); }
    };

private Q_SLOTS:
    void initTestCase()
    {
        // A bus that starts nothing on demand.
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                         .arg(m_dir.path())
                         .toUtf8());
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(m_daemon.waitForStarted());
        QTRY_VERIFY(m_daemon.canReadLine());
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    void cleanupTestCase()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    // Mutter's service answering or not, and the application in front: whether Parlo may
    // type, and what one paste sends.
    void pastes_data()
    {
        QTest::addColumn<bool>("serviceRuns");
        QTest::addColumn<bool>("refusesSessions");
        QTest::addColumn<bool>("startFails");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QStringList>("sent"); // by the paste, after the first look

        const QStringList session{QStringLiteral("create"), QStringLiteral("start")};
        QTest::newRow("an application")
            << true << false << false << QStringLiteral("zenity")
            << session + QStringList{"down ffe3", "down 76", "up 76", "up ffe3", "stop"};
        QTest::newRow("application unknown")
            << true << false << false << QString() << session + QStringList{"down ffe3", "down 76", "up 76", "up ffe3", "stop"};
        QTest::newRow("a terminal")
            << true << false << false << QStringLiteral("org.gnome.Console")
            << session + QStringList{"down ffe3", "down ffe1", "down 76", "up 76", "up ffe1", "up ffe3", "stop"};
        QTest::newRow("sessions refused") << true << true << false << QStringLiteral("zenity") << QStringList{};
        QTest::newRow("start refused") << true << false << true << QStringLiteral("zenity") << QStringList{};
        QTest::newRow("no service") << false << false << false << QStringLiteral("zenity") << QStringList{};
    }

    void pastes()
    {
        QFETCH(bool, serviceRuns);
        QFETCH(bool, refusesSessions);
        QFETCH(bool, startFails);
        QFETCH(QString, front);
        QFETCH(QStringList, sent);

        Connection mutterBus(m_address, QStringLiteral("mutter%1").arg(++m_connections));
        Connection parloBus(m_address, QStringLiteral("parlo%1").arg(m_connections));
        std::unique_ptr<StandInRemoteDesktop> mutter;
        if (serviceRuns) {
            mutter = std::make_unique<StandInRemoteDesktop>(mutterBus.bus);
            mutter->refusesSessions = refusesSessions;
            mutter->startFails = startFails;
        }

        MutterRemoteKeyboard keyboard([front] { return front; }, parloBus.bus);
        QVERIFY(!keyboard.canPostPaste()); // until mutter has said yes
        QSignalSpy known(&keyboard, &MutterRemoteKeyboard::availabilityKnown);
        QVERIFY(known.wait());
        const bool available = serviceRuns && !refusesSessions && !startFails;
        QCOMPARE(known.first().first().toBool(), available);
        QCOMPARE(keyboard.canPostPaste(), available);
        QCOMPARE(keyboard.modifiersHeld(), false);
        if (!mutter)
            return;

        // The first look: a session started and stopped, no key.
        const QStringList looked = refusesSessions ? QStringList{QStringLiteral("create")}
                                                   : QStringList{QStringLiteral("create"), QStringLiteral("start"),
                                                                 QStringLiteral("stop")};
        QTRY_COMPARE(mutter->log, looked);
        mutter->log.clear();

        keyboard.postPaste();
        // A round trip on Parlo's connection: whatever the paste sent before it has arrived.
        QDBusMessage ping = QDBusMessage::createMethodCall(mutterBus.bus.baseService(), QStringLiteral("/"),
                                                           QStringLiteral("org.freedesktop.DBus.Peer"),
                                                           QStringLiteral("Ping"));
        QDBusPendingCall answered = parloBus.bus.asyncCall(ping);
        QTRY_VERIFY(answered.isFinished());
        if (sent.isEmpty())
            QCOMPARE(mutter->log, QStringList{});
        else
            QTRY_COMPARE(mutter->log, sent);
    }
};

QTEST_GUILESS_MAIN(TestMutterRemoteKeyboard)
#include "TestMutterRemoteKeyboard.moc"
