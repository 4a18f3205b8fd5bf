#include "AudioRecorder.h"

#include "InputDevices.h"
#include "SampleConverter.h"

#include <QPointer>
#include <QPromise>

namespace {

const QString kLimitMessage = QStringLiteral("Recording reached the 10-minute limit.");
const QString kDeviceMessage = QStringLiteral("The microphone changed or was disconnected.");
const QString kSleepMessage = QStringLiteral("The computer went to sleep.");

QFuture<void> failedFuture(const AudioRecorderError &error)
{
    QPromise<void> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}

QFuture<void> finishedFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

} // namespace

// What the tap step needs, owned by one capture: touched only by the capture thread while
// it runs, and by the main thread after the capture is gone.
struct AudioRecorder::Tap
{
    Tap(const AudioFormat &format, quint64 number) : converter(format.sampleRate, format.channels), number(number) {}

    SampleConverter converter;
    Samples output;
    const quint64 number;
};

AudioRecorder::AudioRecorder(AudioEngine &engine, InputDevices &devices, MicrophoneAuthorization &authorization,
                             SleepNotifying &sleep, QObject *parent)
    : QObject(parent), m_engine(engine), m_devices(devices), m_authorization(authorization), m_sleep(sleep)
{
}

AudioRecorder::~AudioRecorder()
{
    // The capture thread uses the buffer and the meter: it must end before they do.
    m_sleepObservation.reset();
    m_capture.reset();
}

QFuture<void> AudioRecorder::start(const std::optional<QString> &inputDeviceUID)
{
    switch (m_authorization.status()) {
    case MicrophoneAuthorization::Status::authorized:
        break;
    case MicrophoneAuthorization::Status::notDetermined: {
        QPointer<AudioRecorder> self(this);
        return m_authorization.requestAccess().then(this, [self, inputDeviceUID](bool granted) {
            if (!granted)
                throw AudioRecorderError::permissionDenied();
            if (self)
                self->startCapture(inputDeviceUID);
        });
    }
    case MicrophoneAuthorization::Status::denied:
    case MicrophoneAuthorization::Status::restricted:
        return failedFuture(AudioRecorderError::permissionDenied());
    }
    try {
        startCapture(inputDeviceUID);
    } catch (const AudioRecorderError &error) {
        return failedFuture(error);
    }
    return finishedFuture();
}

void AudioRecorder::startCapture(const std::optional<QString> &inputDeviceUID)
{
    tearDown();
    m_buffer.clear();

    QString failure;
    std::unique_ptr<AudioCapture> capture = m_engine.createCapture(failure);
    if (!capture)
        throw AudioRecorderError::engineFailed(failure);

    if (inputDeviceUID) {
        if (const auto device = m_devices.lookup(*inputDeviceUID))
            capture->setInputDevice(*device);
    }

    const AudioFormat format = capture->inputFormat();
    if (!format.isUsable()) {
        if (!capture->failure().isEmpty())
            throw AudioRecorderError::engineFailed(capture->failure());
        throw AudioRecorderError::noInputDevice();
    }
    auto tap = std::make_shared<Tap>(format, m_captureNumber + 1);
    if (!tap->converter.isValid())
        throw AudioRecorderError::noInputDevice();
    tap->output.reserve(tap->converter.outputCapacity(kTapFrames));

    m_buffer.clear();
    m_meter.reset();

    const quint64 number = ++m_captureNumber;
    const QString error = capture->start(
        [this, tap](const float *interleaved, size_t frames) { tapStep(*tap, interleaved, frames); },
        [this, number] { post(kDeviceMessage, number); });
    if (!error.isEmpty()) {
        // Buffers may have arrived before the failure: the recorder is left idle and empty.
        capture.reset();
        m_buffer.clear();
        m_meter.reset();
        throw AudioRecorderError::engineFailed(error);
    }

    m_capture = std::move(capture);
    m_tap = std::move(tap);
    QPointer<AudioRecorder> self(this);
    m_sleepObservation = m_sleep.observeWillSleep([self, number] {
        if (self && self->m_captureNumber == number)
            self->notifyInterruption(kSleepMessage);
    });
}

void AudioRecorder::tapStep(Tap &tap, const float *interleaved, size_t frames)
{
    tap.output.clear();
    if (!tap.converter.process(interleaved, frames, tap.output))
        return;
    m_meter.update(tap.output.data(), tap.output.size());
    if (!m_buffer.append(tap.output.data(), tap.output.size(), kSampleLimit))
        post(kLimitMessage, tap.number);
}

void AudioRecorder::post(const QString &message, quint64 capture)
{
    // The queued call dies with the recorder, which holds it weakly in effect.
    QMetaObject::invokeMethod(
        this,
        [this, message, capture] {
            if (m_captureNumber == capture)
                notifyInterruption(message);
        },
        Qt::QueuedConnection);
}

void AudioRecorder::tearDown()
{
    m_sleepObservation.reset();
    // Messages still on their way from the old capture are dropped from here on.
    ++m_captureNumber;
    m_capture.reset();
    if (m_tap) {
        // What the resampler still holds belongs to the end of the recording.
        Samples rest;
        m_tap->converter.flush(rest);
        m_buffer.append(rest.data(), rest.size(), kSampleLimit);
        m_tap.reset();
    }
}

void AudioRecorder::stop()
{
    tearDown();
}

Samples AudioRecorder::takeSamples()
{
    return m_buffer.take();
}

float AudioRecorder::level() const
{
    return m_meter.value();
}
