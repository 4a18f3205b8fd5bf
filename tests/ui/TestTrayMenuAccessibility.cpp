// The real Parlo's tray menu as a screen reader meets it through AT-SPI: the choice items
// are announced as checkable, with their state.
#include "XTools.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <atspi/atspi.h>

#include <functional>

namespace {

struct Item
{
    QString role;
    bool checkable = false;
    bool checked = false;
};

// What a screen reader hears as the keyboard walks the menu: the item that gained the focus,
// its role and its states. A popup menu is no child of the application in the AT-SPI tree;
// its items reach assistive technology through these focus events.
struct FocusListener
{
    QHash<QString, Item> items;
    QString last;
    AtspiEventListener *listener = nullptr;

    FocusListener()
    {
        listener = atspi_event_listener_new(
            [](AtspiEvent *event, void *self) { static_cast<FocusListener *>(self)->focused(event); }, this, nullptr);
        atspi_event_listener_register(listener, "object:state-changed:focused", nullptr);
    }
    ~FocusListener()
    {
        atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
        g_object_unref(listener);
    }
    void focused(AtspiEvent *event)
    {
        if (!event->detail1 || !event->source)
            return;
        gchar *name = atspi_accessible_get_name(event->source, nullptr);
        gchar *role = atspi_accessible_get_role_name(event->source, nullptr);
        AtspiStateSet *states = atspi_accessible_get_state_set(event->source);
        last = QString::fromUtf8(name ? name : "");
        items.insert(last, Item{QString::fromUtf8(role ? role : ""),
                                bool(atspi_state_set_contains(states, ATSPI_STATE_CHECKABLE)),
                                bool(atspi_state_set_contains(states, ATSPI_STATE_CHECKED))});
        g_free(name);
        g_free(role);
        g_object_unref(states);
    }
};

void key(const char *name)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(name)});
}

} // namespace

class TestTrayMenuAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(atspi_init() >= 0, true); }

    void choicesAreAnnouncedAsCheckable()
    {
        // Toggle mode and clipboard-only stored, so both kinds of item are checked somewhere.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Parlo");
        QDir().mkpath(config);
        QFile settings(config + QStringLiteral("/settings.json"));
        const bool hadSettings = settings.exists();
        QByteArray previous;
        if (hadSettings && settings.open(QIODevice::ReadOnly)) {
            previous = settings.readAll();
            settings.close();
        }
        auto restore = qScopeGuard([&] {
            if (hadSettings && settings.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                settings.write(previous);
                settings.close();
            } else if (!hadSettings) {
                settings.remove();
            }
        });
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(R"({"recordingMode": "toggle", "insertionMode": "clipboardOnly", "onboardingCompleted": true})");
        settings.close();

        // Listening before Parlo starts: Qt sends only the events it knows someone listens to.
        FocusListener heard;
        QProcess parlo;
        parlo.setProcessChannelMode(QProcess::ForwardedChannels);
        parlo.start(QStringLiteral(PARLO_BINARY), {});
        QVERIFY(parlo.waitForStarted(5000));
        auto stop = qScopeGuard([&] {
            parlo.terminate();
            if (!parlo.waitForFinished(10000))
                parlo.kill();
            parlo.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
                                     .contains(QStringLiteral("\"Parlo\": (\"parlo\" \"Parlo\")  22x24")),
                                 20000);
        // Open the menu as a user does, then walk it with the keyboard: down through the
        // menu, into "Recording Mode" and down to its second choice.
        // A key that moves the focus, pressed again should the first press come before the
        // menu holds the keyboard; true once the move was heard.
        auto press = [&](const char *name) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                const QString was = heard.last;
                const qsizetype before = heard.items.size();
                key(name);
                if (QTest::qWaitFor([&] { return heard.last != was || heard.items.size() != before; }, 3000))
                    return true;
            }
            return false;
        };
        const QString iconTree = QStringLiteral("\"Parlo\": (\"parlo\" \"Parlo\")  22x24");
        auto menuOpen = [&] {
            // Parlo's viewable windows besides its 22 × 24 icon: the menu.
            const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
            return tree.count(QStringLiteral("(\"parlo\" \"Parlo\")")) > tree.count(iconTree);
        };
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1112"), QStringLiteral("12"),
                                        QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(menuOpen(), 10000);
        for (int i = 0; i < 30 && !(heard.items.contains(QStringLiteral("Quit Parlo"))
                                    && heard.last == QStringLiteral("Recording Mode"));
             ++i)
            QVERIFY(press("Down"));
        QCOMPARE(heard.last, QStringLiteral("Recording Mode"));
        QVERIFY(press("Right"));
        QCOMPARE(heard.last, QStringLiteral("Push-to-talk"));
        QVERIFY(press("Down"));
        QCOMPARE(heard.last, QStringLiteral("Toggle"));
        key("Escape");
        key("Escape");
        const QHash<QString, Item> &items = heard.items;

        struct Expected
        {
            const char *name;
            bool checked;
        };
        for (const Expected &e : {Expected{"Push-to-talk", false}, Expected{"Toggle", true},
                                  Expected{"Copy to Clipboard Only", true}}) {
            const QString name = QString::fromUtf8(e.name);
            QVERIFY2(items.contains(name), e.name);
            const Item item = items.value(name);
            // Qt 6.4 passes no CHECKABLE state on; a role that carries a checked state will do.
            QVERIFY2(item.checkable || item.role.contains(QLatin1String("check")) || item.role.contains(QLatin1String("radio")),
                     qPrintable(name + QStringLiteral(": ") + item.role));
            QVERIFY2(item.checked == e.checked, qPrintable(name + QStringLiteral(": checked %1").arg(item.checked)));
        }
        // The choices of a submenu exclude one another; the clipboard switch stands alone.
        QCOMPARE(items.value(QStringLiteral("Toggle")).role, QStringLiteral("radio button"));
        QCOMPARE(items.value(QStringLiteral("Copy to Clipboard Only")).role, QStringLiteral("check box"));
        // Commands stay menu items.
        QCOMPARE(items.value(QStringLiteral("All Settings…")).role, QStringLiteral("menu item"));
        QCOMPARE(items.value(QStringLiteral("Quit Parlo")).role, QStringLiteral("menu item"));
    }
};

QTEST_GUILESS_MAIN(TestTrayMenuAccessibility)
#include "TestTrayMenuAccessibility.moc"
