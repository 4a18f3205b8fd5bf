#include "core/KeyShortcut.h"
#include "platform/SessionPlatform.h"
#include "platform/wayland/PortalShortcuts.h"
#include "platform/wayland/SwayShortcuts.h"
#include "platform/wayland/WaylandChoices.h"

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

    // Each kind of Wayland desktop, by what it offers, gets the implementations meant for it.
    void waylandServicesFollowWhatTheSessionOffers()
    {
        using Window = WaylandChoices::WindowInFront;
        using Shortcut = ShortcutMechanism::Kind;
        const struct
        {
            const char *desktop;
            WaylandOffer offer;
            Window window;
            Shortcut shortcut;
            bool loneModifier;
        } cases[] = {
            {"sway", {.swayIpc = true, .dataControl = true, .layerShell = true}, Window::swayTree, Shortcut::swayBinding, true},
            // sway's bindings win over a portal that also serves shortcuts there.
            {"sway with a shortcuts portal", {.swayIpc = true, .portalShortcuts = true}, Window::swayTree,
             Shortcut::swayBinding, true},
            {"Plasma", {.kdeSession = true, .portalShortcuts = true, .dataControl = true}, Window::kwinScript,
             Shortcut::globalShortcutsPortal, false},
            {"Plasma without the shortcuts portal", {.kdeSession = true}, Window::kwinScript, Shortcut::desktopCommand, false},
            {"GNOME with the shortcuts portal", {.portalShortcuts = true}, Window::accessibilityBus,
             Shortcut::globalShortcutsPortal, false},
            {"GNOME without it", {}, Window::accessibilityBus, Shortcut::desktopCommand, false},
            {"another wlroots compositor", {.portalShortcuts = true, .dataControl = true, .layerShell = true},
             Window::accessibilityBus, Shortcut::globalShortcutsPortal, false},
        };
        for (const auto &c : cases) {
            const WaylandChoices choices = chooseWaylandServices(c.offer);
            QVERIFY2(choices.windowInFront == c.window, c.desktop);
            QVERIFY2(choices.shortcuts.kind == c.shortcut, c.desktop);
            QVERIFY2(choices.shortcuts.deliversSingleModifier == c.loneModifier, c.desktop);
            QVERIFY2(choices.dataControlClipboard == c.offer.dataControl, c.desktop);
            QVERIFY2(choices.layerShellOverlay == c.offer.layerShell, c.desktop);
        }
        QVERIFY(isKdeDesktop(QStringLiteral("KDE")));
        QVERIFY(isKdeDesktop(QStringLiteral("neon:KDE")));
        QVERIFY(!isKdeDesktop(QStringLiteral("ubuntu:GNOME")));
        QVERIFY(!isKdeDesktop(QString()));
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

    // A user's configuration in the forms sway reads: only the default mode's bindings, pressed
    // or released, of the same keys however named count.
    void swaysConfigurationTellsTheKeysTheUserBound()
    {
        const QString config = QStringLiteral(R"(# Read from ~/.config/sway/config
set $mod Mod4
set $mode_system System
set $term foot
bindsym $mod+Return exec $term
bindsym --to-code $mod+Shift+e exec swaynag
bindsym --release Control+Alt+Delete exec systemctl poweroff
bindsym --no-warn --locked XF86AudioMute \
    exec pactl set-sink-mute @DEFAULT_SINK@ toggle
# bindsym Ctrl+Shift+q kill
bindsym {
    $mod+Left focus left
    Mod1+F4 kill
}
bindsym Ctrl+Shift+t exec $term
unbindsym Ctrl+Shift+t
bindsym button2 kill
mode "resize" {
    bindsym Ctrl+Mod1+space mode default
    bindsym $mod+r mode default
}
mode --pango_markup "$mode_system" {
    bindsym Ctrl+Mod1+Shift+space exec poweroff
}
bindsym $mod+r mode "resize"
mode default bindsym Shift+Super_R exec notify-send
bindsym Super_L exec wofi
)");
        const struct
        {
            const char *keys;
            bool bound;
        } cases[] = {
            {"Mod4+Return", true},              // through a variable
            {"Shift+Mod4+e", true},             // --to-code, another order
            {"Ctrl+Mod1+Delete", true},         // on release, other names of the modifiers
            {"XF86AudioMute", true},            // a line continued
            {"Mod4+Left", true},                // in a bindsym block
            {"Mod1+F4", true},
            {"Mod4+r", true},                   // in the default mode and in another
            {"Shift+Mod4+Super_R", false},      // "Shift+Super_R" has no Super modifier…
            {"Shift+Super_R", true},            // …and is bound in a mode block's one-line form
            {"Super_L", true},                  // a modifier key alone
            {"Super_R", false},
            {"Ctrl+Mod1+space", false},         // only in the resize mode
            {"Ctrl+Mod1+Shift+space", false},   // only in a mode named by a variable
            {"Ctrl+Shift+q", false},            // commented out
            {"Ctrl+Shift+t", false},            // unbound again
            {"Ctrl+Mod1+RETURN", false},        // the key alone is not enough
            {"Mod4+return", true},              // key names in any case
        };
        for (const auto &c : cases)
            QVERIFY2(SwayShortcuts::configBinds(config, QString::fromLatin1(c.keys)) == c.bound, c.keys);
        QVERIFY(!SwayShortcuts::configBinds(QString(), QStringLiteral("Ctrl+Mod1+space")));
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
