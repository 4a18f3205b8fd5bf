#include "core/KeyShortcut.h"
#include "platform/SessionPlatform.h"
#include "platform/wayland/PortalShortcuts.h"
#include "platform/wayland/SwayShortcuts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSessionPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionKindFollowsTheSessionType()
    {
        using Kind = SessionPlatform::Kind;
        const struct
        {
            const char *waylandDisplay, *sessionType;
            Kind kind;
        } cases[] = {
            {"wayland-0", "wayland", Kind::wayland},
            {"wayland-0", "", Kind::wayland},     // a compositor named, whatever the login manager said
            {"/run/sway/wayland-1", "tty", Kind::wayland},
            {"", "wayland", Kind::wayland},       // default socket name
            {"", "x11", Kind::x11},
            {"", "", Kind::x11},
        };
        for (const auto &c : cases)
            QCOMPARE(SessionPlatform::sessionKind(QString::fromLatin1(c.waylandDisplay), QString::fromLatin1(c.sessionType)),
                     c.kind);
    }

    void swayNamesTheKeysOfAShortcut()
    {
        const struct
        {
            quint32 keyCode, modifiers;
            const char *keys; // nullptr: no binding possible
        } cases[] = {
            {49, KeyShortcut::controlBit | KeyShortcut::optionBit, "Ctrl+Mod1+space"},
            {40, KeyShortcut::shiftBit | KeyShortcut::commandBit, "Shift+Mod4+k"},
            {49, KeyShortcut::controlBit | KeyShortcut::optionBit | KeyShortcut::capsLockBit, "Ctrl+Mod1+space"},
            {54, 0, "Super_R"},  // Right Super alone
            {58, 0, "Alt_L"},    // Left Alt alone
            {63, 0, "XF86Fn"},   // where the keyboard reports Fn at all
            {255, 0, nullptr},   // a code without a key symbol
        };
        for (const auto &c : cases) {
            const auto keys = SwayShortcuts::bindingKeys(c.keyCode, c.modifiers);
            if (!c.keys)
                QVERIFY(!keys);
            else
                QCOMPARE(keys, std::optional(QString::fromLatin1(c.keys)));
        }
    }

    void thePortalNamesTheTriggerOfAShortcut()
    {
        const struct
        {
            quint32 keyCode, modifiers;
            const char *trigger; // nullptr: no trigger possible
        } cases[] = {
            {49, KeyShortcut::controlBit | KeyShortcut::optionBit, "CTRL+ALT+space"},
            {40, KeyShortcut::shiftBit | KeyShortcut::commandBit, "SHIFT+LOGO+k"},
            {49, KeyShortcut::controlBit | KeyShortcut::optionBit | KeyShortcut::capsLockBit, "CTRL+ALT+space"},
            {54, 0, nullptr},  // Right Super alone: no trigger the portal knows
            {58, 0, nullptr},  // Left Alt alone
            {255, KeyShortcut::controlBit, nullptr}, // a code without a key symbol
        };
        for (const auto &c : cases) {
            const auto trigger = PortalShortcuts::trigger(c.keyCode, c.modifiers);
            if (!c.trigger)
                QVERIFY(!trigger);
            else
                QCOMPARE(trigger, std::optional(QString::fromLatin1(c.trigger)));
        }
    }

    // The portal's own choice of back-end, from their descriptions.
    void thePortalOffersGlobalShortcutsWhereABackEndForTheDesktopHasThem()
    {
        QTemporaryDir portals;
        const auto write = [&portals](const char *name, const char *text) {
            QFile file(portals.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write("kde.portal", "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.kde\n"
                            "Interfaces=org.freedesktop.impl.portal.FileChooser;org.freedesktop.impl.portal.GlobalShortcuts;\n"
                            "UseIn=KDE\n");
        write("gnome.portal", "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gnome\n"
                              "Interfaces=org.freedesktop.impl.portal.FileChooser;org.freedesktop.impl.portal.Screenshot;\n"
                              "UseIn=gnome\n");
        write("gtk.portal", "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\n"
                            "Interfaces=org.freedesktop.impl.portal.FileChooser;\nUseIn=gnome;unity\n");
        const struct
        {
            const char *desktops;
            bool offered;
        } cases[] = {
            {"KDE", true},
            {"kde", true},
            {"ubuntu:GNOME", false}, // GNOME before 48: no global shortcuts
            {"sway", false},
            {"", false},
        };
        for (const auto &c : cases)
            QVERIFY2(PortalShortcuts::offeredFor(QString::fromLatin1(c.desktops), portals.path()) == c.offered,
                     c.desktops);
        QVERIFY(!PortalShortcuts::offeredFor(QStringLiteral("KDE"), portals.filePath(QStringLiteral("missing"))));
    }
};

QTEST_GUILESS_MAIN(TestSessionPlatform)
#include "TestSessionPlatform.moc"
