/*
 * Checks how a KeyShortcut, a key code plus a modifier bit mask, is shown, validated, built from
 * key events and stored as JSON. The rows fix the bits: 0x1000 Ctrl, 0x800 Alt, 0x200 Shift and
 * 0x100 Super, while 0x400 is never shown. Labels come in Ctrl, Alt, Shift, Super order before the
 * key name. fromKeyEvent turns event flags into these bits, and keyTables checks the name tables
 * the display draws from.
 */
#include "core/KeyEvent.h"
#include "core/KeyShortcut.h"

#include <QTest>

#include <set>

class TestKeyShortcut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // For each code and mask, the columns give the joined display string, the same parts as
    // separate keycap labels, and the two validity answers.
    void display_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("keycaps");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("singleModifier");

        QTest::newRow("default") << 49u << 0x1800u << u"Ctrl+Alt+Space"_qs << QStringList{u"Ctrl"_qs, u"Alt"_qs, u"Space"_qs} << true << false;
        // A modifier key alone, with an empty mask, is valid and single-modifier, and is shown by
        // its side-specific name.
        QTest::newRow("right super") << 54u << 0u << u"Right Super"_qs << QStringList{u"Right Super"_qs} << true << true;
        // Key 57 is not in the modifier table, so with no mask it is invalid and shows only as its
        // number. F5 alone is invalid as well.
        QTest::newRow("caps lock key alone") << 57u << 0u << u"Key 57"_qs << QStringList{u"Key 57"_qs} << false << false;
        QTest::newRow("fn") << 63u << 0u << u"Fn"_qs << QStringList{u"Fn"_qs} << true << true;
        QTest::newRow("left alt") << 58u << 0u << u"Left Alt"_qs << QStringList{u"Left Alt"_qs} << true << true;
        QTest::newRow("right ctrl") << 62u << 0u << u"Right Ctrl"_qs << QStringList{u"Right Ctrl"_qs} << true << true;
        QTest::newRow("left shift") << 56u << 0u << u"Left Shift"_qs << QStringList{u"Left Shift"_qs} << true << true;
        QTest::newRow("shift super K") << 40u << 0x300u << u"Shift+Super+K"_qs << QStringList{u"Shift"_qs, u"Super"_qs, u"K"_qs} << true << false;
        QTest::newRow("ctrl alt shift K") << 40u << 0x1A00u << u"Ctrl+Alt+Shift+K"_qs << QStringList{u"Ctrl"_qs, u"Alt"_qs, u"Shift"_qs, u"K"_qs} << true << false;
        QTest::newRow("all four, in order") << 29u << 0x1B00u << u"Ctrl+Alt+Shift+Super+0"_qs << QStringList{u"Ctrl"_qs, u"Alt"_qs, u"Shift"_qs, u"Super"_qs, u"0"_qs} << true << false;
        QTest::newRow("F5 alone") << 96u << 0u << u"F5"_qs << QStringList{u"F5"_qs} << false << false;
        // Bit 0x400 adds no label and does not make a shortcut valid. With 0x100 also set (0x500),
        // only Super shows and the shortcut is valid.
        QTest::newRow("F5 with caps lock only") << 96u << 0x400u << u"F5"_qs << QStringList{u"F5"_qs} << false << false;
        QTest::newRow("caps lock bit not shown") << 96u << 0x500u << u"Super+F5"_qs << QStringList{u"Super"_qs, u"F5"_qs} << true << false;
        // A code with no name shows as "Key" plus the number.
        QTest::newRow("unnamed key") << 50u << 0x100u << u"Super+Key 50"_qs << QStringList{u"Super"_qs, u"Key 50"_qs} << true << false;
        // Once any modifier bit is set, a modifier key loses its name, shows as a plain number and
        // is no longer single-modifier.
        QTest::newRow("modifier key with modifiers") << 54u << 0x100u << u"Super+Key 54"_qs << QStringList{u"Super"_qs, u"Key 54"_qs} << true << false;
        QTest::newRow("key 51 is Backspace") << 51u << 0x1000u << u"Ctrl+Backspace"_qs << QStringList{u"Ctrl"_qs, u"Backspace"_qs} << true << false;
    }
    void display()
    {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        const KeyShortcut shortcut{keyCode, modifiers};
        QTEST(shortcut.displayString(), "display");
        QTEST(shortcut.keycapLabels(), "keycaps");
        QTEST(shortcut.isValid(), "valid");
        QTEST(shortcut.isSingleModifier(), "singleModifier");
    }

    // A repeated code makes codes.insert return false and fails the check. Codes do not follow
    // name order: 122 is F1 while 111 is F12. Any unlisted code, such as 123, falls back to "Key
    // N". modifierKey gives an empty result for codes outside its table, such as 57.
    void keyTables()
    {
        // 53 named keys and nine modifier keys, no code twice; nothing else has a name.
        QCOMPARE(KeyShortcut::keyNames().size(), size_t(53));
        QCOMPARE(KeyShortcut::modifierKeyNames().size(), size_t(9));
        std::set<quint16> codes;
        for (const auto &entry : KeyShortcut::keyNames())
            QVERIFY(codes.insert(entry.keyCode).second);
        for (const auto &key : KeyShortcut::modifierKeyNames())
            QVERIFY(codes.insert(key.keyCode).second);
        QCOMPARE(KeyShortcut::keyName(0), u"A"_qs);
        QCOMPARE(KeyShortcut::keyName(25), u"9"_qs);
        QCOMPARE(KeyShortcut::keyName(53), u"Esc"_qs);
        QCOMPARE(KeyShortcut::keyName(122), u"F1"_qs);
        QCOMPARE(KeyShortcut::keyName(111), u"F12"_qs);
        QCOMPARE(KeyShortcut::keyName(123), u"Key 123"_qs);
        QCOMPARE(KeyShortcut::modifierKey(61)->eventFlag, KeyEventFlag::option);
        QCOMPARE(KeyShortcut::modifierKey(63)->eventFlag, KeyEventFlag::function);
        QVERIFY(!KeyShortcut::modifierKey(57));
    }

    // Each row gives a key code and event flags, and the mask fromKeyEvent should build from them.
    void fromKeyEvent_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<quint32>("modifiers");

        // Command maps to 0x100 and the function flag adds nothing, so K with both gives 0x100.
        QTest::newRow("K with command and function") << 40u << (KeyEventFlag::command | KeyEventFlag::function) << 0x100u;
        // The four flags map to 0x100, 0x200, 0x800 and 0x1000, which sum to 0x1B00.
        QTest::newRow("all four") << 49u
                                  << (KeyEventFlag::command | KeyEventFlag::shift | KeyEventFlag::option | KeyEventFlag::control)
                                  << 0x1B00u;
        // The caps lock flag is dropped, leaving an empty mask.
        QTest::newRow("caps lock dropped") << 96u << KeyEventFlag::capsLock << 0u;
        QTest::newRow("shift and control") << 2u << (KeyEventFlag::shift | KeyEventFlag::control) << 0x1200u;
    }
    void fromKeyEvent()
    {
        QFETCH(quint32, keyCode);
        QFETCH(quint64, flags);
        QFETCH(quint32, modifiers);
        QCOMPARE(KeyShortcut::fromKeyEvent(keyCode, flags), (KeyShortcut{keyCode, modifiers}));
    }

    // Pins the exact guidance text offered when isValid is false.
    void invalidMessage()
    {
        QCOMPARE(KeyShortcut::invalidMessage(),
                 u"Include a modifier key (Ctrl, Alt, Shift or Super), or choose a single modifier key such as Right Super."_qs);
    }

    // Key 54 with an empty mask parses as is. A missing modifiers field or a negative key code
    // gives an empty result.
    void json()
    {
        QCOMPARE(KeyShortcut::defaultShortcut().toJson(), QByteArray(R"({"keyCode":49,"modifiers":6144})"));
        QCOMPARE(KeyShortcut::fromJson(R"({"keyCode":54,"modifiers":0})"), (KeyShortcut{54, 0}));
        QVERIFY(!KeyShortcut::fromJson(R"({"keyCode":49})"));
        QVERIFY(!KeyShortcut::fromJson(R"({"keyCode":-1,"modifiers":0})"));
    }
};

QTEST_GUILESS_MAIN(TestKeyShortcut)
#include "TestKeyShortcut.moc"
