/*
 * Drives HotKeyHold with scripted X events of a grabbed Ctrl+Alt+Space and checks which calls it
 * answers true. Each data row is a sequence of event names. hold() maps each name onto one
 * keyPressed or keyReleased call, passing the key's code, the modifier mask and, for presses,
 * whether the event matched the grab. It appends p or r whenever that call returns true.
 */
#include "platform/x11/HotKeyHold.h"

#include <QTest>

// Events of a grabbed Ctrl+Alt+Space: "+space" (down, with Control and Alt held), "+space-" (down
// after a modifier came up: no match), "-ctrl", "-alt", "-space", "+a", "-a".
class TestHotKeyHold : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hold_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("reported"); // p = press or repeat, r = release

        // Auto-repeat sends the key down again while it is held, and each repeat is reported; only
        // the key-up ends the hold, so the later modifier releases add nothing.
        QTest::newRow("held with repeats, key up first") << QStringList{"+space", "+space", "+space", "-space", "-ctrl", "-alt"} << "pppr";
        // A modifier coming up ends the hold at once; the unmatched repeat and the remaining
        // key-ups then report nothing.
        QTest::newRow("a modifier up first") << QStringList{"+space", "-ctrl", "+space-", "-alt", "-space"} << "pr";
        // A tap of another key between two presses does not end the hold: the row expects one
        // release only, at the end.
        QTest::newRow("other key tapped meanwhile") << QStringList{"+space", "+a", "-a", "+space", "-space"} << "ppr";
        QTest::newRow("modifier back before the key is up") << QStringList{"+space", "-ctrl", "+space", "-space", "+space", "-space"}
                                                            << "prpr";
        // Releases with no hold in progress report nothing.
        QTest::newRow("release without hold") << QStringList{"-space", "-ctrl"} << "";
    }
    void hold()
    {
        QFETCH(QStringList, events);
        // X key codes and modifier masks as HotKeyHold is given them; a released modifier passes
        // its own mask.
        constexpr unsigned space = 65, ctrl = 37, alt = 64, a = 38, controlMask = 4, altMask = 8;
        HotKeyHold hold;
        QString reported;
        for (const QString &e : events) {
            // A call that returns false leaves no letter, so the string records only what
            // HotKeyHold reported.
            if (e == u"+space"_qs && hold.keyPressed(space, controlMask | altMask, true))
                reported += u'p';
            else if ((e == u"+space-"_qs && hold.keyPressed(space, 0, false)) || (e == u"+a"_qs && hold.keyPressed(a, 0, false)))
                reported += u'p';
            else if ((e == u"-space"_qs && hold.keyReleased(space, 0)) || (e == u"-ctrl"_qs && hold.keyReleased(ctrl, controlMask))
                     || (e == u"-alt"_qs && hold.keyReleased(alt, altMask)) || (e == u"-a"_qs && hold.keyReleased(a, 0)))
                reported += u'r';
        }
        QTEST(reported, "reported");
    }
};

QTEST_GUILESS_MAIN(TestHotKeyHold)
#include "TestHotKeyHold.moc"
