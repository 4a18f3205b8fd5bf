#include "core/KeyShortcut.h"
#include "platform/SessionPlatform.h"
#include "platform/wayland/SwayShortcuts.h"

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
};

QTEST_GUILESS_MAIN(TestSessionPlatform)
#include "TestSessionPlatform.moc"
