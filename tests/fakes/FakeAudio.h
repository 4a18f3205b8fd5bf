#pragma once
// Fakes of the audio platform: an engine whose captures the test drives by hand, a source
// list, microphone authorization and sleep notification.

#include "platform/AudioEngine.h"
#include "platform/AudioSources.h"
#include "platform/MicrophoneAuthorization.h"
#include "platform/SleepNotifying.h"

#include <QPromise>
#include <QFuture>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class FakeAudioEngine;

class FakeAudioCapture : public AudioCapture
{
public:
    explicit FakeAudioCapture(FakeAudioEngine &engine);
    ~FakeAudioCapture() override;

    void setInputDevice(quint32 deviceID) override;
    AudioFormat inputFormat() override;
    QString start(Tap tap, ChangeHandler changed) override;
    QString failure() const override { return m_failure; }

    Tap tap;
    ChangeHandler changed;

private:
    FakeAudioEngine &m_engine;
    QString m_failure;
};

class FakeAudioEngine : public AudioEngine
{
public:
    // What the next captures do.
    QString createFailure;          // createCapture fails with it
    AudioFormat format{48000, 2};   // inputFormat answers it
    QString formatFailure;          // inputFormat fails with it (format unusable)
    QString startFailure;           // start fails with it

    // What happened.
    int created = 0;
    int alive = 0;
    std::optional<quint32> device;  // the device the last capture was given
    // Set on the recorder's start thread, read by the tests on theirs.
    std::atomic<FakeAudioCapture *> running = nullptr;

    std::unique_ptr<AudioCapture> createCapture(QString &failure) override
    {
        if (!createFailure.isEmpty()) {
            failure = createFailure;
            return nullptr;
        }
        ++created;
        device.reset();
        return std::make_unique<FakeAudioCapture>(*this);
    }

    // As the capture thread would: one buffer of interleaved frames into the running tap.
    void deliver(const std::vector<float> &interleaved)
    {
        std::lock_guard guard(lock);
        if (FakeAudioCapture *capture = running; capture && capture->tap)
            capture->tap(interleaved.data(), interleaved.size() / size_t(std::max(1, format.channels)));
    }
    void changeDevice()
    {
        std::lock_guard guard(lock);
        if (FakeAudioCapture *capture = running; capture && capture->changed)
            capture->changed();
    }

    std::recursive_mutex lock; // stands for the capture thread: held while it calls back
};

inline FakeAudioCapture::FakeAudioCapture(FakeAudioEngine &engine) : m_engine(engine)
{
    ++m_engine.alive;
}

inline FakeAudioCapture::~FakeAudioCapture()
{
    std::lock_guard guard(m_engine.lock);
    --m_engine.alive;
    if (m_engine.running == this)
        m_engine.running = nullptr;
}

inline void FakeAudioCapture::setInputDevice(quint32 deviceID)
{
    m_engine.device = deviceID;
}

inline AudioFormat FakeAudioCapture::inputFormat()
{
    if (!m_engine.formatFailure.isEmpty()) {
        m_failure = m_engine.formatFailure;
        return {};
    }
    return m_engine.format;
}

inline QString FakeAudioCapture::start(Tap newTap, ChangeHandler newChanged)
{
    if (!m_engine.startFailure.isEmpty()) {
        // A real stream can deliver before it fails.
        const std::vector<float> loud(4096 * size_t(std::max(1, m_engine.format.channels)), 0.5f);
        newTap(loud.data(), 4096);
        return m_failure = m_engine.startFailure;
    }
    std::lock_guard guard(m_engine.lock);
    tap = std::move(newTap);
    changed = std::move(newChanged);
    m_engine.running = this;
    return {};
}

class FakeAudioSources : public AudioSources
{
public:
    std::vector<AudioSource> list;
    bool readable = true;

    std::optional<std::vector<AudioSource>> sources() override
    {
        if (!readable)
            return std::nullopt;
        return list;
    }
    std::optional<AudioSource> source(const QString &uid) override
    {
        if (!readable)
            return std::nullopt;
        for (const AudioSource &s : list)
            if (s.uid == uid)
                return s;
        return std::nullopt;
    }
};

// Answers every request at once (the permission service's fake keeps requests open).
class ImmediateMicrophoneAuthorization : public MicrophoneAuthorization
{
public:
    Status state = Status::authorized;
    bool answer = true; // what a request answers
    int requests = 0;

    Status status() override { return state; }
    QFuture<bool> requestAccess() override
    {
        ++requests;
        return QtFuture::makeReadyFuture(answer);
    }
};

class FakeSleepNotifying : public SleepNotifying
{
public:
    class FakeObservation : public Observation
    {
    public:
        FakeObservation(FakeSleepNotifying &owner, std::function<void()> handler)
            : owner(owner), handler(std::move(handler))
        {
            owner.observations.push_back(this);
        }
        ~FakeObservation() override { std::erase(owner.observations, this); }
        FakeSleepNotifying &owner;
        std::function<void()> handler;
    };

    bool available = true;
    std::vector<FakeObservation *> observations;

    std::unique_ptr<Observation> observeWillSleep(std::function<void()> handler) override
    {
        if (!available)
            return nullptr;
        return std::make_unique<FakeObservation>(*this, std::move(handler));
    }
    // The system is about to sleep (main thread).
    void sleep()
    {
        const auto current = observations;
        for (FakeObservation *o : current)
            o->handler();
    }
};
