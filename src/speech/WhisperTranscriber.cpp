#include "WhisperTranscriber.h"

#include "ComputeDevice.h"
#include "DecodeThreads.h"
#include "WhisperModelFile.h"
#include "dictation/TranscriptText.h"

#include <whisper.h>

#include <QPromise>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// whisper.cpp could not compute (as opposed to a cancel or a refused language): on the GPU, the
// dictation is tried again on the CPU.
struct ComputeFailure
{
};

whisper_context *initialise(const QString &modelPath, bool gpu)
{
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = gpu;
    try {
        return whisper_init_from_file_with_params(modelPath.toUtf8().constData(), params);
    } catch (...) {
        return nullptr;
    }
}

// The first code wins ties; a code whisper.cpp does not know has probability 0.
std::string mostProbableAmong(const std::vector<float> &probabilities, const QStringList &codes)
{
    auto score = [&probabilities](const QString &code) {
        const int id = whisper_lang_id(code.toUtf8().constData());
        return id >= 0 && static_cast<size_t>(id) < probabilities.size() ? probabilities[static_cast<size_t>(id)]
                                                                            : 0.0f;
    };
    QString best = codes.first();
    float bestScore = score(best);
    for (qsizetype i = 1; i < codes.size(); ++i) {
        const float s = score(codes[i]);
        if (s > bestScore) {
            best = codes[i];
            bestScore = s;
        }
    }
    return best.toStdString();
}

} // namespace

WhisperTranscriber::WhisperTranscriber(int mostThreads) : m_mostThreads(mostThreads)
{
    m_pool.setMaxThreadCount(1);
}

WhisperTranscriber::~WhisperTranscriber()
{
    ++m_releasing;
    m_cancelFlag.value.store(true, std::memory_order_relaxed);
    m_pool.clear(); // queued transcriptions never start; their futures end cancelled
    m_pool.waitForDone();
    std::lock_guard guard(m_lock);
    if (m_context)
        whisper_free(m_context);
}

int WhisperTranscriber::threadCount()
{
    return DecodeThreads::choose(DecodeThreads::observe());
}

QFuture<QString> WhisperTranscriber::transcribe(const Samples &samples, const QString &modelPath,
                                                const LanguageSelection &language)
{
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    ++m_waiting; // before it is queued, so a warm-up under way sees it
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

QFuture<QString> WhisperTranscriber::computeDevice()
{
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise] {
        promise->addResult(QString::fromStdString(ComputeDevice::describe()));
        promise->finish();
    });
    return future;
}

void WhisperTranscriber::prepare(const QString &modelPath)
{
    // Queued on the transcription pool, so a transcription that follows runs after the load.
    const auto recordingStarted = std::chrono::steady_clock::now();
    m_pool.start([this, modelPath, recordingStarted] {
        std::lock_guard guard(m_lock);
        // A cancel that came before this point belongs to an earlier dictation.
        m_cancelFlag.value.store(false, std::memory_order_relaxed);
        try {
            loadModel(modelPath);
        } catch (...) {
            return; // nothing is loaded; the transcription tries again and reports the failure
        }
        const bool warmingUp = m_warmUpEnabled && !m_warm && !warmUpShouldStop(this);
        if (m_preparedHook)
            m_preparedHook(warmingUp);
        if (warmingUp)
            warmUp(recordingStarted);
    });
}

std::optional<QString> WhisperTranscriber::loadedPath()
{
    // Queued work has not started yet: wait for the pool, then for the lock.
    m_pool.waitForDone();
    std::lock_guard guard(m_lock);
    return m_context ? m_loadedPath : std::nullopt;
}

void WhisperTranscriber::cancel()
{
    m_cancelFlag.value.store(true, std::memory_order_relaxed);
}

void WhisperTranscriber::unload()
{
    ++m_releasing;
    m_cancelFlag.value.store(true, std::memory_order_relaxed);
    {
        std::lock_guard guard(m_lock);
        releaseModel();
    }
    --m_releasing;
}

void WhisperTranscriber::releaseModel()
{
    if (m_context)
        whisper_free(m_context);
    m_context = nullptr;
    m_loadedPath.reset();
    m_onGpu = false;
    m_warm = false;
}

int WhisperTranscriber::workers() const
{
    return m_mostThreads > 0 ? std::min(m_mostThreads, threadCount()) : threadCount();
}

bool WhisperTranscriber::warmUpShouldStop(void *transcriber)
{
    auto *self = static_cast<WhisperTranscriber *>(transcriber);
    return self->m_waiting.load() > 0 || self->m_releasing.load() > 0
           || self->m_cancelFlag.value.load(std::memory_order_relaxed);
}

void WhisperTranscriber::warmUp(std::chrono::steady_clock::time_point recordingStarted)
{
    // whisper.cpp polls for a stop only after a whole encoder pass, so a release that comes
    // during the pass waits for its end. A pass over a tenth of the positions first measures the
    // encoder on this machine at this moment (cold, like the whole pass will be); the whole pass
    // runs only if it should end before the shortest dictations do.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = recordingStarted + kWarmUpBy;
    if (Clock::now() >= deadline)
        return;
    const int threads = workers();
    const int positions = whisper_model_n_audio_ctx(m_context);
    const int probe = std::max(1, positions / kWarmUpProbeShare);
    whisper_reset_timings(m_context);
    if (!warmUpPass(probe, threads))
        return;
    // whisper.cpp hands over a copy it allocated with new.
    const std::unique_ptr<whisper_timings> timings(whisper_get_timings(m_context));
    if (!timings)
        return;
    const std::chrono::duration<double, std::milli> expected(static_cast<double>(timings->encode_ms) * positions / probe);
    if (Clock::now() + expected > deadline)
        return;
    m_warm = warmUpPass(0, threads);
}

bool WhisperTranscriber::warmUpPass(int positions, int threads)
{
    // The parameters of a dictation, so the same buffers are written, but no fallback to higher
    // temperatures and one token: silence has nothing to decode.
    whisper_full_params params = decodingParameters(threads);
    params.language = "en";
    params.audio_ctx = positions;
    params.temperature_inc = 0.0f;
    params.single_segment = true;
    params.max_tokens = 1;
    params.abort_callback = warmUpShouldStop;
    params.abort_callback_user_data = this;
    const Samples silence(kShortestInput, 0.0f);
    try {
        // A failure here is met again, and reported, by the transcription.
        return whisper_full(m_context, params, silence.data(), static_cast<int>(silence.size())) == 0;
    } catch (...) {
        return false;
    }
}

QString WhisperTranscriber::run(const Samples &samples, const QString &modelPath, const LanguageSelection &language)
{
    std::lock_guard guard(m_lock);
    // A cancel that came before this point belongs to an earlier dictation.
    m_cancelFlag.value.store(false, std::memory_order_relaxed);

    loadModel(modelPath);
    const int threads = workers();
    if (samples.size() > static_cast<size_t>(INT_MAX))
        throw TranscriberError::decodeFailed();
    // whisper.cpp fails on a few dozen samples and silently skips anything under a second;
    // padded with silence, a short word is heard like any other.
    Samples padded;
    const Samples &input = samples.empty() || samples.size() >= kShortestInput ? samples : padded;
    if (&input == &padded) {
        padded = samples;
        padded.resize(kShortestInput, 0.0f);
    }
    try {
        return decode(input, language, threads);
    } catch (const ComputeFailure &) {
        if (!m_onGpu)
            throw TranscriberError::decodeFailed();
    }
    // The GPU failed while computing (a driver fault, memory it could not get): this dictation is
    // decoded again on the CPU, with the model loaded afresh there, and so are all later ones.
    ComputeDevice::giveUpGpu();
    releaseModel();
    loadModel(modelPath);
    try {
        return decode(input, language, threads);
    } catch (const ComputeFailure &) {
        throw TranscriberError::decodeFailed();
    }
}

QString WhisperTranscriber::decode(const Samples &input, const LanguageSelection &language, int threads)
{
    m_spectrogramReady = false;
    // The bound covers the language detection too; a retry on the CPU starts a bound of its own.
    const double seconds = static_cast<double>(input.size()) / kSampleRate;
    const auto bound = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        m_timeBoundBase + std::chrono::duration<double>(m_timeBoundPerAudioSecond * seconds));
    m_cancelFlag.overran.store(false, std::memory_order_relaxed);
    m_cancelFlag.deadline.store((std::chrono::steady_clock::now() + bound).time_since_epoch().count(),
                                std::memory_order_relaxed);
    const std::string code = resolveLanguage(input, language, threads);
    // whisper.cpp takes a code it does not know without complaint and decodes with a wrong
    // language token; treat it as the decoding failure it is.
    if (code != "auto" && whisper_lang_id(code.c_str()) < 0)
        throw TranscriberError::decodeFailed();
    // With no samples whisper.cpp keeps the previous spectrogram and would decode the previous
    // recording again.
    if (input.empty())
        return {};

    whisper_full_params params = decodingParameters(threads);
    params.language = code.c_str();
    // Each 30-second window on its own: the budget of its share of the audio.
    params.max_tokens = kTokensBeyond + static_cast<int>(kTokensPerSecond * std::min(seconds, 30.0));
    int result = -1;
    try {
        if (!(m_onGpu && m_gpuFault && m_gpuFault()))
            // No samples: whisper.cpp decodes the spectrogram the detection computed.
            result = whisper_full(m_context, params, input.data(),
                                  m_spectrogramReady ? 0 : static_cast<int>(input.size()));
    } catch (...) {
        result = -1;
    }
    checkStopped();
    if (result != 0)
        throw ComputeFailure();
    m_warm = true;
    if (isStuck(params.max_tokens))
        throw TranscriberError::noUsableText();

    // Segment texts carry their own leading spaces; the bytes are joined before decoding UTF-8
    // because a character may straddle two segments.
    QByteArray text;
    const int segments = whisper_full_n_segments(m_context);
    for (int i = 0; i < segments; ++i)
        if (const char *segment = whisper_full_get_segment_text(m_context, i))
            text += segment;
    // Printed to a terminal by --transcribe as well as typed: no control character gets through.
    const QString clean = TranscriptText::forDelivery(QString::fromUtf8(text));
    if (!clean.isEmpty() && !TranscriptText::hasWords(clean))
        throw TranscriberError::noUsableText();
    return clean;
}

void WhisperTranscriber::checkStopped()
{
    if (m_cancelFlag.value.load(std::memory_order_relaxed))
        throw TranscriberError::cancelled();
    if (m_cancelFlag.overran.load(std::memory_order_relaxed))
        throw TranscriberError::tookTooLong();
}

bool WhisperTranscriber::isStuck(int budget) const
{
    // Text tokens come before the end-of-text token and the special ones after it. Tokens are
    // compared by their text: a vocabulary may spell one piece in more than one way.
    const whisper_token endOfText = whisper_token_eot(m_context);
    const int segments = whisper_full_n_segments(m_context);
    for (int i = 0; i < segments; ++i) {
        std::string last;
        int run = 0, count = 0;
        const int tokens = whisper_full_n_tokens(m_context, i);
        for (int j = 0; j < tokens; ++j) {
            if (whisper_full_get_token_id(m_context, i, j) >= endOfText)
                continue;
            const char *piece = whisper_full_get_token_text(m_context, i, j);
            const std::string text = piece ? piece : "";
            run = count > 0 && text == last ? run + 1 : 1;
            last = text;
            ++count;
        }
        // Only a window that ran to the end of its budget: short repetitions are speech.
        if (count >= budget && run >= kStuckTokens)
            return true;
    }
    return false;
}

whisper_full_params WhisperTranscriber::decodingParameters(int threads)
{
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threads;
    params.translate = false;
    params.no_timestamps = true;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.detect_language = false;
    params.abort_callback = CancelFlag::abortRequested;
    params.abort_callback_user_data = &m_cancelFlag;
    return params;
}

WhisperTranscriber::Detection WhisperTranscriber::detectLanguage(const Samples &samples, int threads)
{
    // whisper.cpp's own detection encodes the whole 30-second window once more before decoding;
    // the language is heard in the first seconds, so only they are encoded, with the encoder's
    // context cut to their length. whisper.cpp takes a call's context only after its own
    // detection step, so a first call sets it and computes the spectrogram of all the samples,
    // and stops before encoding anything; the detection runs after it, and the decoding reuses
    // that spectrogram.
    const size_t window = std::min(samples.size(), kDetectionSamples);
    const int positions = std::min(whisper_model_n_audio_ctx(m_context),
                                   static_cast<int>((window + kSamplesPerPosition - 1) / kSamplesPerPosition));
    whisper_full_params prime = decodingParameters(threads);
    prime.language = "en";
    prime.audio_ctx = positions;
    prime.encoder_begin_callback = [](whisper_context *, whisper_state *, void *) { return false; };
    Detection detection;
    detection.probabilities.assign(static_cast<size_t>(whisper_lang_max_id()) + 1, 0.0f);
    int id = -1;
    try {
        if (!(m_onGpu && m_gpuFault && m_gpuFault())
            && whisper_full(m_context, prime, samples.data(), static_cast<int>(samples.size())) == 0)
            id = whisper_lang_auto_detect(m_context, 0, threads, detection.probabilities.data());
    } catch (...) {
        id = -1;
    }
    checkStopped();
    const char *code = id >= 0 ? whisper_lang_str(id) : nullptr;
    if (!code)
        throw ComputeFailure();
    detection.code = code;
    m_spectrogramReady = true;
    return detection;
}

void WhisperTranscriber::loadModel(const QString &modelPath)
{
    if (m_context && m_loadedPath == modelPath)
        return;
    releaseModel();
    const std::optional<WhisperModelFile::Footprint> footprint = WhisperModelFile::footprint(modelPath);
    if (!footprint)
        throw TranscriberError::modelLoadFailed();
    const bool gpu = ComputeDevice::gpuHolds(footprint->weights, footprint->largestTensor);
    whisper_context *loaded = initialise(modelPath, gpu);
    bool onGpu = loaded && gpu;
    // A GPU that started yet cannot hold the model (memory, a driver fault) leaves the CPU.
    if (!loaded && gpu) {
        loaded = initialise(modelPath, false);
        if (loaded)
            ComputeDevice::giveUpGpu();
    }
    if (!loaded)
        throw TranscriberError::modelLoadFailed();
    m_context = loaded;
    m_onGpu = onGpu;
    m_loadedPath = modelPath;
}

std::string WhisperTranscriber::resolveLanguage(const Samples &samples, const LanguageSelection &language,
                                                int threads)
{
    const bool multilingual = whisper_is_multilingual(m_context) != 0;
    switch (language.kind()) {
    case LanguageSelection::Kind::automatic:
        if (!multilingual)
            return "en";
        return samples.empty() ? "auto" : detectLanguage(samples, threads).code;
    case LanguageSelection::Kind::fixed: {
        const QString code = language.fixedCode();
        if (multilingual)
            return code.toStdString();
        if (code == QLatin1String("en"))
            return "en";
        throw TranscriberError::englishOnlyModel(code);
    }
    case LanguageSelection::Kind::allowed: {
        const QStringList &codes = language.codes();
        if (!multilingual) {
            if (codes.contains(QLatin1String("en")))
                return "en";
            throw TranscriberError::englishOnlyModel(codes.value(0));
        }
        if (samples.empty())
            return "auto"; // nothing to detect in, nothing to decode
        const Detection detection = detectLanguage(samples, threads);
        return codes.isEmpty() ? detection.code : mostProbableAmong(detection.probabilities, codes);
    }
    }
    return "auto";
}

