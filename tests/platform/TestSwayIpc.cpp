// sway's IPC as Parlo uses it, against a stand-in sway on a real socket: nothing Parlo asks
// of sway waits for the answer, a sway that stops answering costs a bounded time, a binding
// sway refuses reaches the hotkey service, and the window in front follows sway's events.
// (The real sway 1.7 accepts every key name Parlo can make, so only a stand-in refuses one.)
#include "core/KeyShortcut.h"
#include "platform/wayland/SwayFocusedWindow.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwayShortcuts.h"
#include "shortcuts/HotkeyService.h"

#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// Speaks sway's framing: requests are recorded, answered (or not) as told, and events can be
// sent to the connection that subscribed.
class StandInSway : public QObject
{
    Q_OBJECT

public:
    bool answers = true;
    // Which commands succeed.
    std::function<bool(const QString &)> succeeds = [](const QString &) { return true; };
    QJsonObject tree;
    // The text get_config answers with.
    QString config;
    int configsAsked = 0;
    QStringList commands;
    QLocalSocket *subscriber = nullptr;

    explicit StandInSway(const QString &path)
    {
        m_server.listen(path);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *client = m_server.nextPendingConnection())
                connect(client, &QLocalSocket::readyRead, this, [this, client] { read(client); });
        });
    }

    void sendEvent(quint32 type, const QJsonObject &body) { write(subscriber, type, QJsonDocument(body).toJson()); }

private:
    static void write(QLocalSocket *to, quint32 type, const QByteArray &body)
    {
        QByteArray bytes("i3-ipc");
        const quint32 header[2] = {quint32(body.size()), type};
        bytes.append(reinterpret_cast<const char *>(header), sizeof header);
        to->write(bytes + body);
        to->flush();
    }

    void read(QLocalSocket *client)
    {
        QByteArray &buffer = m_buffers[client];
        buffer += client->readAll();
        while (buffer.size() >= 14) {
            quint32 size = 0, type = 0;
            std::memcpy(&size, buffer.constData() + 6, 4);
            std::memcpy(&type, buffer.constData() + 10, 4);
            if (buffer.size() < qsizetype(14 + size))
                return;
            const QByteArray payload = buffer.mid(14, size);
            buffer.remove(0, 14 + size);
            if (type == 2) { // subscribe
                subscriber = client;
                write(client, type, R"({"success":true})");
            } else if (type == 0) {
                commands << QString::fromUtf8(payload);
                if (answers)
                    write(client, type, succeeds(commands.last()) ? R"([{"success":true}])" : R"([{"success":false}])");
            } else if (type == 4 && answers) {
                write(client, type, QJsonDocument(tree).toJson());
            } else if (type == 9) {
                ++configsAsked;
                if (answers)
                    write(client, type, QJsonDocument(QJsonObject{{"config", config}}).toJson());
            }
        }
    }

    QLocalServer m_server;
    QHash<QLocalSocket *, QByteArray> m_buffers;
};

QJsonObject window(int id, int pid, const char *appID, bool focused = false)
{
    return {{"id", id}, {"pid", pid}, {"app_id", appID}, {"focused", focused}};
}

QJsonObject treeWith(const QJsonObject &focusedWindow)
{
    const QJsonObject workspace{{"id", 2}, {"type", "workspace"}, {"nodes", QJsonArray{focusedWindow}}};
    return {{"id", 1}, {"type", "root"}, {"nodes", QJsonArray{workspace}}};
}

} // namespace

class TestSwayIpc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(QStringLiteral("sway-ipc.sock"));
        m_sway = std::make_unique<StandInSway>(m_path);
    }

    void theWindowInFrontFollowsSwaysEvents()
    {
        m_sway->tree = treeWith(window(10, 100, "org.gnome.Zenity", true));
        SwayIpc ipc(m_path.toUtf8());
        SwayFocusedWindow front(ipc);
        // Asking never waits: nothing is known until sway's tree arrives.
        QCOMPARE(front.frontmostProcessID(), std::nullopt);
        QTRY_COMPARE(front.frontmostProcessID(), std::optional<qint32>(100));
        QCOMPARE(front.focusedWindow()->appID, QStringLiteral("org.gnome.Zenity"));

        QTRY_VERIFY(m_sway->subscriber);
        m_sway->sendEvent(0x80000003, {{"change", "focus"}, {"container", window(11, 200, "foot")}});
        QTRY_COMPARE(front.frontmostProcessID(), std::optional<qint32>(200));
        // The last window closes: the workspace is left with none in front.
        m_sway->tree = treeWith(window(12, 0, ""));
        m_sway->sendEvent(0x80000003, {{"change", "close"}, {"container", window(11, 200, "foot")}});
        QTRY_COMPARE(front.frontmostProcessID(), std::nullopt);
    }

    void aSwayThatStopsAnsweringIsNotWaitedOn()
    {
        m_sway->answers = false;
        SwayIpc ipc(m_path.toUtf8());
        SwayShortcuts shortcuts(ipc);
        std::optional<bool> done;
        ipc.runCommand(QStringLiteral("nop"), [&done](bool success) { done = success; });
        // Registering is accepted at once; sway's answer would come later.
        const auto ref = shortcuts.registerHotKey(49, KeyShortcut::controlBit | KeyShortcut::optionBit);
        QVERIFY(ref);
        QVERIFY(!done);
        QTRY_VERIFY(m_sway->commands.size() >= 1 && m_sway->configsAsked >= 1);
        // No answer within the bound: the request fails, and sway counts as gone.
        QTRY_COMPARE(done, std::optional<bool>(false));
        QVERIFY(!ipc.isConnected());
        QCOMPARE(shortcuts.registerHotKey(49, KeyShortcut::controlBit), std::nullopt);
    }

    void theBindingsOfAShortcutLeaveWithIt()
    {
        {
            SwayIpc ipc(m_path.toUtf8());
            SwayShortcuts shortcuts(ipc);
            const auto first = shortcuts.registerHotKey(49, KeyShortcut::controlBit | KeyShortcut::optionBit);
            QVERIFY(first);
            QTRY_COMPARE(m_sway->commands.size(), 2);
            // Registered again (the same keys): the old binding's removal must not take the new one.
            QVERIFY(shortcuts.registerHotKey(49, KeyShortcut::controlBit | KeyShortcut::optionBit));
            QTRY_COMPARE(m_sway->commands.size(), 4);
            shortcuts.unregisterHotKey(*first);
            ipc.runCommand(QStringLiteral("nop"));
            QTRY_COMPARE(m_sway->commands.size(), 5);
            // Parlo quits with the binding still in place: its removal is sent and answered.
        }
        QTRY_COMPARE(m_sway->commands.filter(QStringLiteral("unbindsym")),
                 (QStringList{QStringLiteral("unbindsym Ctrl+Mod1+space"), QStringLiteral("unbindsym --release Ctrl+Mod1+space")}));
    }

    // sway answers each pair of bindings; the hotkey service keeps the shortcut in force until
    // sway bound the new one, and takes sway's refusal as its message.
    void swaysAnswersReachTheHotkeyService()
    {
        // The press binding of Ctrl+K is refused, its release twin accepted.
        m_sway->succeeds = [](const QString &command) { return !command.startsWith(QLatin1String("bindsym --no-repeat Ctrl+k")); };
        SwayIpc ipc(m_path.toUtf8());
        SwayShortcuts shortcuts(ipc);
        HotkeyService service(shortcuts, shortcuts);
        QSignalSpy answered(&service, &HotkeyService::answered);
        const KeyShortcut ctrlAltSpace{49, KeyShortcut::controlBit | KeyShortcut::optionBit};
        QVERIFY(!service.registerCombination(ctrlAltSpace));
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered[0][1].toBool(), true);
        QVERIFY(service.hotKeyRef());

        const KeyShortcut ctrlK{40, KeyShortcut::controlBit};
        QVERIFY(!service.registerCombination(ctrlK));
        QTRY_COMPARE(answered.size(), 2);
        QCOMPARE(answered[1][0].value<KeyShortcut>(), ctrlK);
        QCOMPARE(answered[1][1].toBool(), false);
        QCOMPARE(service.registrationError(),
                 QStringLiteral("Ctrl+K is unavailable — another app or the system is using it. Choose a different shortcut."));
        // Ctrl+K's accepted half is taken back; Ctrl+Alt+Space stays bound.
        QTRY_VERIFY(m_sway->commands.contains(QStringLiteral("unbindsym --release Ctrl+k")));
        QVERIFY(m_sway->commands.filter(QStringLiteral("unbindsym")).filter(QStringLiteral("space")).isEmpty());

        // One sway binds: the message goes, and so does the old binding.
        const KeyShortcut ctrlSpace{49, KeyShortcut::controlBit};
        QVERIFY(!service.registerCombination(ctrlSpace));
        QTRY_COMPARE(answered.size(), 3);
        QCOMPARE(answered[2][1].toBool(), true);
        QVERIFY(!service.registrationError());
        QTRY_VERIFY(m_sway->commands.contains(QStringLiteral("unbindsym --release Ctrl+Mod1+space")));
    }

    // Keys the user's configuration binds are refused with the usual message, and neither
    // bound over nor unbound, also when the shortcut is given up before sway answered.
    void aKeyTheUsersConfigurationBindsIsLeftToIt()
    {
        m_sway->config = QStringLiteral("set $mod Mod4\nbindsym Ctrl+$mod+k exec foot\n");
        {
            SwayIpc ipc(m_path.toUtf8());
            SwayShortcuts shortcuts(ipc);
            HotkeyService service(shortcuts, shortcuts);
            QSignalSpy answered(&service, &HotkeyService::answered);
            const KeyShortcut ctrlSuperK{40, KeyShortcut::controlBit | KeyShortcut::commandBit};
            QVERIFY(!service.registerCombination(ctrlSuperK));
            QTRY_COMPARE(answered.size(), 1);
            QCOMPARE(answered[0][1].toBool(), false);
            QCOMPARE(service.registrationError(),
                     QStringLiteral("Ctrl+Super+K is unavailable — another app or the system is using it. Choose a "
                                    "different shortcut."));
            QVERIFY(!service.hotKeyRef());
            // Given up at once: nothing was bound, so nothing is unbound.
            QVERIFY(!service.registerCombination(ctrlSuperK));
            service.registerCombination(KeyShortcut{49, KeyShortcut::controlBit});
            QTRY_COMPARE(answered.size(), 2);
            QCOMPARE(answered[1][1].toBool(), true);
        }
        QTRY_VERIFY(m_sway->commands.contains(QStringLiteral("unbindsym --release Ctrl+space")));
        QCOMPARE(m_sway->commands.filter(QStringLiteral("+k")), QStringList());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<StandInSway> m_sway;
};

QTEST_GUILESS_MAIN(TestSwayIpc)
#include "TestSwayIpc.moc"
