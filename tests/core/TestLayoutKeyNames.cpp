// Shortcuts named as the user's keyboard layout prints the keys: letters and digits by the
// cap, word-named keys by the table, unknown caps by the table.
#include "core/KeyShortcut.h"

#include <QTest>

using KeyCap = KeyShortcut::KeyCap;

// Each case gives keyName the unshifted and shifted characters a layout prints on a key and checks
// which name it picks.
class TestLayoutKeyNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyName_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("shifted");
        QTest::addColumn<QString>("name");

        QTest::newRow("US A") << 0u << "a" << "A" << "A";
        // A letter shows in its upper-case shifted form, so on a French layout the key of US A is
        // named Q.
        QTest::newRow("French: the key of US A prints Q") << 0u << "q" << "Q" << "Q";
        QTest::newRow("French: the key of US Q prints A") << 12u << "a" << "A" << "A";
        QTest::newRow("German: the key of US Y prints Z") << 16u << "z" << "Z" << "Z";
        // When the base character is a symbol and the shifted one a digit, the digit wins: & with
        // 1 gives 1.
        QTest::newRow("French digit row: 1 on the shifted level") << 18u << "&" << "1" << "1";
        QTest::newRow("French digit row: é and 2") << 19u << "é" << "2" << "2";
        QTest::newRow("German ü, a key the table does not name") << 33u << "ü" << "Ü" << "Ü";
        // Here the base character is kept, because the shifted one is "?", not its upper case.
        QTest::newRow("German ß stays one letter") << 27u << "ß" << "?" << "ß";
        QTest::newRow("French comma key, a letter key in the table") << 46u << "," << "?" << ",";
        // A punctuation cap on a key the table leaves unnamed is not used, while a letter cap such
        // as ü is used. An empty cap, as a dead key gives, also falls back to "Key N".
        QTest::newRow("US semicolon, not named by the table") << 41u << ";" << ":" << "Key 41";
        QTest::newRow("a dead key") << 24u << "" << "" << "Key 24";
        // Keys the table names by a word keep that word, whatever control character or empty text
        // the cap holds.
        QTest::newRow("Space keeps its word") << 49u << " " << " " << "Space";
        QTest::newRow("Return keeps its word") << 36u << "\r" << "\r" << "Return";
        QTest::newRow("Backspace keeps its word") << 51u << "\b" << "\b" << "Backspace";
        QTest::newRow("F5 keeps its word") << 96u << "" << "" << "F5";
    }

    void keyName()
    {
        QFETCH(quint32, keyCode);
        QFETCH(QString, base);
        QFETCH(QString, shifted);
        QFETCH(QString, name);
        QCOMPARE(KeyShortcut::keyName(keyCode, KeyCap{base, shifted}), name);
    }

    // With no cap, the result is the table name or the "Key N" fallback.
    void anUnknownCapKeepsTheTableName()
    {
        QCOMPARE(KeyShortcut::keyName(0, std::nullopt), QStringLiteral("A"));
        QCOMPARE(KeyShortcut::keyName(50, std::nullopt), QStringLiteral("Key 50"));
    }

    // The lookup is asked per key code. Keys it returns nullopt for, such as 49 and 54, keep their
    // table names, and modifier labels are unaffected.
    void displayString()
    {
        const auto french = [](quint32 keyCode) -> std::optional<KeyCap> {
            switch (keyCode) {
            case 12:
                return KeyCap{u"a"_qs, u"A"_qs};
            case 18:
                return KeyCap{u"&"_qs, u"1"_qs};
            default:
                return std::nullopt;
            }
        };
        QCOMPARE((KeyShortcut{12, 0x1800}).displayString(french), QStringLiteral("Ctrl+Alt+A"));
        QCOMPARE((KeyShortcut{18, 0x1800}).displayString(french), QStringLiteral("Ctrl+Alt+1"));
        QCOMPARE((KeyShortcut{49, 0x1800}).displayString(french), QStringLiteral("Ctrl+Alt+Space"));
        QCOMPARE((KeyShortcut{54, 0}).displayString(french), QStringLiteral("Right Super"));
        QCOMPARE((KeyShortcut{12, 0x300}).keycapLabels(french), (QStringList{u"Shift"_qs, u"Super"_qs, u"A"_qs}));
        // A default-constructed lookup gives the table name Q for key 12, as if no layout were
        // known.
        QCOMPARE((KeyShortcut{12, 0x1800}).displayString(KeyShortcut::KeyCapLookup{}), QStringLiteral("Ctrl+Alt+Q"));
    }
};

// Runs the slots without creating any application object.
QTEST_APPLESS_MAIN(TestLayoutKeyNames)
#include "TestLayoutKeyNames.moc"
