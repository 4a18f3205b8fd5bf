#pragma once

#include "dictation/AudioRecording.h"

#include <QTest>

// Starts the recorder and waits (running the event loop) for the outcome: the error when the
// start failed, none when it is recording.
inline std::optional<AudioRecorderError> startRecorder(AudioRecording &recorder, const std::optional<QString> &uid,
                                                       int timeoutMs)
{
    QFuture<void> future = recorder.start(uid);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs))
        qFatal("start did not finish");
    try {
        future.waitForFinished();
    } catch (const AudioRecorderError &error) {
        return error;
    }
    return std::nullopt;
}
