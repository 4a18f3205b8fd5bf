// The future patterns' contracts: each settles once, on the thread it promises, carries a
// producer's failure, and goes quiet when its context is gone.
#include "core/Futures.h"

#include <QPointer>
#include <QTest>
#include <QThread>

#include <optional>

namespace {

struct Refused : std::runtime_error
{
    Refused() : std::runtime_error("refused") {}
};

// A QObject living on a thread of its own, for the "runs on the right thread" cases.
class Worker
{
public:
    Worker()
    {
        object->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, object, &QObject::deleteLater);
        thread.start();
    }
    ~Worker()
    {
        thread.quit();
        thread.wait();
    }
    QThread thread;
    QObject *object = new QObject;
};

// How a whenSettled wait ended.
struct Settled
{
    int values = 0;
    int failures = 0;
    std::optional<int> value;
    std::exception_ptr failure;
    QThread *thread = nullptr;
};

template <typename T> void watch(QFuture<T> future, QObject *context, Settled &out)
{
    Futures::whenSettled(
        future, context,
        [&out](auto... value) {
            ++out.values;
            if constexpr (sizeof...(value) == 1)
                out.value = (value, ...);
            out.thread = QThread::currentThread();
        },
        [&out](std::exception_ptr failure) {
            ++out.failures;
            out.failure = failure;
            out.thread = QThread::currentThread();
        });
}

template <typename E> bool holds(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

class TestFutures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedCarriesTheException()
    {
        QFuture<void> none = Futures::failed(Refused());
        QVERIFY(none.isFinished());
        QVERIFY_THROWS_EXCEPTION(Refused, none.waitForFinished());

        QFuture<int> some = Futures::failed<int>(std::make_exception_ptr(Refused()));
        QVERIFY(some.isFinished());
        QCOMPARE(some.resultCount(), 0);
        QVERIFY_THROWS_EXCEPTION(Refused, some.waitForFinished());
    }

    // Settled by a value, an exception or a cancellation on another thread: exactly one
    // handler runs, once, on the context's thread.
    void whenSettledHandsOverOnce_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("value") << "value";
        QTest::newRow("exception") << "exception";
        QTest::newRow("cancelled") << "cancelled";
        QTest::newRow("dropped promise") << "dropped promise";
    }
    void whenSettledHandsOverOnce()
    {
        QFETCH(QString, end);
        QObject context;
        Settled settled;
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        watch(promise->future(), &context, settled);
        QCoreApplication::processEvents();
        QCOMPARE(settled.values + settled.failures, 0); // nothing yet
        std::unique_ptr<QThread> producer(QThread::create([promise = std::move(promise), end]() mutable {
            if (end == QLatin1String("value")) {
                promise->addResult(7);
                promise->finish();
            } else if (end == QLatin1String("exception")) {
                promise->setException(std::make_exception_ptr(Refused()));
                promise->finish();
            } else if (end == QLatin1String("cancelled")) {
                promise->future().cancel();
                promise->finish();
            }
            promise.reset(); // a dropped promise cancels as it goes
        }));
        producer->start();
        QVERIFY(producer->wait(60000));
        QTRY_COMPARE_WITH_TIMEOUT(settled.values + settled.failures, 1, 60000);
        QCOMPARE(settled.thread, QThread::currentThread());
        if (end == QLatin1String("value")) {
            QCOMPARE(settled.values, 1);
            QCOMPARE(settled.value, 7);
        } else if (end == QLatin1String("exception")) {
            QVERIFY(holds<Refused>(settled.failure));
        } else {
            QVERIFY(holds<Futures::Cancelled>(settled.failure));
        }
        // Nothing more is handed over later.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(settled.values + settled.failures, 1);
    }

    void whenSettledVoid()
    {
        QObject context;
        Settled settled;
        watch(QtFuture::makeReadyFuture(), &context, settled);
        QTRY_COMPARE(settled.values, 1);
        QCOMPARE(settled.failures, 0);
        QCOMPARE(settled.thread, QThread::currentThread());

        Settled failed;
        watch(Futures::failed(Refused()), &context, failed);
        QTRY_COMPARE(failed.failures, 1);
        QVERIFY(holds<Refused>(failed.failure));
    }

    // The context went away (Parlo quitting mid-job): the result goes nowhere.
    void whenSettledAfterTheContextIsGone()
    {
        Settled settled;
        QPromise<int> promise;
        promise.start();
        {
            QObject context;
            watch(promise.future(), &context, settled);
        }
        promise.addResult(1);
        promise.finish();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(settled.values + settled.failures, 0);
    }

    // A value in time wins, later ones are ignored; no value (never, failed, cancelled) ends
    // with the fallback once the bound has passed.
    void withinSettlesOnce_data()
    {
        QTest::addColumn<QString>("producer");
        QTest::addColumn<int>("expected");
        QTest::newRow("answers") << "answers" << 1;
        QTest::newRow("never answers") << "never" << -1;
        QTest::newRow("fails") << "fails" << -1;
        QTest::newRow("is cancelled") << "cancelled" << -1;
    }
    void withinSettlesOnce()
    {
        QFETCH(QString, producer);
        QFETCH(int, expected);
        QObject context;
        QPromise<int> promise;
        promise.start();
        // The answer is given before the loop runs; the bound is never waited for then.
        const auto bound = producer == QLatin1String("answers") ? std::chrono::hours(1) : std::chrono::milliseconds(20);
        QFuture<int> bounded = Futures::within(promise.future(), bound, -1, &context);
        if (producer == QLatin1String("answers")) {
            promise.addResult(1);
            promise.finish();
        } else if (producer == QLatin1String("fails")) {
            promise.setException(std::make_exception_ptr(Refused()));
            promise.finish();
        } else if (producer == QLatin1String("cancelled")) {
            promise.future().cancel();
            promise.finish();
        }
        QTRY_VERIFY_WITH_TIMEOUT(bounded.isFinished(), 60000);
        QCOMPARE(bounded.resultCount(), 1);
        QCOMPARE(bounded.result(), expected);
        if (producer == QLatin1String("never")) {
            // Too late: the fallback stays the one answer.
            promise.addResult(1);
            promise.finish();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCOMPARE(bounded.resultCount(), 1);
            QCOMPARE(bounded.result(), -1);
        }
    }

    // The value is handed on from the context's thread, not the producer's.
    void withinContinuesOnTheContextThread()
    {
        Worker worker;
        QPromise<int> promise;
        promise.start();
        QThread *settledOn = nullptr;
        QFuture<int> bounded = Futures::within(promise.future(), std::chrono::hours(1), -1, worker.object);
        QFuture<void> seen = bounded.then(QtFuture::Launch::Sync, [&settledOn](int) { settledOn = QThread::currentThread(); });
        promise.addResult(5);
        promise.finish();
        seen.waitForFinished();
        QCOMPARE(bounded.result(), 5);
        QCOMPARE(settledOn, &worker.thread);
    }

    void onThreadOfRunsThere()
    {
        Worker worker;
        QFuture<QThread *> ran = Futures::onThreadOf<QThread *>(worker.object, [] { return QThread::currentThread(); });
        QCOMPARE(ran.result(), &worker.thread);

        bool done = false;
        QFuture<void> unit = Futures::onThreadOf<void>(worker.object, [&done] { done = true; });
        unit.waitForFinished();
        QVERIFY(done);
        QVERIFY(!unit.isCanceled());
    }

    // No context, or one gone before the call ran: cancelled, never a finished future without
    // a value.
    void onThreadOfWithoutItsContext()
    {
        QFuture<int> none = Futures::onThreadOf<int>(nullptr, [] { return 1; });
        QVERIFY(none.isFinished());
        QVERIFY(none.isCanceled());

        // An object of no thread never gets to the call: it is dropped with the object.
        auto *object = new QObject;
        object->moveToThread(nullptr);
        bool ran = false;
        QFuture<int> dropped = Futures::onThreadOf<int>(object, [&ran] {
            ran = true;
            return 1;
        });
        QVERIFY(!dropped.isFinished());
        delete object;
        QVERIFY(dropped.isFinished());
        QVERIFY(dropped.isCanceled());
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(TestFutures)
#include "TestFutures.moc"
