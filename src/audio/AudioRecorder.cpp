#include "AudioRecorder.h"

#include "AudioMessages.h"
#include "InputDevices.h"
#include "SampleConverter.h"
#include "core/Futures.h"

#include <QPointer>
#include <QPromise>

namespace {

const QString kLimitMessage = AudioMessages::limitReached();
const QString kDeviceMessage = AudioMessages::deviceChanged();
const QString kSleepMessage = AudioMessages::wentToSleep();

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

// One start on its way: made on the worker, taken over on the main thread.
struct AudioRecorder::Starting
{
    explicit Starting(quint64 number) : number(number) {}

    const quint64 number;
    QPromise<void> promise;
    std::unique_ptr<AudioCapture> capture;
    std::shared_ptr<Tap> tap;
    std::exception_ptr failure;
};

AudioRecorder::AudioRecorder(AudioEngine &engine, InputDevices &devices, MicrophoneAuthorization &authorization,
                             SleepNotifying &sleep, QObject *parent)
    : QObject(parent), m_engine(engine), m_devices(devices), m_authorization(authorization), m_sleep(sleep)
{
    // One start at a time, in order.
    m_startThreads.setMaxThreadCount(1);
}

AudioRecorder::~AudioRecorder()
{
    // The capture thread uses the buffer and the meter: every capture, running or still
    // starting, must end before they do. Each start is bounded by the server timeout.
    m_liveCapture = 0;
    m_startThreads.waitForDone();
    for (const auto &starting : m_starting)
        starting->capture.reset();
    m_sleepObservation.reset();
    m_capture.reset();
}

QFuture<void> AudioRecorder::start(const std::optional<QString> &inputDeviceUID)
{
    switch (m_authorization.status()) {
    case MicrophoneAuthorization::Status::authorized:
        break;
    case MicrophoneAuthorization::Status::notDetermined: {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        m_authorization.requestAccess().then(this, [this, promise, inputDeviceUID](bool granted) {
            if (!granted) {
                promise->setException(std::make_exception_ptr(AudioRecorderError::permissionDenied()));
                promise->finish();
                return;
            }
            launch(inputDeviceUID).then([promise](QFuture<void> started) {
                try {
                    started.waitForFinished();
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                promise->finish();
            });
        });
        return promise->future();
    }
    case MicrophoneAuthorization::Status::denied:
    case MicrophoneAuthorization::Status::restricted:
        return Futures::failed(AudioRecorderError::permissionDenied());
    }
    return launch(inputDeviceUID);
}

QFuture<void> AudioRecorder::launch(const std::optional<QString> &inputDeviceUID)
{
    tearDown();
    m_buffer.clear();
    m_meter.reset();
    auto starting = std::make_shared<Starting>(++m_captureNumber);
    m_liveCapture = starting->number;
    m_starting.push_back(starting);
    starting->promise.start();
    QFuture<void> future = starting->promise.future();
    m_startThreads.start([this, starting, inputDeviceUID] {
        try {
            prepare(*starting, inputDeviceUID);
        } catch (...) {
            starting->failure = std::current_exception();
        }
        // Dropped with the recorder if it is gone by then; its destructor closes the capture.
        QMetaObject::invokeMethod(this, [this, starting] { adopt(starting); }, Qt::QueuedConnection);
    });
    return future;
}

void AudioRecorder::prepare(Starting &starting, const std::optional<QString> &inputDeviceUID)
{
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
    const quint64 number = starting.number;
    auto tap = std::make_shared<Tap>(format, number);
    if (!tap->converter.isValid())
        throw AudioRecorderError::noInputDevice();
    tap->output.reserve(tap->converter.outputCapacity(kTapFrames));

    const QString error = capture->start(
        [this, tap](const float *interleaved, size_t frames) {
            if (m_liveCapture == tap->number)
                tapStep(*tap, interleaved, frames);
        },
        [this, number] { post(kDeviceMessage, number); });
    if (!error.isEmpty())
        throw AudioRecorderError::engineFailed(error);
    starting.capture = std::move(capture);
    starting.tap = std::move(tap);
}

void AudioRecorder::adopt(const std::shared_ptr<Starting> &starting)
{
    std::erase(m_starting, starting);
    if (starting->failure || starting->number != m_captureNumber) {
        // Failed, or stopped while starting: closed again, and nothing it captured counts.
        starting->capture.reset();
        if (starting->number == m_captureNumber) {
            m_liveCapture = 0;
            m_buffer.clear();
            m_meter.reset();
        }
        if (starting->failure)
            starting->promise.setException(starting->failure);
        starting->promise.finish();
        return;
    }
    m_capture = std::move(starting->capture);
    m_tap = std::move(starting->tap);
    const quint64 number = starting->number;
    QPointer<AudioRecorder> self(this);
    m_sleepObservation = m_sleep.observeWillSleep([self, number] {
        if (self && self->m_captureNumber == number)
            self->notifyInterruption(kSleepMessage);
    });
    starting->promise.finish();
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
    // Messages still on their way from the old capture are dropped from here on, and a
    // start still on its way is closed when it arrives.
    ++m_captureNumber;
    m_liveCapture = 0;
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
