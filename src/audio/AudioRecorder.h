#pragma once
// Captures the microphone while a dictation records: each buffer of the input is converted
// to 16 kHz mono float (first channel), metered and appended under a ten-minute limit.
// Interruptions (limit, device change, sleep) are only reported, on the main thread.

#include "LevelMeter.h"
#include "SampleBuffer.h"
#include "dictation/AudioRecording.h"
#include "platform/AudioEngine.h"
#include "platform/MicrophoneAuthorization.h"
#include "platform/SleepNotifying.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

class InputDevices;

class AudioRecorder : public QObject, public AudioRecording
{
    Q_OBJECT
public:
    // Ten minutes at 16 kHz.
    static constexpr size_t kSampleLimit = 9'600'000;
    static constexpr size_t kTapFrames = 4096;

    AudioRecorder(AudioEngine &engine, InputDevices &devices, MicrophoneAuthorization &authorization,
                  SleepNotifying &sleep, QObject *parent = nullptr);
    ~AudioRecorder() override;

    // The sound server is asked on a worker thread: a slow or stopped server never holds up
    // the caller. A stop() before the start has finished closes the new capture as soon as
    // it is made.
    QFuture<void> start(const std::optional<QString> &inputDeviceUID) override;
    void stop() override;
    Samples takeSamples() override;
    float level() const override;

    // True between a successful start and the next tear-down.
    bool isCapturing() const { return m_capture != nullptr; }

private:
    struct Tap;
    struct Starting;

    QFuture<void> launch(const std::optional<QString> &inputDeviceUID);
    // On the worker: makes and starts the capture; throws AudioRecorderError.
    void prepare(Starting &starting, const std::optional<QString> &inputDeviceUID);
    // Back on the main thread: takes the capture over, or closes it when stopped meanwhile.
    void adopt(const std::shared_ptr<Starting> &starting);
    void tearDown();
    void tapStep(Tap &tap, const float *interleaved, size_t frames);
    // Posts a message to the main thread; it is delivered only if the capture that raised
    // it is still the current one.
    void post(const QString &message, quint64 capture);

    AudioEngine &m_engine;
    InputDevices &m_devices;
    MicrophoneAuthorization &m_authorization;
    SleepNotifying &m_sleep;

    SampleBuffer m_buffer;
    LevelMeter m_meter;
    std::shared_ptr<Tap> m_tap;
    std::unique_ptr<AudioCapture> m_capture;
    std::unique_ptr<SleepNotifying::Observation> m_sleepObservation;
    quint64 m_captureNumber = 0; // main thread only
    // The capture whose buffers count; the tap drops those of any other.
    std::atomic<quint64> m_liveCapture{0};
    std::vector<std::shared_ptr<Starting>> m_starting;
    QThreadPool m_startThreads;
};
