// The Language & Text pane's rules: which languages are listed and what a switch does.
#include "LanguageCodes.h"
#include "ui/settings/LanguageList.h"
#include "ui/settings/ScriptCoverage.h"

#include <QSet>
#include <QTest>

// TestLanguageList checks LanguageList and ScriptCoverage as plain functions. QTEST_APPLESS_MAIN
// runs it without a QApplication, so none of these cases creates a widget.
class TestLanguageList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the chosen codes, whether the list is expanded, and the codes expected after
    // commonCodes(). Every row here is collapsed, so the expected list is the common block plus
    // the chosen languages that lie outside it.
    void listedLanguages_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<QStringList>("extras"); // after the common languages

        // English and Japanese both lie inside the common block, so choosing them adds nothing
        // after it.
        QTest::newRow("en, ja collapsed: the common languages alone") << QStringList{u"en"_qs, u"ja"_qs} << false
                                                                      << QStringList{};
        QTest::newRow("en, eu collapsed: Basque after them") << QStringList{u"en"_qs, u"eu"_qs} << false
                                                             << QStringList{u"eu"_qs};
        // With sw, eu and en chosen, en is already in the common block. The other two follow as eu
        // then sw, so their order comes from the catalogue and not from the selection.
        QTest::newRow("extras in the catalogue's order, not the selection's")
            << QStringList{u"sw"_qs, u"eu"_qs, u"en"_qs} << false << QStringList{u"eu"_qs, u"sw"_qs};
    }

    void listedLanguages()
    {
        QFETCH(QStringList, selected);
        QFETCH(bool, showAll);
        QFETCH(QStringList, extras);
        // codes() maps the listed entries to their codes, so the comparison is between plain
        // string lists.
        QCOMPARE(codes(LanguageList::listed(selected, showAll)), commonCodes() + extras);
    }

    void expandedListsEveryLanguageOnce()
    {
        // Expanded, each catalogue language must appear exactly once, even though en is both
        // common and chosen. The list's size equals LanguageCatalog::all(), the first 26 entries
        // are the common block, and a set built from the codes is as large as the list.
        const QStringList listed = codes(LanguageList::listed({u"en"_qs, u"eu"_qs}, true));
        QCOMPARE(listed.size(), LanguageCatalog::all().size());
        QCOMPARE(listed.mid(0, 26), commonCodes());
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()).size(), listed.size());
        // The expand button names the catalogue's size, 98, while collapsed and switches to the
        // shorter title once expanded.
        QCOMPARE(LanguageList::expandTitle(false), QStringLiteral("Show All 98 Languages"));
        QCOMPARE(LanguageList::expandTitle(true), QStringLiteral("Show Fewer Languages"));
    }

    void toggling_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("after");

        // toggled returns a new list: switching on appends the code at the end, and switching off
        // drops it wherever it stands.
        QTest::newRow("on appends") << QStringList{u"en"_qs} << "fr" << true << QStringList{u"en"_qs, u"fr"_qs};
        QTest::newRow("off removes") << QStringList{u"en"_qs, u"fr"_qs} << "en" << false << QStringList{u"fr"_qs};
        QTest::newRow("off removes every occurrence") << QStringList{u"fr"_qs, u"en"_qs, u"fr"_qs} << "fr" << false
                                                      << QStringList{u"en"_qs};
        // Switching off the only chosen language returns the list unchanged, so the selection
        // never becomes empty.
        QTest::newRow("the last one stays") << QStringList{u"en"_qs} << "en" << false << QStringList{u"en"_qs};
    }

    void toggling()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, code);
        QFETCH(bool, on);
        QFETCH(QStringList, after);
        QCOMPARE(LanguageList::toggled(selected, code, on), after);
    }

    // A native name is shown only when an installed font draws every script in it.
    void nativeNamesByInstalledFonts_data()
    {
        using WS = QFontDatabase::WritingSystem;
        QTest::addColumn<QList<WS>>("installed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");

        // Han is accepted with only a Japanese font, but kana is refused with only Simplified
        // Chinese. So Han passes with either family, while kana needs Japanese.
        const QList<WS> latinCyrillic{WS::Latin, WS::Cyrillic};
        QTest::newRow("Latin with accents") << latinCyrillic << u"Français"_qs << true;
        QTest::newRow("Cyrillic") << latinCyrillic << u"Русский"_qs << true;
        QTest::newRow("Devanagari without a font") << latinCyrillic << u"हिन्दी"_qs << false;
        QTest::newRow("Devanagari with one") << QList<WS>{WS::Latin, WS::Devanagari} << u"हिन्दी"_qs << true;
        QTest::newRow("Han without a font") << latinCyrillic << u"中文"_qs << false;
        QTest::newRow("Han with a Japanese font") << QList<WS>{WS::Japanese} << u"中文"_qs << true;
        QTest::newRow("kana needs a Japanese font") << QList<WS>{WS::SimplifiedChinese} << u"日本語です"_qs << false;
        // A name that mixes Latin and Greek fails with Latin and Cyrillic installed, because one
        // script without a font is enough to hide the whole name.
        QTest::newRow("one missing script in a mixed name") << latinCyrillic << u"Srpski / Ελληνικά"_qs << false;
        // When the writing-system check cannot place the text's script, the name is shown rather
        // than hidden.
        QTest::newRow("script the database cannot tell") << latinCyrillic << u"አማርኛ"_qs << true;
    }

    void nativeNamesByInstalledFonts()
    {
        QFETCH(QList<QFontDatabase::WritingSystem>, installed);
        QFETCH(QString, name);
        QFETCH(bool, shown);
        const ScriptCoverage fonts(installed);
        // canShow and shown must agree: shown returns the name itself when it can be drawn, and
        // nullopt otherwise.
        QCOMPARE(fonts.canShow(name), shown);
        QCOMPARE(fonts.shown(name), shown ? std::optional<QString>(name) : std::nullopt);
        // pickerTitle joins the English and native names with " · " only when a native name is
        // passed; otherwise the title is the English name alone.
        const Language language{u"xx"_qs, u"Example"_qs};
        QCOMPARE(LanguageList::pickerTitle(language, fonts.shown(name)),
                 shown ? u"Example · "_qs + name : u"Example"_qs);
    }
};

QTEST_APPLESS_MAIN(TestLanguageList)
#include "TestLanguageList.moc"
