// The language catalogue against ICU's locale data.
#include "core/LanguageCodes.h"
#include "speech/LanguageCatalog.h"

#include <QTest>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

// Checks LanguageCatalog against LanguageCodes and ICU: the full list's contents, names and order,
// the common list's fixed order, and native names both computed directly and from the prebuilt
// table.
class TestLanguageCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void allIsEveryCodeSortedByEnglishName()
    {
        const QList<Language> &all = LanguageCatalog::all();
        // Sorting both code lists before comparing proves the catalogue holds each code of
        // LanguageCodes::all exactly as often as that list does, with no extra or missing entry.
        QCOMPARE(all.size(), 98);
        QStringList codes;
        for (const Language &l : all) {
            codes << l.code;
            QCOMPARE(l.name, LanguageCodes::displayName(l.code));
        }
        QStringList expected = LanguageCodes::all();
        codes.sort();
        expected.sort();
        QCOMPARE(codes, expected);

        // Order is checked pairwise with ICU's English collator at secondary strength, which tells
        // accents apart but not case; neighbours may compare equal, but none may be greater than
        // the next.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> english(icu::Collator::createInstance(icu::Locale::getEnglish(), status));
        QVERIFY(U_SUCCESS(status));
        english->setStrength(icu::Collator::SECONDARY);
        for (qsizetype i = 1; i < all.size(); ++i) {
            const auto a = icu::UnicodeString::fromUTF8(all[i - 1].name.toStdString());
            const auto b = icu::UnicodeString::fromUTF8(all[i].name.toStdString());
            QVERIFY2(english->compare(a, b, status) != UCOL_GREATER,
                     qPrintable(all[i - 1].name + QStringLiteral(" before ") + all[i].name));
        }
        QCOMPARE(all.first().name, QStringLiteral("Afrikaans"));
        // Javanese is listed under the code jw rather than jv, so its entry is checked explicitly.
        const auto javanese = std::find_if(all.cbegin(), all.cend(), [](const Language &l) { return l.code == "jw"; });
        QVERIFY(javanese != all.cend());
        QCOMPARE(javanese->name, QStringLiteral("Javanese"));
    }

    void commonKeepsItsOwnOrder()
    {
        const QList<Language> &common = LanguageCatalog::common();
        QStringList codes;
        for (const Language &l : common) {
            codes << l.code;
            QVERIFY(LanguageCatalog::all().contains(l));
            QCOMPARE(l.name, LanguageCodes::displayName(l.code));
        }
        // The common list is not alphabetical; this string pins its exact order, with Ukrainian
        // second.
        QCOMPARE(codes, QStringLiteral("en uk es fr de it pt nl pl sv cs ro el da no fi tr zh ja ko hi id vi th ar he")
                            .split(QLatin1Char(' ')));
        QCOMPARE(common[1].name, QStringLiteral("Ukrainian"));
    }

    void nativeName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("expected"); // null: none
        QTest::newRow("capitalized by its own rules") << QStringLiteral("fr") << QStringLiteral("French") << QStringLiteral("Français");
        QTest::newRow("Spanish") << QStringLiteral("es") << QStringLiteral("Spanish") << QStringLiteral("Español");
        QTest::newRow("script without case") << QStringLiteral("zh") << QStringLiteral("Chinese") << QStringLiteral("中文");
        QTest::newRow("Serbian Cyrillic") << QStringLiteral("sr") << QStringLiteral("Serbian") << QStringLiteral("Српски");
        QTest::newRow("each word") << QStringLiteral("nn") << QStringLiteral("Norwegian Nynorsk") << QStringLiteral("Norsk Nynorsk");
        // jw has no locale data of its own under that code; the expected name shows the lookup is
        // made under jv.
        QTest::newRow("Javanese looks up jv") << QStringLiteral("jw") << QStringLiteral("Javanese") << QStringLiteral("Jawa");
        QTest::newRow("same as the English name") << QStringLiteral("en") << QStringLiteral("English") << QString();
        // Names equal to the English one, languages without their own locale data and unknown
        // codes all give no native name.
        QTest::newRow("no own locale data") << QStringLiteral("ba") << QStringLiteral("Bashkir") << QString();
        QTest::newRow("unknown code") << QStringLiteral("xx") << QStringLiteral("xx") << QString();
    }

    void nativeName()
    {
        QFETCH(QString, code);
        QFETCH(QString, english);
        QFETCH(QString, expected);
        const std::optional<QString> name = LanguageCatalog::nativeName(code, english);
        QCOMPARE(name.value_or(QString()), expected);
        QCOMPARE(name.has_value(), !expected.isNull());
        // The table must agree with the direct call, both in its value and in having no key where
        // there is no name.
        QCOMPARE(LanguageCatalog::nativeNames().value(code), expected); // the table made once
        QCOMPARE(LanguageCatalog::nativeNames().contains(code), !expected.isNull());
    }
};

QTEST_GUILESS_MAIN(TestLanguageCatalog)
#include "TestLanguageCatalog.moc"
