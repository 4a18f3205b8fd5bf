// The clipboard read as Parlo reads it before a paste, from owners that offer exactly the
// targets of each case: a bare X client on the session's real X server, as browsers, editors
// and toolkits other than Qt are, which offer their own mix of names for the same text.
#include "BareOwner.h"
#include "platform/freedesktop/X11SelectionReader.h"

#include <QTest>

class TestSelectionReaderDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every format comes back with its bytes; the text once, as "text/plain", under whichever
    // name its owner gave it.
    void readsEveryFormatTheOwnerOffers_data()
    {
        QTest::addColumn<Formats>("offered");
        QTest::addColumn<QSet<QByteArray>>("unanswered");
        QTest::addColumn<QList<QPair<QString, QByteArray>>>("read");
        QTest::addColumn<bool>("whole");
        const QByteArray png("\x89PNG\r\n\x1a\n picture", 17);
        using Read = QList<QPair<QString, QByteArray>>;
        const QSet<QByteArray> none;
        QTest::newRow("text/plain beside rich formats")
            << Formats{{"text/plain", "plain words"}, {"text/html", "<b>rich</b> words"}, {"image/png", png}} << none
            << Read{{u"text/plain"_qs, "plain words"}, {u"text/html"_qs, "<b>rich</b> words"}, {u"image/png"_qs, png}}
            << true;
        QTest::newRow("text/plain alone") << Formats{{"text/plain", "plain words"}} << none
                                          << Read{{u"text/plain"_qs, "plain words"}} << true;
        QTest::newRow("UTF8_STRING preferred")
            << Formats{{"text/html", "<i>é</i>"}, {"text/plain", "plain"}, {"UTF8_STRING", "é"}} << none
            << Read{{u"text/plain"_qs, "é"}, {u"text/html"_qs, "<i>é</i>"}} << true;
        QTest::newRow("STRING in Latin-1") << Formats{{"STRING", "caf\xe9"}} << none << Read{{u"text/plain"_qs, "café"}}
                                           << true;
        // GTK 4 names its text "text/plain;charset=utf-8" first: Qt does not offer that name
        // for "text/plain", so it is kept by its own.
        QTest::newRow("GTK 4 text")
            << Formats{{"text/plain;charset=utf-8", "gtk é"}, {"UTF8_STRING", "gtk é"}, {"text/html", "<p>gtk</p>"}} << none
            << Read{{u"text/plain"_qs, "gtk é"}, {u"text/plain;charset=utf-8"_qs, "gtk é"}, {u"text/html"_qs, "<p>gtk</p>"}}
            << true;
        QTest::newRow("GTK 4 text alone")
            << Formats{{"text/plain;charset=utf-8", "gtk"}} << none
            << Read{{u"text/plain"_qs, "gtk"}, {u"text/plain;charset=utf-8"_qs, "gtk"}} << true;
        // An owner that hangs on one format: the rest is read, and the contents say that
        // something is missing.
        QTest::newRow("an image never sent")
            << Formats{{"text/plain", "plain words"}, {"image/png", png}} << QSet<QByteArray>{"image/png"}
            << Read{{u"text/plain"_qs, "plain words"}} << false;
        QTest::newRow("text never sent")
            << Formats{{"UTF8_STRING", "words"}, {"text/html", "<b>w</b>"}} << QSet<QByteArray>{"UTF8_STRING"}
            << Read{} << false;
    }

    void readsEveryFormatTheOwnerOffers()
    {
        QFETCH(Formats, offered);
        QFETCH(QSet<QByteArray>, unanswered);
        BareOwner owner(offered, "CLIPBOARD", unanswered);
        QVERIFY2(owner.owning(), "needs the desktop session's X server");
        const PasteboardContents contents = X11SelectionReader::read(Pasteboarding::Selection::clipboard);
        QTEST(contents.formats, "read");
        QTEST(contents.whole, "whole");
    }
};

QTEST_GUILESS_MAIN(TestSelectionReaderDesktop)
#include "TestSelectionReaderDesktop.moc"
