#pragma once
// The few ways Parlo waits for a QFuture: on a context object's thread, bounded in time, on
// another object's thread, or already failed. Each settles exactly once, and a context that
// is destroyed first ends the wait quietly (QFuture::then(context, …) asserts instead).

#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace Futures {

// What a waiter receives for a future its producer cancelled: a job is never left hanging.
struct Cancelled : std::runtime_error
{
    Cancelled() : std::runtime_error("cancelled") {}
};

// A future that has already failed with `failure`.
template <typename T = void> QFuture<T> failed(std::exception_ptr failure)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::move(failure));
    promise.finish();
    return promise.future();
}
template <typename T = void, typename E> QFuture<T> failed(const E &error)
{
    return failed<T>(std::make_exception_ptr(error));
}

// Hands `onValue` the future's value, or `onFailure` its exception (Cancelled when it was
// cancelled), on `context`'s thread without blocking it. Nothing runs once `context` is gone.
template <typename T, typename OnValue, typename OnFailure>
void whenSettled(QFuture<T> future, QObject *context, OnValue onValue, OnFailure onFailure)
{
    auto settle = [onValue, onFailure](QFuture<T> settled) {
        std::exception_ptr failure;
        try {
            settled.waitForFinished(); // rethrows the producer's exception
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure && settled.isCanceled())
            failure = std::make_exception_ptr(Cancelled());
        if (failure) {
            onFailure(failure);
            return;
        }
        if constexpr (std::is_void_v<T>)
            onValue();
        else
            onValue(settled.result());
    };
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, settle] {
        watcher->deleteLater();
        settle(watcher->future());
    });
    watcher->setFuture(future);
}

// The future's value, or `fallback` when it has none within `bound` (a failed or cancelled
// future has none). Settled on `context`'s thread; a context destroyed first ends the chain.
template <typename T>
QFuture<T> within(QFuture<T> future, std::chrono::milliseconds bound, T fallback, QObject *context)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    auto settle = [promise](T value) {
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(value));
        promise->finish();
    };
    future.then(context, [settle](T value) { settle(std::move(value)); });
    QTimer::singleShot(bound, context, [settle, fallback] { settle(fallback); });
    return promise->future();
}

// Runs `work` on `context`'s thread and gives its result as a future, cancelled when the
// context is gone before it ran.
template <typename T, typename Work> QFuture<T> onThreadOf(QObject *context, Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    // Dropped unrun with its context, the call's promise cancels the future as it goes.
    if (!context || !QMetaObject::invokeMethod(context, [promise, work] {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
            promise->finish();
        })) {
        future.cancel();
        promise->finish();
    }
    return future;
}

} // namespace Futures
