/*
 * Checks the dictation value types and the language-code table through their public factories and
 * lookups. The data-driven slots take their rows from the matching _data slot. Errors are checked
 * for exact user-facing text, enums for their string spellings and round trips, and value types
 * for equality that weighs payload and order. The key shortcut is checked for its JSON form, and
 * the language table for size, order, membership and names. No slot depends on another.
 */
#include "core/DictationTypes.h"
#include "core/LanguageCodes.h"
#include "core/KeyShortcut.h"

#include <QTest>

class TestDictationTypes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a factory-built error with the full text errorDescription must return. Some
    // kinds put a fixed sentence and a space before the detail, while languageUnsupported and
    // deliveryFailed return the detail untouched, stray spaces included.
    void errorMessages_data()
    {
        QTest::addColumn<DictationError>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("model unavailable") << DictationError::modelUnavailable(QStringLiteral("Why."))
                                           << QStringLiteral("The speech model couldn't be loaded. Why.");
        QTest::newRow("language unsupported") << DictationError::languageUnsupported(QStringLiteral("As is."))
                                              << QStringLiteral("As is.");
        // An empty detail still keeps the prefix and its trailing space, giving "Recording failed.
        // ".
        QTest::newRow("recording failed, empty") << DictationError::recordingFailed(QString())
                                                 << QStringLiteral("Recording failed. ");
        QTest::newRow("transcription failed") << DictationError::transcriptionFailed(QStringLiteral("Please try again."))
                                              << QStringLiteral("Transcription failed. Please try again.");
        QTest::newRow("delivery failed") << DictationError::deliveryFailed(QStringLiteral(" odd  text "))
                                         << QStringLiteral(" odd  text ");
        // Kinds that take no detail each have one fixed message.
        QTest::newRow("microphone denied")
            << DictationError::microphoneDenied()
            << QStringLiteral("Microphone access is off. Allow it in your desktop's privacy settings.");
        QTest::newRow("no model") << DictationError::noModel()
                                  << QStringLiteral("No speech model is installed. Open Settings → Speech Models to download one.");
        QTest::newRow("empty transcript") << DictationError::emptyTranscript() << QStringLiteral("No speech was detected.");
    }
    void errorMessages()
    {
        QFETCH(DictationError, error);
        QFETCH(QString, message);
        QCOMPARE(error.errorDescription(), message);
    }

    // Raw values spell the enumerator names exactly. Lookup is case-sensitive, so "Toggle" and an
    // empty string both give nullopt rather than some default case.
    void rawValues()
    {
        QCOMPARE(rawValue(RecordingMode::pushToTalk), QStringLiteral("pushToTalk"));
        QCOMPARE(rawValue(RecognitionLanguageMode::automaticSelected), QStringLiteral("automaticSelected"));
        QCOMPARE(rawValue(InsertionMode::clipboardOnly), QStringLiteral("clipboardOnly"));
        QCOMPARE(fromRawValue<RecordingMode>(QStringLiteral("toggle")), RecordingMode::toggle);
        QCOMPARE(fromRawValue<RecordingMode>(QStringLiteral("Toggle")), std::nullopt);
        QCOMPARE(fromRawValue<RecognitionLanguageMode>(QStringLiteral("fixed")), RecognitionLanguageMode::fixed);
        QCOMPARE(fromRawValue<InsertionMode>(QString()), std::nullopt);
        // The comparison fails if allCases returns these three modes in any other order.
        QCOMPARE(allCases<RecognitionLanguageMode>(),
                 (std::vector{RecognitionLanguageMode::automaticAll, RecognitionLanguageMode::automaticSelected,
                              RecognitionLanguageMode::fixed}));
        // Every case survives the round trip.
        for (auto mode : allCases<InsertionMode>())
            QCOMPARE(fromRawValue<InsertionMode>(rawValue(mode)), mode);
    }

    // Equality weighs payloads as well as the kind. Allowed lists compare in order, so {de, en}
    // differs from {en, de}. A fixed language differs from a one-entry allowed list, and failed
    // states and notDelivered outcomes differ when their texts do.
    void equality()
    {
        const QString de = QStringLiteral("de"), en = QStringLiteral("en");
        QVERIFY(LanguageSelection::allowed({de, en}) != LanguageSelection::allowed({en, de}));
        QVERIFY(LanguageSelection::autoDetect() == LanguageSelection::autoDetect());
        QVERIFY(LanguageSelection::fixed(en) != LanguageSelection::allowed({en}));
        QVERIFY(DictationState::recording() != DictationState::transcribing());
        QVERIFY(DictationState::failed(DictationError::recordingFailed(en))
                != DictationState::failed(DictationError::recordingFailed(de)));
        QVERIFY(DeliveryOutcome::notDelivered(en) != DeliveryOutcome::notDelivered(de));
        QVERIFY(DictationState::inserting().isActive() && DictationState::idle().isResting());
    }

    // The default is key code 49 with modifiers 6144, which is 0x1800. Field order does not matter
    // and the whole 32-bit range up to 4294967295 parses. A missing field, a negative, fractional,
    // too-large or quoted number, an array, empty input and non-JSON text each give an empty
    // result.
    void shortcutJson()
    {
        const QByteArray json = KeyShortcut::defaultShortcut().toJson();
        QCOMPARE(json, QByteArray(R"({"keyCode":49,"modifiers":6144})"));
        QCOMPARE(KeyShortcut::fromJson(json), KeyShortcut::defaultShortcut());
        QCOMPARE(KeyShortcut::fromJson(R"({"modifiers":0,"keyCode":61})"), (KeyShortcut{61, 0}));
        QCOMPARE(KeyShortcut::fromJson(R"({"keyCode":4294967295,"modifiers":1})"), (KeyShortcut{0xFFFFFFFFu, 1}));
        for (const char *bad : {R"({"keyCode":49})", R"({"keyCode":-1,"modifiers":0})", R"({"keyCode":1.5,"modifiers":0})",
                                R"({"keyCode":4294967296,"modifiers":0})", R"({"keyCode":"49","modifiers":0})", "[49,6144]", "",
                                "not json"})
            QVERIFY2(!KeyShortcut::fromJson(bad), bad);
    }

    // The table holds 98 codes from en to su. Membership is exact and case-sensitive, so EN fails.
    void languageCodeTable()
    {
        QCOMPARE(LanguageCodes::all().size(), 98);
        QCOMPARE(LanguageCodes::all().first(), QStringLiteral("en"));
        QCOMPARE(LanguageCodes::all().last(), QStringLiteral("su"));
        QVERIFY(LanguageCodes::isKnown(QStringLiteral("jw")));
        QVERIFY(LanguageCodes::isKnown(QStringLiteral("haw")));
        QVERIFY(!LanguageCodes::isKnown(QStringLiteral("jv")));
        QVERIFY(!LanguageCodes::isKnown(QStringLiteral("ru")));
        QVERIFY(!LanguageCodes::isKnown(QStringLiteral("EN")));
    }

    // A code outside the table, well-formed like ru or not like zz, comes back unchanged as its
    // own name.
    void displayNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("jw") << "jw" << "Javanese";
        QTest::newRow("de") << "de" << "German";
        QTest::newRow("haw") << "haw" << "Hawaiian";
        QTest::newRow("ht, two words") << "ht" << "Haitian Creole";
        QTest::newRow("my") << "my" << "Burmese";
        QTest::newRow("not in table") << "ru" << "ru";
        QTest::newRow("unknown") << "zz" << "zz";
    }
    void displayNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(LanguageCodes::displayName(code), name);
    }

    // Since displayName falls back to the code, a name equal to its code means the entry lacks a
    // name. The failure text shows both.
    void everyKnownCodeHasAName()
    {
        for (const QString &code : LanguageCodes::all()) {
            const QString name = LanguageCodes::displayName(code);
            QVERIFY2(name != code && name.at(0).isUpper(), qPrintable(code + QStringLiteral(" → ") + name));
        }
    }

    // Each word gets an upper-case first letter and lower-case rest, non-ASCII letters included.
    void capitalization()
    {
        QCOMPARE(LanguageCodes::capitalizeWords(QStringLiteral("haitian CREOLE")), QStringLiteral("Haitian Creole"));
        QCOMPARE(LanguageCodes::capitalizeWords(QStringLiteral("norwegian bokmål")), QStringLiteral("Norwegian Bokmål"));
    }
};

QTEST_GUILESS_MAIN(TestDictationTypes)
#include "TestDictationTypes.moc"
