// When the guard gives the clipboard back and when it leaves it alone.
#include "FakePasteboard.h"
#include "delivery/ClipboardGuard.h"

#include <QTest>

Q_DECLARE_METATYPE(PasteboardContents)

class TestClipboardGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restores_data()
    {
        QTest::addColumn<PasteboardContents>("before");
        QTest::addColumn<bool>("userCopies");
        QTest::addColumn<PasteboardContents>("after");

        const PasteboardContents text{{{QStringLiteral("text/plain"), "before"}}};
        const PasteboardContents image{{{QStringLiteral("image/png"), "png-bytes"},
                                        {QStringLiteral("image/bmp"), "bmp-bytes"}}};
        const PasteboardContents transcript{{{QStringLiteral("text/plain"), "transcript"}}};
        const PasteboardContents userCopy{{{QStringLiteral("text/plain"), "user"}}};

        QTest::newRow("text back") << text << false << text;
        QTest::newRow("image back, every format") << image << false << image;
        QTest::newRow("empty clipboard keeps the transcript") << PasteboardContents{} << false << transcript;
        QTest::newRow("newer copy wins over text") << text << true << userCopy;
        QTest::newRow("newer copy wins on an empty clipboard") << PasteboardContents{} << true << userCopy;
    }

    void restores()
    {
        QFETCH(PasteboardContents, before);
        QFETCH(bool, userCopies);
        QFETCH(PasteboardContents, after);

        FakePasteboard board;
        if (!before.isEmpty())
            board.setContents(before);
        ClipboardGuard guard(board);
        guard.put(QStringLiteral("transcript"));
        QCOMPARE(board.string(), QStringLiteral("transcript"));
        QCOMPARE(guard.ourChangeCount(), board.changeCount());
        if (userCopies)
            board.setString(QStringLiteral("user"));
        guard.restore();
        QCOMPARE(board.contents(), after);
    }
};

QTEST_GUILESS_MAIN(TestClipboardGuard)
#include "TestClipboardGuard.moc"
