#pragma once
// Runs one dictation at a time, from the shortcut press to the delivered text, and turns
// every failure into a DictationError for the user interface.
//
// Every operation runs on the main thread and returns at once; the slow parts (starting the
// recorder, transcribing, delivering) are jobs whose continuations come back here. Each job
// remembers the generation it was started in and drops its result once the generation has
// moved on (stop, cancel, interruption or a newer dictation), so late results are harmless.

#include "AudioRecording.h"
#include "ModelResolving.h"
#include "TextDelivering.h"
#include "Transcribing.h"
#include "core/AppSettings.h"
#include "platform/FrontmostApplication.h"
#include "platform/SoundPlaying.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>

class DictationCoordinator : public QObject
{
    Q_OBJECT

public:
    // Fewer samples than this (0.3 s) is a slip of the finger: nothing is transcribed.
    static constexpr size_t kMinimumSamples = 4801;

    // The collaborators must outlive the coordinator.
    DictationCoordinator(AppSettings &settings, AudioRecording &recorder, Transcribing &transcriber,
                         TextDelivering &delivery, ModelResolving &models, FrontmostApplication &frontmost,
                         SoundPlaying &sounds, QObject *parent = nullptr);
    ~DictationCoordinator() override;

    const DictationState &state() const { return m_state; }
    const std::optional<DeliveryOutcome> &lastOutcome() const { return m_lastOutcome; }
    const std::optional<SessionSettings> &session() const { return m_session; }
    const std::optional<InsertionTarget> &target() const { return m_target; }
    qint64 generation() const { return m_generation; }
    bool hasJob() const { return m_job != nullptr; }
    AudioRecording &recorder() const { return m_recorder; }

    void handlePress();
    void handleRelease();
    void start();
    void stop();
    void cancel();
    void dismissError();
    void handleInterruption(const QString &message);

Q_SIGNALS:
    void stateChanged(const DictationState &state);
    void lastOutcomeChanged(const std::optional<DeliveryOutcome> &outcome);
    void sessionChanged(const std::optional<SessionSettings> &session);
    // A transcription gave text: the model, the seconds of audio and the milliseconds from the
    // release to the text.
    void transcribed(const QString &modelID, double audioSeconds, double waitMs);

private:
    // A background job's handle; cancellation is cooperative: the job checks the flag before
    // it begins its next step. Correctness never rests on it, only on the generation.
    struct Job
    {
        bool cancelled = false;
        // The delivery in progress: cancelling it before its keystroke sends nothing.
        QFuture<DeliveryOutcome> delivery;
    };

    void setState(const DictationState &state);
    void setLastOutcome(const std::optional<DeliveryOutcome> &outcome);
    void setSession(const std::optional<SessionSettings> &session);
    void cancelJob();
    RecordingMode modeInForce() const;

    void recorderStarted(qint64 generation, bool soundFeedback);
    void recorderFailedToStart(qint64 generation, std::exception_ptr failure);
    void runTranscription(const std::shared_ptr<Job> &job, const Samples &samples, const SessionSettings &session,
                          qint64 generation);
    void transcriptionFailed(qint64 generation, std::exception_ptr failure);
    void deliver(const QString &text, const SessionSettings &session, qint64 generation);

    AppSettings &m_settings;
    AudioRecording &m_recorder;
    Transcribing &m_transcriber;
    TextDelivering &m_delivery;
    ModelResolving &m_models;
    FrontmostApplication &m_frontmost;
    SoundPlaying &m_sounds;

    DictationState m_state = DictationState::idle();
    std::optional<DeliveryOutcome> m_lastOutcome;
    std::optional<SessionSettings> m_session;
    std::optional<InsertionTarget> m_target;
    std::shared_ptr<Job> m_job;
    qint64 m_generation = 0;
    // Since the release of the dictation being transcribed.
    QElapsedTimer m_sinceRelease;
};
