// Global shortcuts through the desktop portal, against a stand-in portal on a private bus of a
// real dbus-daemon: the two ways portals bind (Plasma 5.27 when the session is created, later
// portals on BindShortcuts), refusals, key down and up delivered from the session's signals
// only, sessions closed when a shortcut is given up, and the hotkey service hearing the
// portal's later answers. The real portal with KWin is the
// KWin desktop test's.
#include "PrivateSessionBus.h"
#include "core/KeyShortcut.h"
#include "platform/wayland/PortalShortcuts.h"
#include "shortcuts/HotkeyService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

struct Shortcut
{
    QString id;
    QVariantMap properties;
};

static QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

static const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(Shortcut)

namespace {

// A portal session; Close is recorded.
class StandInSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    bool closed = false;

public Q_SLOTS:
    void Close() { closed = true; }
};

// The GlobalShortcuts interface of a portal. bindsOnCreate: Plasma 5.27's way; otherwise
// shortcuts are bound by BindShortcuts. triggerFor: what the desktop makes of a preferred
// trigger ("" when it cannot have it). answers: whether requests get a Response at all.
class StandInPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")

public:
    bool bindsOnCreate = true;
    bool answers = true;
    uint responseCode = 0;
    std::function<QString(const QString &)> triggerFor = describe;
    QStringList calls;
    QList<Shortcut> bindRequested;
    std::map<QString, std::unique_ptr<StandInSession>> sessions;
    // Responses held back until released (answers == false).
    QList<QDBusMessage> heldResponses;

    explicit StandInPortal(QDBusConnection bus) : m_bus(std::move(bus))
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    // KDE's way of describing a trigger: "CTRL+ALT+space" as "Ctrl+Alt+Space".
    static QString describe(const QString &trigger)
    {
        QStringList parts = trigger.split(u'+');
        for (QString &part : parts)
            part = part == QLatin1String("LOGO") ? QStringLiteral("Meta") : part.at(0).toUpper() + part.mid(1).toLower();
        return parts.join(u'+');
    }

    // The user gave the session's shortcut other keys (none: they went to another program).
    void emitShortcutsChanged(const QString &session, const QString &id, const QString &description)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                         QStringLiteral("ShortcutsChanged"));
        const QList<Shortcut> shortcuts{{id,
                                         {{QStringLiteral("description"), QStringLiteral("Dictation")},
                                          {QStringLiteral("trigger_description"), description}}}};
        signal << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts);
        m_bus.send(signal);
    }

    void emitEvent(const QString &member, const QString &session, const QString &id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), member);
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
        m_bus.send(signal);
    }

    void releaseResponses()
    {
        for (const QDBusMessage &response : std::as_const(heldResponses))
            m_bus.send(response);
        heldResponses.clear();
    }

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap &options)
    {
        calls << QStringLiteral("CreateSession");
        const QString sender = message().service().mid(1).replace(u'.', u'_');
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
        sessions[session] = std::make_unique<StandInSession>();
        m_bus.registerObject(session, sessions[session].get(), QDBusConnection::ExportAllSlots);
        QVariantMap results{{QStringLiteral("session_handle"), session}};
        if (bindsOnCreate)
            results.insert(QStringLiteral("shortcuts"),
                           QVariant::fromValue(bound(qdbus_cast<QList<Shortcut>>(options.value(QStringLiteral("shortcuts"))))));
        return respond(options, results);
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath &session, const QList<Shortcut> &shortcuts, const QString &,
                                  const QVariantMap &options)
    {
        calls << QStringLiteral("BindShortcuts ") + session.path();
        bindRequested = shortcuts;
        return respond(options, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound(shortcuts))}});
    }

private:
    QList<Shortcut> bound(const QList<Shortcut> &asked) const
    {
        QList<Shortcut> shortcuts;
        for (const Shortcut &shortcut : asked)
            shortcuts.append({shortcut.id,
                              {{QStringLiteral("description"), shortcut.properties.value(QStringLiteral("description"))},
                               {QStringLiteral("trigger_description"),
                                triggerFor(shortcut.properties.value(QStringLiteral("preferred_trigger")).toString())}}});
        return shortcuts;
    }

    QDBusObjectPath respond(const QVariantMap &options, const QVariantMap &results)
    {
        const QString sender = message().service().mid(1).replace(u'.', u'_');
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << responseCode << results;
        if (answers)
            m_bus.send(response);
        else
            heldResponses << response;
        return QDBusObjectPath(request);
    }

    QDBusConnection m_bus;
};

} // namespace

class TestPortalShortcuts : public QObject
{
    Q_OBJECT

    static constexpr quint32 kSpace = 49;
    static constexpr quint32 kCtrlAlt = KeyShortcut::controlBit | KeyShortcut::optionBit;

    PrivateSessionBus m_bus;
    int m_connections = 0;

    // A connection of its own for each side, as Parlo and the portal are two programs; each
    // leaves the bus with its rig, so the next rig's portal can take the portal's name.
    struct Connection
    {
        QDBusConnection bus;
        explicit Connection(const QString &address, const QString &name) : bus(QDBusConnection::connectToBus(address, name)) {}
        ~Connection() { QDBusConnection::disconnectFromBus(bus.name()); }
    };

    struct Rig
    {
        Connection portalBus, parloBus;
        StandInPortal portal;
        PortalShortcuts shortcuts;
        QList<GlobalHotKeys::EventKind> events;

        Rig(const QString &address, int &connections)
            : portalBus(address, QStringLiteral("portal%1").arg(++connections)),
              parloBus(address, QStringLiteral("parlo%1").arg(connections)), portal(portalBus.bus),
              shortcuts(parloBus.bus)
        {
            shortcuts.installHandler([this](GlobalHotKeys::EventKind kind) { events << kind; });
        }
        ~Rig() { portalBus.bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop")); }
    };

    // The session the portal created last.
    static QString lastSession(const Rig &rig)
    {
        return rig.portal.sessions.empty() ? QString() : std::prev(rig.portal.sessions.end())->first;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qDBusRegisterMetaType<Shortcut>();
        qDBusRegisterMetaType<QList<Shortcut>>();
        // A bus that starts nothing on demand: the system's real portal must never answer here.
        QVERIFY(m_bus.start());
    }

    // Plasma 5.27 binds the shortcuts a session is created with; later portals on BindShortcuts.
    void aCombinationIsBoundEitherWayAndItsKeyDownAndUpArriveAsPressAndRelease()
    {
        for (const bool bindsOnCreate : {true, false}) {
            Rig rig(m_bus.address(), m_connections);
            rig.portal.bindsOnCreate = bindsOnCreate;
            QSignalSpy bound(&rig.shortcuts, &PortalShortcuts::bound);
            const auto ref = rig.shortcuts.registerHotKey(kSpace, kCtrlAlt);
            QVERIFY(ref);
            QTRY_COMPARE(bound.size(), 1);
            QCOMPARE(bound[0][1].toString(), QStringLiteral("Ctrl+Alt+Space"));
            const QString session = lastSession(rig);
            if (bindsOnCreate) {
                QCOMPARE(rig.portal.calls, QStringList{QStringLiteral("CreateSession")});
            } else {
                QCOMPARE(rig.portal.calls, (QStringList{QStringLiteral("CreateSession"), QStringLiteral("BindShortcuts ") + session}));
                QCOMPARE(rig.portal.bindRequested.size(), 1);
                QCOMPARE(rig.portal.bindRequested[0].properties.value(QStringLiteral("preferred_trigger")).toString(),
                         QStringLiteral("CTRL+ALT+space"));
            }
            const QString id = QStringLiteral("dictation CTRL+ALT+space");
            // Another session's shortcut, and another shortcut of this session, are not Parlo's.
            rig.portal.emitEvent(QStringLiteral("Activated"), session + QStringLiteral("x"), id);
            rig.portal.emitEvent(QStringLiteral("Activated"), session, QStringLiteral("other"));
            rig.portal.emitEvent(QStringLiteral("Activated"), session, id);
            rig.portal.emitEvent(QStringLiteral("Deactivated"), session, id);
            QTRY_COMPARE(rig.events.size(), 2);
            QCOMPARE(rig.events, (QList{GlobalHotKeys::EventKind::pressed, GlobalHotKeys::EventKind::released}));

            // Given up: the session is closed and its signals no longer count.
            rig.shortcuts.unregisterHotKey(*ref);
            QTRY_VERIFY(rig.portal.sessions.at(session)->closed);
            rig.portal.emitEvent(QStringLiteral("Activated"), session, id);
            QTest::qWait(100);
            QCOMPARE(rig.events.size(), 2);
        }
    }

    // Plasma files a session's shortcuts under its handle token, and a key stays with the token
    // it was given to: each trigger has a token of its own, and one registered again while it
    // is held keeps its one session.
    void eachTriggerHasASessionOfItsOwn()
    {
        Rig rig(m_bus.address(), m_connections);
        QSignalSpy bound(&rig.shortcuts, &PortalShortcuts::bound);
        const auto ref = rig.shortcuts.registerHotKey(kSpace, kCtrlAlt);
        QVERIFY(ref);
        QCOMPARE(rig.shortcuts.registerHotKey(kSpace, kCtrlAlt), ref); // while the portal is asked
        QTRY_COMPARE(bound.size(), 1);
        QCOMPARE(rig.shortcuts.registerHotKey(kSpace, kCtrlAlt), ref); // once bound
        QVERIFY2(lastSession(rig).endsWith(QLatin1String("/parlo_CTRL_ALT_space")), qPrintable(lastSession(rig)));
        const auto other = rig.shortcuts.registerHotKey(40, KeyShortcut::shiftBit | KeyShortcut::commandBit);
        QVERIFY(other && other != ref);
        QTRY_COMPARE(bound.size(), 2);
        QVERIFY2(lastSession(rig).endsWith(QLatin1String("/parlo_SHIFT_LOGO_k")), qPrintable(lastSession(rig)));
        QCOMPARE(rig.portal.calls, (QStringList{QStringLiteral("CreateSession"), QStringLiteral("CreateSession")}));
    }

    // A trigger the desktop cannot give (taken, or not a trigger it knows), one it gives other
    // keys than asked for, or a request it turns down: the registration is dropped and its
    // session closed. A description in words Qt cannot read is taken at its word.
    void aCombinationThePortalDoesNotTakeIsDropped()
    {
        const struct
        {
            const char *name;
            uint responseCode;
            QString description; // of CTRL+ALT+space
            bool taken;
        } cases[] = {
            {"declined", 2, QStringLiteral("Ctrl+Alt+Space"), false},
            {"no keys", 0, QString(), false},
            {"other keys", 0, QStringLiteral("Ctrl+Alt+F1"), false},
            {"one of them", 0, QStringLiteral("Meta+K, Ctrl+Alt+Space"), true},
            {"words Qt cannot read", 0, QStringLiteral("Press <Control><Alt>space"), true},
        };
        for (const auto &c : cases) {
            Rig rig(m_bus.address(), m_connections);
            rig.portal.responseCode = c.responseCode;
            rig.portal.triggerFor = [&c](const QString &) { return c.description; };
            QSignalSpy refused(&rig.shortcuts, &PortalShortcuts::refused);
            QSignalSpy bound(&rig.shortcuts, &PortalShortcuts::bound);
            const auto ref = rig.shortcuts.registerHotKey(kSpace, kCtrlAlt);
            QVERIFY(ref);
            QTRY_COMPARE(refused.size() + bound.size(), 1);
            QVERIFY2(bound.size() == int(c.taken), c.name);
            if (!c.taken) {
                QCOMPARE(refused[0][0].value<GlobalHotKeys::HotKeyRef>(), *ref);
                if (c.responseCode == 0) {
                    QCOMPARE(rig.portal.sessions.size(), size_t(1));
                    QTRY_VERIFY(rig.portal.sessions.at(lastSession(rig))->closed);
                }
            }
        }
        // Nothing is asked for what no trigger can name.
        Rig rig(m_bus.address(), m_connections);
        QVERIFY(!rig.shortcuts.registerHotKey(54, 0)); // Right Super alone
        QVERIFY(!rig.shortcuts.addGlobalKeyMonitor(54, 0xFFFFFFFF, [](const KeyEvent &) {}));
        QTest::qWait(100);
        QVERIFY(rig.portal.calls.isEmpty());
    }

    // Given up before the portal answered: the session it then reports is closed, and nothing
    // is delivered for it.
    void aSessionThatArrivesAfterTheShortcutWasGivenUpIsClosed()
    {
        Rig rig(m_bus.address(), m_connections);
        rig.portal.answers = false;
        QSignalSpy bound(&rig.shortcuts, &PortalShortcuts::bound);
        const auto ref = rig.shortcuts.registerHotKey(kSpace, kCtrlAlt);
        QVERIFY(ref);
        QTRY_COMPARE(rig.portal.sessions.size(), size_t(1));
        rig.shortcuts.unregisterHotKey(*ref);
        rig.portal.releaseResponses();
        const QString session = lastSession(rig);
        QTRY_VERIFY(rig.portal.sessions.at(session)->closed);
        QCOMPARE(bound.size(), 0);
    }

    // The portal's later answers reach the hotkey service: a refused shortcut leaves the one in
    // force working and becomes the service's message; one the portal binds clears it.
    void theHotkeyServiceHearsThePortalsAnswers()
    {
        Rig rig(m_bus.address(), m_connections);
        HotkeyService service(rig.shortcuts, rig.shortcuts);
        int presses = 0;
        QObject::connect(&service, &HotkeyService::pressed, [&presses] { ++presses; });
        QSignalSpy answered(&service, &HotkeyService::answered);
        const KeyShortcut ctrlAltSpace{kSpace, kCtrlAlt};
        QVERIFY(!service.registerCombination(ctrlAltSpace)); // not bound yet
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered[0][1].toBool(), true);
        QVERIFY(service.hotKeyRef());
        QVERIFY(!service.registrationError());
        const QString first = lastSession(rig);

        // The desktop can't have Shift+Super+K (another program's).
        rig.portal.triggerFor = [](const QString &trigger) {
            return trigger == QLatin1String("SHIFT+LOGO+k") ? QString() : StandInPortal::describe(trigger);
        };
        const KeyShortcut shiftSuperK{40, KeyShortcut::shiftBit | KeyShortcut::commandBit};
        QVERIFY(!service.registerCombination(shiftSuperK));
        QTRY_COMPARE(answered.size(), 2);
        QCOMPARE(answered[1][0].value<KeyShortcut>(), shiftSuperK);
        QCOMPARE(answered[1][1].toBool(), false);
        QCOMPARE(service.registrationError(),
                 QStringLiteral("Shift+Super+K is unavailable — another app or the system is using it. Choose a "
                                "different shortcut."));
        QTRY_VERIFY(rig.portal.sessions.at(lastSession(rig))->closed);
        QVERIFY(!rig.portal.sessions.at(first)->closed);
        rig.portal.emitEvent(QStringLiteral("Activated"), first, QStringLiteral("dictation CTRL+ALT+space"));
        QTRY_COMPARE(presses, 1);

        // Another one the desktop binds: the message goes, and so does the old session.
        const KeyShortcut ctrlSpace{kSpace, KeyShortcut::controlBit};
        QVERIFY(!service.registerCombination(ctrlSpace));
        QTRY_COMPARE(answered.size(), 3);
        QCOMPARE(answered[2][1].toBool(), true);
        QVERIFY(!service.registrationError());
        QTRY_VERIFY(rig.portal.sessions.at(first)->closed);
    }

    // The user gives the keys of the shortcut in force to something else, or the shortcut
    // other keys: it is gone, the service says so, and a key held down is let go.
    void aShortcutTheDesktopTakesBackLaterIsGone()
    {
        for (const QString &description : {QString(), QStringLiteral("Meta+D")}) {
            Rig rig(m_bus.address(), m_connections);
            HotkeyService service(rig.shortcuts, rig.shortcuts);
            int presses = 0, releases = 0;
            QObject::connect(&service, &HotkeyService::pressed, [&presses] { ++presses; });
            QObject::connect(&service, &HotkeyService::released, [&releases] { ++releases; });
            QSignalSpy answered(&service, &HotkeyService::answered);
            const KeyShortcut ctrlAltSpace{kSpace, kCtrlAlt};
            QVERIFY(!service.registerCombination(ctrlAltSpace));
            QTRY_COMPARE(answered.size(), 1);
            QCOMPARE(answered[0][1].toBool(), true);
            const QString session = lastSession(rig);
            const QString id = QStringLiteral("dictation CTRL+ALT+space");
            rig.portal.emitEvent(QStringLiteral("Activated"), session, id);
            QTRY_COMPARE(presses, 1);

            // Its own keys again, and another session's change: nothing happens.
            rig.portal.emitShortcutsChanged(session, id, QStringLiteral("Ctrl+Alt+Space"));
            rig.portal.emitShortcutsChanged(session + QStringLiteral("x"), id, QString());
            rig.portal.emitEvent(QStringLiteral("Deactivated"), session, id);
            rig.portal.emitEvent(QStringLiteral("Activated"), session, id);
            QTRY_COMPARE(presses, 2);
            QCOMPARE(answered.size(), 1);
            QCOMPARE(releases, 1);

            rig.portal.emitShortcutsChanged(session, id, description);
            QTRY_COMPARE(answered.size(), 2);
            QCOMPARE(answered[1][0].value<KeyShortcut>(), ctrlAltSpace);
            QCOMPARE(answered[1][1].toBool(), false);
            QCOMPARE(service.registrationError(),
                     QStringLiteral("Ctrl+Alt+Space is unavailable — another app or the system is using it. Choose a "
                                    "different shortcut."));
            QVERIFY(!service.hotKeyRef());
            QCOMPARE(releases, 2);
            QTRY_VERIFY(rig.portal.sessions.at(session)->closed);
            rig.portal.emitEvent(QStringLiteral("Activated"), session, id);
            QTest::qWait(100);
            QCOMPARE(presses, 2);
        }
    }
};

QTEST_GUILESS_MAIN(TestPortalShortcuts)
#include "TestPortalShortcuts.moc"
