/*
 * The fakes keep what they were asked in public fields for the test to check: the recorder logs
 * its start arguments and counts stops and takes, the transcriber and delivery log one Call per
 * request, and the sounds fake appends each sound played.
 */
#pragma once
// Scriptable stand-ins for the coordinator's collaborators. Each async call hands out a
// future whose promise the test settles when it wants, so late and out-of-order results
// can be played exactly.

#include "dictation/AudioRecording.h"
#include "dictation/ModelResolving.h"
#include "dictation/TextDelivering.h"
#include "dictation/Transcribing.h"
#include "platform/SoundPlaying.h"

#include <QPromise>

#include <memory>
#include <vector>

// Holds one started promise per call, in call order, so index i is the i-th call; keeping each
// promise behind a shared pointer keeps references from at() and last() valid after later add()
// calls grow the vector.
template <typename T> class PendingCalls
{
public:
    QFuture<T> add()
    {
        auto promise = std::make_shared<QPromise<T>>();
        // Started before the future is handed out, so the caller sees it running until the test
        // settles it.
        promise->start();
        m_promises.push_back(promise);
        return promise->future();
    }
    int count() const { return int(m_promises.size()); }
    // at() throws for an index past the calls made so far; last() needs at least one call.
    QPromise<T> &at(int i) { return *m_promises.at(size_t(i)); }
    QPromise<T> &last() { return *m_promises.back(); }

    // Only for non-void results; U lets a value convertible to T be passed, such as a string
    // literal for a QString.
    template <typename U = T> void succeed(int i, const U &value) requires(!std::is_void_v<T>)
    {
        at(i).addResult(value);
        at(i).finish();
    }
    void succeed(int i) requires std::is_void_v<T> { at(i).finish(); }
    // The exception is set before finishing, so a waiter sees the error and not an empty result.
    template <typename E> void fail(int i, const E &error)
    {
        at(i).setException(std::make_exception_ptr(error));
        at(i).finish();
    }

private:
    std::vector<std::shared_ptr<QPromise<T>>> m_promises;
};

class FakeRecorder : public AudioRecording
{
public:
    // When true, start() succeeds at once; otherwise the test settles starts.at(i).
    bool startsImmediately = true;
    PendingCalls<void> starts;
    std::vector<std::optional<QString>> startedWith;
    int stopCount = 0;
    int takeCount = 0;
    Samples buffer;

    // The uid is logged before the promise is added, so startedWith and starts share indices; with
    // startsImmediately the newest promise is finished at once and the returned future is already
    // done.
    QFuture<void> start(const std::optional<QString> &uid) override
    {
        startedWith.push_back(uid);
        auto future = starts.add();
        if (startsImmediately)
            starts.succeed(starts.count() - 1);
        return future;
    }
    void stop() override { ++stopCount; }
    Samples takeSamples() override
    {
        ++takeCount;
        // Hands over the buffer and leaves it empty, so a second take without a fill returns no
        // samples.
        return std::exchange(buffer, {});
    }
    float level() const override { return 0.f; }

    // Plays an interruption from the recording side through the base class's notifyInterruption.
    void interrupt(const QString &message) { notifyInterruption(message); }
    // Stands for count captured samples, each 0.1.
    void fill(size_t count) { buffer.assign(count, 0.1f); }
};

class FakeTranscriber : public Transcribing
{
public:
    struct Call
    {
        size_t sampleCount;
        QString modelPath;
        LanguageSelection language;
    };
    PendingCalls<QString> pending;
    std::vector<Call> calls;
    int cancelCount = 0;
    int unloadCount = 0;

    QFuture<QString> transcribe(const Samples &samples, const QString &modelPath,
                                const LanguageSelection &language) override
    {
        // Only the sample count is kept, not the samples themselves.
        calls.push_back({samples.size(), modelPath, language});
        return pending.add();
    }
    void prepare(const QString &modelPath) override { prepared.push_back(modelPath); }
    void cancel() override { ++cancelCount; }
    void unload() override { ++unloadCount; }
    std::vector<QString> prepared;
};

class FakeDelivery : public TextDelivering
{
public:
    struct Call
    {
        QString text;
        std::optional<InsertionTarget> target;
        InsertionMode mode;
        bool clipboardFallback;
    };
    PendingCalls<DeliveryOutcome> pending;
    std::vector<Call> calls;

    QFuture<DeliveryOutcome> deliver(const QString &text, const std::optional<InsertionTarget> &target,
                                     InsertionMode mode, bool clipboardFallback) override
    {
        // Every delivery stays pending, so its outcome arrives only when the test settles
        // pending.at(i).
        calls.push_back({text, target, mode, clipboardFallback});
        return pending.add();
    }
};

class FakeModels : public ModelResolving
{
public:
    // The ids that count as installed; each resolves to "/models/<id>.bin".
    QStringList installed{QStringLiteral("base")};

    std::optional<QString> modelURL(const std::optional<QString> &modelID) const override
    {
        // A missing id is treated like an id that is not installed.
        if (!modelID || !installed.contains(*modelID))
            return std::nullopt;
        return QStringLiteral("/models/%1.bin").arg(*modelID);
    }
};

class FakeSounds : public SoundPlaying
{
public:
    std::vector<Sound> played;
    void play(Sound sound) override { played.push_back(sound); }
};
