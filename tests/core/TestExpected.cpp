#include "core/Expected.h"

#include <QString>
#include <QTest>

#include <memory>

class TestExpected : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A value and an error of the same type stay apart: which one it is decides, not the type.
    void sameTypeForValueAndError()
    {
        const Expected<QString, QString> value(QStringLiteral("text"));
        QVERIFY(value.hasValue());
        QCOMPARE(*value, QStringLiteral("text"));
        QCOMPARE(value->size(), 4);

        const auto failed = Expected<QString, QString>::failure(QStringLiteral("why"));
        QVERIFY(!failed);
        QCOMPARE(failed.error(), QStringLiteral("why"));
    }

    // A value that can only be moved is handed on, not copied.
    void moveOnlyValue()
    {
        Expected<std::unique_ptr<int>, int> made(std::make_unique<int>(7));
        QVERIFY(made);
        const std::unique_ptr<int> taken = std::move(*made);
        QCOMPARE(*taken, 7);
    }

    void nothingBackButAnError()
    {
        const Expected<void, int> done;
        QVERIFY(done);
        const auto failed = Expected<void, int>::failure(3);
        QVERIFY(!failed.hasValue());
        QCOMPARE(failed.error(), 3);
    }
};

QTEST_GUILESS_MAIN(TestExpected)
#include "TestExpected.moc"
