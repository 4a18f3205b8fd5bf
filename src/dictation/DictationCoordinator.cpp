/*
 * Drives one dictation at a time from key press to delivered text: recording, transcription on the
 * next event-loop turn, then delivery, with each step reported through state signals. Every start,
 * stop, cancel and interruption raises m_generation, and every asynchronous callback carries the
 * generation it began under and drops its result when that no longer matches, so a late answer
 * from an overtaken dictation changes nothing. m_job holds the cancel flag and the delivery
 * future, so cancel() reaches work already queued. The settings snapshot taken at start governs
 * the whole dictation, whatever changes in the settings meanwhile.
 */
#include "DictationCoordinator.h"

#include "TranscriptText.h"
#include "audio/AudioMessages.h"
#include "core/Futures.h"
#include "speech/SpeechMessages.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>

namespace {

// Turns a caught failure into a sentence for an error state: a cancellation gets a fixed message,
// a standard exception its what() text, anything else a generic one.
QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Futures::Cancelled &) {
        return QStringLiteral("The operation was interrupted.");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

} // namespace

DictationCoordinator::DictationCoordinator(AppSettings &settings, AudioRecording &recorder, Transcribing &transcriber,
                                           TextDelivering &delivery, ModelResolving &models,
                                           FrontmostApplication &frontmost, SoundPlaying &sounds, QObject *parent)
    : QObject(parent), m_settings(settings), m_recorder(recorder), m_transcriber(transcriber), m_delivery(delivery),
      m_models(models), m_frontmost(frontmost), m_sounds(sounds)
{
    // The handler stays with the recorder after the coordinator is gone; the guarded pointer turns
    // it into a no-op then.
    QPointer<DictationCoordinator> self(this);
    m_recorder.setOnInterruption([self](const QString &message) {
        if (self)
            self->handleInterruption(message);
    });
}

DictationCoordinator::~DictationCoordinator() = default;

void DictationCoordinator::setState(const DictationState &state)
{
    // Equal values are not emitted again, so listeners see each real change once; the two setters
    // below keep the same rule.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(m_state);
}

void DictationCoordinator::setLastOutcome(const std::optional<DeliveryOutcome> &outcome)
{
    if (m_lastOutcome == outcome)
        return;
    m_lastOutcome = outcome;
    Q_EMIT lastOutcomeChanged(m_lastOutcome);
}

void DictationCoordinator::setSession(const std::optional<SessionSettings> &session)
{
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged(m_session);
}

RecordingMode DictationCoordinator::modeInForce() const
{
    // While a session exists its own mode rules, so switching the setting mid-recording does not
    // change how the running dictation ends.
    return m_session ? m_session->recordingMode : m_settings.recordingMode();
}

void DictationCoordinator::handlePress()
{
    // In push-to-talk a press during recording does nothing; only the release in handleRelease
    // ends it.
    if (m_state.isResting())
        start();
    else if (m_state.is(DictationState::Kind::recording) && modeInForce() == RecordingMode::toggle)
        stop();
}

void DictationCoordinator::handleRelease()
{
    if (m_state.is(DictationState::Kind::recording) && m_session
        && m_session->recordingMode == RecordingMode::pushToTalk)
        stop();
}

void DictationCoordinator::start()
{
    if (m_state.isActive())
        return;
    const SessionSettings snapshot = m_settings.snapshot();
    const auto modelPath = m_models.modelURL(snapshot.modelID);
    // A missing model fails before anything else: no session, no target, no microphone.
    if (!modelPath) {
        setState(DictationState::failed(DictationError::noModel()));
        return;
    }
    // The model loads while the user speaks: the first dictation does not wait for it at the release.
    m_transcriber.prepare(*modelPath);
    setSession(snapshot);
    setLastOutcome(std::nullopt);
    const auto pid = m_frontmost.frontmostProcessID();
    // The application in front at the press is the delivery target; the inserter later refuses or
    // copies if another one is in front.
    m_target = pid ? std::optional(InsertionTarget{*pid}) : std::nullopt;
    // Example: this start captures 5; a stop before the recorder answers raises it to 6, so
    // recorderStarted sees the mismatch and, with nothing recording, closes the microphone again.
    const qint64 generation = ++m_generation;
    setState(DictationState::recording());

    m_job = std::make_shared<Job>();
    const bool soundFeedback = snapshot.soundFeedback;
    Futures::whenSettled(
        m_recorder.start(snapshot.inputDeviceUID), this,
        [this, generation, soundFeedback] { recorderStarted(generation, soundFeedback); },
        [this, generation](std::exception_ptr failure) { recorderFailedToStart(generation, failure); });
}

void DictationCoordinator::recorderStarted(qint64 generation, bool soundFeedback)
{
    if (generation == m_generation) {
        if (soundFeedback)
            m_sounds.play(SoundPlaying::Sound::pop);
        return;
    }
    // The dictation ended while the recorder was starting: close the microphone again,
    // unless a newer dictation is the one recording now.
    if (!m_state.is(DictationState::Kind::recording)) {
        m_recorder.stop();
        m_recorder.takeSamples();
    }
}

void DictationCoordinator::recorderFailedToStart(qint64 generation, std::exception_ptr failure)
{
    // A failed start that a stop or cancel has overtaken reports nothing.
    if (generation != m_generation)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const AudioRecorderError &e) {
        setState(DictationState::failed(AudioMessages::recorderError(e)));
    } catch (...) {
        setState(DictationState::failed(DictationError::recordingFailed(describe(failure))));
    }
}

void DictationCoordinator::stop()
{
    if (!m_state.is(DictationState::Kind::recording) || !m_session)
        return;
    m_recorder.stop();
    // Timed from the release, and reported in milliseconds with the transcribed signal.
    m_sinceRelease.start();
    Samples samples = m_recorder.takeSamples();
    const SessionSettings session = *m_session;
    if (session.soundFeedback)
        m_sounds.play(SoundPlaying::Sound::tink);
    const qint64 generation = ++m_generation;
    // Recordings shorter than kMinimumSamples end silently in idle, without transcription; the
    // generation is already raised, so any pending start callback drops out.
    if (samples.size() < kMinimumSamples) {
        setState(DictationState::idle());
        return;
    }
    setState(DictationState::transcribing());

    // The start job is replaced, not cancelled: a late recorder start must still be able to
    // close the microphone.
    auto job = std::make_shared<Job>();
    m_job = job;
    // Deferred one event-loop turn; a cancel in between sets job->cancelled or raises the
    // generation, and runTranscription returns at once.
    QTimer::singleShot(0, this, [this, job, samples = std::move(samples), session, generation] {
        runTranscription(job, samples, session, generation);
    });
}

void DictationCoordinator::runTranscription(const std::shared_ptr<Job> &job, const Samples &samples,
                                            const SessionSettings &session, qint64 generation)
{
    // A job that was cancelled or overtaken before it began has nothing left to say: its
    // state belongs to a newer dictation now.
    if (job->cancelled || generation != m_generation)
        return;
    // The model may have been deleted while recording.
    const auto modelPath = m_models.modelURL(session.modelID);
    if (!modelPath) {
        setState(DictationState::failed(DictationError::noModel()));
        return;
    }
    Futures::whenSettled(
        m_transcriber.transcribe(samples, *modelPath, session.language), this,
        [this, session, generation, seconds = static_cast<double>(samples.size()) / kSampleRate](const QString &transcript) {
            if (generation != m_generation)
                return;
            // The timing signal only goes out when the session names a model.
            if (session.modelID)
                Q_EMIT transcribed(*session.modelID, seconds, static_cast<double>(m_sinceRelease.nsecsElapsed()) / 1e6);
            const QString text = TranscriptText::forDelivery(transcript);
            // A transcript that forDelivery reduces to nothing becomes an error rather than an
            // empty delivery.
            if (text.isEmpty()) {
                setState(DictationState::failed(DictationError::emptyTranscript()));
                return;
            }
            deliver(text, session, generation);
        },
        [this, generation](std::exception_ptr failure) { transcriptionFailed(generation, failure); });
}

void DictationCoordinator::transcriptionFailed(qint64 generation, std::exception_ptr failure)
{
    if (generation != m_generation)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const TranscriberError &e) {
        const auto error = SpeechMessages::dictationError(e);
        // Where SpeechMessages gives no error for this TranscriberError, the dictation just ends
        // in idle.
        setState(error ? DictationState::failed(*error) : DictationState::idle());
    } catch (...) {
        setState(DictationState::failed(DictationError::transcriptionFailed(describe(failure))));
    }
}

void DictationCoordinator::deliver(const QString &text, const SessionSettings &session, qint64 generation)
{
    setState(DictationState::inserting());
    QFuture<DeliveryOutcome> delivery = m_delivery.deliver(text, m_target, session.insertionMode, session.clipboardFallback);
    // Kept in the job so cancelJob can cancel it; per the inserter, cancelling before the paste
    // keystroke sends nothing.
    if (m_job)
        m_job->delivery = delivery;
    Futures::whenSettled(
        delivery, this,
        [this, generation](const DeliveryOutcome &outcome) {
            if (generation != m_generation)
                return;
            setLastOutcome(outcome);
            // Only notDelivered is an error; a copy to the clipboard ends in idle, its reason kept
            // in lastOutcome.
            if (outcome.kind() == DeliveryOutcome::Kind::notDelivered)
                setState(DictationState::failed(DictationError::deliveryFailed(outcome.reason())));
            else
                setState(DictationState::idle());
        },
        [this, generation](std::exception_ptr failure) {
            // Delivery promises never to fail; should it anyway, say so rather than hang.
            if (generation == m_generation)
                setState(DictationState::failed(DictationError::deliveryFailed(describe(failure))));
        });
}

void DictationCoordinator::cancelJob()
{
    if (m_job) {
        m_job->cancelled = true;
        m_job->delivery.cancel();
    }
}

void DictationCoordinator::cancel()
{
    // The transcriber is told to stop only while transcribing; while recording the microphone
    // closes and its samples are thrown away.
    if (m_state.is(DictationState::Kind::transcribing)) {
        m_transcriber.cancel();
    } else if (m_state.is(DictationState::Kind::recording)) {
        m_recorder.stop();
        m_recorder.takeSamples();
    }
    cancelJob();
    m_job.reset();
    // Raised in every state, so callbacks still outstanding from any step drop their results.
    ++m_generation;
    // An error state is left alone here; only dismissError clears it.
    if (m_state.isActive())
        setState(DictationState::idle());
}

void DictationCoordinator::dismissError()
{
    if (m_state.is(DictationState::Kind::error))
        setState(DictationState::idle());
}

void DictationCoordinator::handleInterruption(const QString &message)
{
    // Outside recording an interruption is ignored; a transcription or delivery already under way
    // goes on.
    if (!m_state.is(DictationState::Kind::recording))
        return;
    m_recorder.stop();
    m_recorder.takeSamples();
    // The generation goes up before the error is set, so a start callback still pending cannot
    // overwrite the failure.
    ++m_generation;
    cancelJob();
    setState(DictationState::failed(DictationError::recordingFailed(message)));
}
