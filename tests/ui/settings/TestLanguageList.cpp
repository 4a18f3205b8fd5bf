// The Language & Text pane's rules: which languages are listed and what a switch does.
#include "LanguageCodes.h"
#include "ui/settings/LanguageList.h"

#include <QSet>
#include <QTest>

class TestLanguageList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listedLanguages_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<QStringList>("extras"); // after the common languages

        QTest::newRow("en, ja collapsed: the common languages alone") << QStringList{u"en"_qs, u"ja"_qs} << false
                                                                      << QStringList{};
        QTest::newRow("en, eu collapsed: Basque after them") << QStringList{u"en"_qs, u"eu"_qs} << false
                                                             << QStringList{u"eu"_qs};
        QTest::newRow("extras in the catalogue's order, not the selection's")
            << QStringList{u"sw"_qs, u"eu"_qs, u"en"_qs} << false << QStringList{u"eu"_qs, u"sw"_qs};
    }

    void listedLanguages()
    {
        QFETCH(QStringList, selected);
        QFETCH(bool, showAll);
        QFETCH(QStringList, extras);
        QCOMPARE(codes(LanguageList::listed(selected, showAll)), commonCodes() + extras);
    }

    void expandedListsEveryLanguageOnce()
    {
        const QStringList listed = codes(LanguageList::listed({u"en"_qs, u"eu"_qs}, true));
        QCOMPARE(listed.size(), LanguageCatalogue::all().size());
        QCOMPARE(listed.mid(0, 26), commonCodes());
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()).size(), listed.size());
        QCOMPARE(LanguageList::expandTitle(false), QStringLiteral("Show All 98 Languages"));
        QCOMPARE(LanguageList::expandTitle(true), QStringLiteral("Show Fewer Languages"));
    }

    void toggling_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("after");

        QTest::newRow("on appends") << QStringList{u"en"_qs} << "fr" << true << QStringList{u"en"_qs, u"fr"_qs};
        QTest::newRow("off removes") << QStringList{u"en"_qs, u"fr"_qs} << "en" << false << QStringList{u"fr"_qs};
        QTest::newRow("off removes every occurrence") << QStringList{u"fr"_qs, u"en"_qs, u"fr"_qs} << "fr" << false
                                                      << QStringList{u"en"_qs};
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

};

QTEST_APPLESS_MAIN(TestLanguageList)
#include "TestLanguageList.moc"
