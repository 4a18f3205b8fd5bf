#pragma once

#include "platform/FocusedElement.h"

#include <QTest>

// The focused element of an application, waiting (with the event loop running) for the
// look-up to finish.
inline std::shared_ptr<FocusedElement> awaitFocus(FocusedElementSource &source, qint32 pid, int timeoutMs = 5000)
{
    QFuture<std::shared_ptr<FocusedElement>> future = source.focusedElement(pid);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs) || future.isCanceled())
        return nullptr;
    return future.result();
}
