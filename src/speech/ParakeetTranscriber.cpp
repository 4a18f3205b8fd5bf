/*
 * Runs Parakeet speech recognition on the CPU through a one-thread pool, so loading, the optional
 * warm-up and each transcription run one at a time under m_lock. A transcription job loads the
 * model for its path, reusing the one already loaded, then checks the language, sets a deadline on
 * the shared cancel flag and decodes, with that flag handed to the engine's abort callback.
 * m_waiting and m_releasing keep a warm-up from starting when a transcription is queued or an
 * unload is under way.
 */
#include "ParakeetTranscriber.h"

#include "ComputeDevice.h"
#include "DecodeThreads.h"
#include "ParakeetModelFile.h"
#include "dictation/TranscriptText.h"

#ifdef PARLO_HAVE_PARAKEET
#include <parakeet.h>
#endif

#include <QPromise>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

#ifdef PARLO_HAVE_PARAKEET
parakeet_context *initialise(const QString &modelPath)
{
    // The engine reads weights as the structure says: only a file that passed the check.
    if (!ParakeetModelFile::isWellFormed(modelPath))
        return nullptr;
    ComputeDevice::choose(); // the back-end plug-ins, and the engine's chatter kept quiet
    parakeet_context_params params = parakeet_context_default_params();
    // The CPU: the engine's cost follows the speech, and its GPU path is not proven here.
    params.use_gpu = false;
    try {
        return parakeet_init_from_file_with_params(modelPath.toUtf8().constData(), params);
    } catch (...) {
        return nullptr;
    }
}

// Every score of the last step is a number: a model with NaN weights decodes nothing but
// scores NaN throughout.
bool scoresAreNumbers(parakeet_context *context)
{
    const float *scores = parakeet_get_logits(context);
    // No scores to inspect counts as passing; count covers the vocabulary and the blank, so a 1
    // 024-token model gives 1 025 values.
    if (!scores)
        return true;
    const int count = parakeet_model_n_vocab(context) + 1; // the tokens and the blank
    return std::all_of(scores, scores + count, [](float v) { return !std::isnan(v); });
}

#endif

} // namespace

ParakeetTranscriber::ParakeetTranscriber(int mostThreads) : m_mostThreads(mostThreads)
{
    // One worker thread, so a warm-up and a transcription never decode at the same time.
    m_pool.setMaxThreadCount(1);
}

ParakeetTranscriber::~ParakeetTranscriber()
{
    // Keeps a queued warm-up from starting and asks a running decode to abort; clear() drops jobs
    // not yet started, and waitForDone() waits for the running one before the model is freed.
    ++m_releasing;
    m_cancelFlag.value.store(true, std::memory_order_relaxed);
    m_pool.clear();
    m_pool.waitForDone();
    std::lock_guard guard(m_lock);
    releaseModel();
}

bool ParakeetTranscriber::available()
{
#ifdef PARLO_HAVE_PARAKEET
    return true;
#else
    return false;
#endif
}

QFuture<QString> ParakeetTranscriber::transcribe(const Samples &samples, const QString &modelPath,
                                                 const LanguageSelection &language)
{
    // Shared because the queued job still holds the promise after this returns.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    // Counted before the job is queued, so a warm-up deciding meanwhile sees a transcription
    // waiting and skips itself.
    ++m_waiting;
    m_pool.start([this, promise, samples, modelPath, language] {
        --m_waiting;
        try {
            promise->addResult(run(samples, modelPath, language));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

void ParakeetTranscriber::prepare(const QString &modelPath)
{
    m_pool.start([this, modelPath] {
        std::lock_guard guard(m_lock);
        // Clears a cancel left from earlier, since both warmUpShouldStop and the engine's abort
        // callback read this flag.
        m_cancelFlag.value.store(false, std::memory_order_relaxed);
        try {
            loadModel(modelPath);
        } catch (...) {
            return; // the transcription tries again and reports the failure
        }
        // Warm up only when enabled, not yet done for this model, and nothing queued, unloading or
        // cancelled.
        const bool warmingUp = m_warmUpEnabled && !m_warm && !warmUpShouldStop(this);
        if (m_preparedHook)
            m_preparedHook(warmingUp);
        if (!warmingUp)
            return;
        // A second of silence costs a small share of what a dictation does: the encoder's work
        // follows the audio. A transcription queued meanwhile stops it at the next poll.
        try {
            const Samples silence(kShortestInput, 0.0f);
            // The warm-up has no time bound: its deadline is the latest time a steady clock can
            // express.
            m_cancelFlag.deadline.store(std::chrono::steady_clock::time_point::max().time_since_epoch().count(),
                                        std::memory_order_relaxed);
            decode(silence, workers());
            // Only a decode that finishes marks the model warm; a failure is swallowed and leaves
            // it cold.
            m_warm = true;
        } catch (...) {
        }
    });
}

std::optional<QString> ParakeetTranscriber::loadedPath()
{
    // Waits for queued loads and transcriptions first, so the answer reflects them.
    m_pool.waitForDone();
    std::lock_guard guard(m_lock);
    return m_context ? m_loadedPath : std::nullopt;
}

void ParakeetTranscriber::cancel() { m_cancelFlag.value.store(true, std::memory_order_relaxed); }

void ParakeetTranscriber::unload()
{
    // Unlike the destructor this does not wait for the pool: the cancel flag asks a running decode
    // to stop so the lock can be taken, and jobs still queued load the model again when they run.
    ++m_releasing;
    m_cancelFlag.value.store(true, std::memory_order_relaxed);
    {
        std::lock_guard guard(m_lock);
        releaseModel();
    }
    --m_releasing;
}

void ParakeetTranscriber::releaseModel()
{
#ifdef PARLO_HAVE_PARAKEET
    if (m_context)
        parakeet_free(m_context);
#endif
    // Runs with m_lock held; the path and languages are cleared along with the context so they
    // describe only a loaded model, and a new model starts cold.
    m_context = nullptr;
    m_loadedPath.reset();
    m_languages.clear();
    m_warm = false;
}

int ParakeetTranscriber::workers() const
{
    const int free = DecodeThreads::choose(DecodeThreads::observe());
    // A positive m_mostThreads caps the measured count: with a cap of 4 and 6 free workers, 4 are
    // used; 0 means no cap.
    return m_mostThreads > 0 ? std::min(m_mostThreads, free) : free;
}

bool ParakeetTranscriber::warmUpShouldStop(void *transcriber)
{
    auto *self = static_cast<ParakeetTranscriber *>(transcriber);
    return self->m_waiting.load() > 0 || self->m_releasing.load() > 0
           || self->m_cancelFlag.value.load(std::memory_order_relaxed);
}

void ParakeetTranscriber::loadModel(const QString &modelPath)
{
#ifdef PARLO_HAVE_PARAKEET
    if (m_context && m_loadedPath == modelPath)
        return;
    // The old model is freed before the new one loads, so a failed load leaves no model rather
    // than the old one.
    releaseModel();
    const std::optional<ParakeetModelFile::Shape> shape = ParakeetModelFile::peek(modelPath);
    // peek turns away anything without a Parakeet header before the full check and the engine's
    // loader run.
    parakeet_context *loaded = shape ? initialise(modelPath) : nullptr;
    if (!loaded)
        throw TranscriberError::modelLoadFailed();
    m_context = loaded;
    m_loadedPath = modelPath;
    m_languages = ParakeetModelFile::languages(shape->vocabulary);
#else
    Q_UNUSED(modelPath);
    throw TranscriberError::engineUnavailable();
#endif
}

void ParakeetTranscriber::checkLanguage(const LanguageSelection &language) const
{
    switch (language.kind()) {
    case LanguageSelection::Kind::automatic:
        return;
    case LanguageSelection::Kind::fixed:
        if (!m_languages.contains(language.fixedCode()))
            throw TranscriberError::languageOutsideModel(language.fixedCode());
        return;
    case LanguageSelection::Kind::allowed: {
        // The engine hears whichever of its languages is spoken: one allowed language it knows
        // is enough.
        const QStringList &codes = language.codes();
        if (codes.isEmpty())
            return;
        for (const QString &code : codes)
            if (m_languages.contains(code))
                return;
        throw TranscriberError::languageOutsideModel(codes.first());
    }
    }
}

QString ParakeetTranscriber::run(const Samples &samples, const QString &modelPath, const LanguageSelection &language)
{
    std::lock_guard guard(m_lock);
    m_cancelFlag.value.store(false, std::memory_order_relaxed);
    loadModel(modelPath);
    checkLanguage(language);
    // Empty audio gives empty text, but only after the model and the language have been checked,
    // so their errors still surface.
    if (samples.empty())
        return {};
    if (samples.size() > static_cast<size_t>(INT_MAX))
        throw TranscriberError::decodeFailed();
    Samples input = samples;
    if (input.size() < kShortestInput)
        input.resize(kShortestInput, 0.0f);
    const double seconds = static_cast<double>(input.size()) / kSampleRate;
    // The time limit grows with the audio; for the probe in decodesCleanly, 60 s and 0.0 per
    // second give 60 s at any length.
    const auto bound = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        m_timeBoundBase + std::chrono::duration<double>(m_timeBoundPerAudioSecond * seconds));
    m_cancelFlag.deadline.store((std::chrono::steady_clock::now() + bound).time_since_epoch().count(),
                                std::memory_order_relaxed);
    const QString text = decode(input, workers());
    m_warm = true;
    return text;
}

QString ParakeetTranscriber::decode(const Samples &input, int threads)
{
#ifdef PARLO_HAVE_PARAKEET
    m_cancelFlag.overran.store(false, std::memory_order_relaxed);
    parakeet_full_params params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    params.n_threads = threads;
    params.no_context = true;
    params.abort_callback = CancelFlag::abortRequested;
    params.abort_callback_user_data = &m_cancelFlag;
    int result = -1;
    try {
        result = parakeet_full(m_context, params, input.data(), static_cast<int>(input.size()));
    } catch (...) {
        result = -1;
    }
    // Checked before the result, so an abort through the callback is reported as a cancel or an
    // overrun instead of a decode failure.
    checkStopped();
    if (result != 0)
        throw TranscriberError::decodeFailed();
    if (!scoresAreNumbers(m_context))
        throw TranscriberError::noUsableText();

    const double seconds = static_cast<double>(input.size()) / kSampleRate;
    const int budget = kTokensBeyond + static_cast<int>(kTokensPerSecond * seconds);
    QByteArray text;
    int tokens = 0;
    const int segments = parakeet_full_n_segments(m_context);
    for (int i = 0; i < segments; ++i) {
        tokens += parakeet_full_n_tokens(m_context, i);
        if (const char *segment = parakeet_full_get_segment_text(m_context, i))
            text += segment;
    }
    // Far more pieces than anyone says in that time: a model gone astray.
    if (tokens > budget)
        throw TranscriberError::noUsableText();
    // Text that is left non-empty after cleaning yet holds no words is refused, while empty text
    // passes as silence.
    const QString clean = TranscriptText::forDelivery(QString::fromUtf8(text));
    if (!clean.isEmpty() && !TranscriptText::hasWords(clean))
        throw TranscriberError::noUsableText();
    return clean;
#else
    Q_UNUSED(input);
    Q_UNUSED(threads);
    throw TranscriberError::engineUnavailable();
#endif
}

void ParakeetTranscriber::checkStopped()
{
    if (m_cancelFlag.value.load(std::memory_order_relaxed))
        throw TranscriberError::cancelled();
    if (m_cancelFlag.overran.load(std::memory_order_relaxed))
        throw TranscriberError::tookTooLong();
}

bool ParakeetTranscriber::decodesCleanly(const QString &modelPath)
{
    if (!available())
        return false;
    // A throwaway instance; its destructor frees the probe's model when this returns.
    ParakeetTranscriber probe;
    probe.setWarmUp(false);
    // Loading a real model takes seconds; a second of silence is quick work for any that is sound.
    probe.setTimeBound(std::chrono::seconds(60), 0.0);
    try {
        // waitForFinished() rethrows the exception the job stored, so any failure lands in the
        // catches below.
        probe.transcribe(Samples(kShortestInput, 0.0f), modelPath, LanguageSelection::autoDetect()).waitForFinished();
        return true;
    } catch (const TranscriberError &) {
        return false;
    } catch (...) {
        return false;
    }
}
