// When the guard gives the clipboard back and when it leaves it alone.
#include "FakePasteboard.h"
#include "delivery/ClipboardGuard.h"

#include <QTest>

// Lets QTest columns and QFETCH carry PasteboardContents.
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
        QTest::addColumn<bool>("primary");

        const PasteboardContents text{{{QStringLiteral("text/plain"), "before"}}};
        const PasteboardContents image{{{QStringLiteral("image/png"), "png-bytes"},
                                        {QStringLiteral("image/bmp"), "bmp-bytes"}}};
        const PasteboardContents transcript{{{QStringLiteral("text/plain"), "transcript"}}};
        const PasteboardContents userCopy{{{QStringLiteral("text/plain"), "user"}}};

        QTest::newRow("text back") << text << false << text << false;
        QTest::newRow("image back, every format") << image << false << image << false;
        // With nothing to give back, restoring leaves the transcript in place.
        QTest::newRow("empty clipboard keeps the transcript") << PasteboardContents{} << false << transcript << false;
        QTest::newRow("newer copy wins over text") << text << true << userCopy << false;
        QTest::newRow("newer copy wins on an empty clipboard") << PasteboardContents{} << true << userCopy << false;
        // The primary rows run the same steps against the primary selection, with the clipboard as
        // the untouched one.
        QTest::newRow("selection back") << image << false << image << true;
        QTest::newRow("newer selection wins") << text << true << userCopy << true;
    }

    void restores()
    {
        QFETCH(PasteboardContents, before);
        QFETCH(bool, userCopies);
        QFETCH(PasteboardContents, after);

        QFETCH(bool, primary);
        const auto selection = primary ? Pasteboarding::Selection::primary : Pasteboarding::Selection::clipboard;
        const auto other = primary ? Pasteboarding::Selection::clipboard : Pasteboarding::Selection::primary;

        FakePasteboard board;
        const PasteboardContents untouched{{{QStringLiteral("text/plain"), "the other selection"}}};
        // The other selection is seeded so that any write the guard makes outside its own
        // selection fails the last check.
        board.setContents(untouched, other);
        // Empty rows leave the selection unset, as on a fresh board.
        if (!before.isEmpty())
            board.setContents(before, selection);
        ClipboardGuard guard(board, selection);
        // The snapshot is taken just before put, so restore() has the earlier contents to give
        // back.
        guard.put(QStringLiteral("transcript"), board.contents(selection));
        QCOMPARE(board.string(selection), QStringLiteral("transcript"));
        // The guard's recorded count matches the board's after its own write, which is what
        // stillOurs() compares against.
        QCOMPARE(guard.ourChangeCount(), board.changeCount(selection));
        // A user's copy raises the change count past the guard's, so stillOurs() turns false and
        // restore() keeps the user's copy.
        if (userCopies)
            board.setString(QStringLiteral("user"), selection);
        QCOMPARE(guard.stillOurs(), !userCopies);
        guard.restore();
        QCOMPARE(board.contents(selection), after);
        QCOMPARE(board.contents(other), untouched);
    }
};

QTEST_GUILESS_MAIN(TestClipboardGuard)
#include "TestClipboardGuard.moc"
