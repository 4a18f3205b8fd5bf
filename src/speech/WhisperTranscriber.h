#pragma once
// Speech to text with whisper.cpp. Keeps the most recently used model loaded between
// dictations (keyed by file path), resolves the recognition language from the selection and
// from what the model can do, and stops a running decode when asked.
//
// One background job at a time holds the lock for the whole load-and-decode step; `unload`
// takes it too, so whisper.cpp never runs twice on one context. `cancel` only raises the flag
// that whisper.cpp polls through its abort callback.
//
// A model loaded by `prepare` is run on a second of silence straight after the load, while the
// user is still speaking: the first pass over a fresh context is the first to write its compute
// buffers, and those page faults made the first dictation about 1.4 times as long as later
// ones. The warm-up runs only when it should be over before the shortest dictations end, stops at
// whisper.cpp's next poll as soon as a transcription is queued, and is skipped when one is
// already waiting. It uses the context's own buffers, which the dictations then reuse.

#include "dictation/Transcribing.h"

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct whisper_context;
struct whisper_full_params;

// The abort flag handed to whisper.cpp as callback data: it must keep its address for the
// transcriber's whole life. Besides a cancel, whisper.cpp is stopped at the deadline of the
// transcription under way (steady clock ticks).
struct CancelFlag
{
    std::atomic<bool> value{false};
    std::atomic<std::chrono::steady_clock::rep> deadline{std::chrono::steady_clock::time_point::max().time_since_epoch().count()};
    std::atomic<bool> overran{false};

    // The engines' abort callback (data: the flag): stop when cancelled, or past the deadline,
    // which is then marked as overrun.
    static bool abortRequested(void *data)
    {
        auto *flag = static_cast<CancelFlag *>(data);
        if (flag->value.load(std::memory_order_relaxed))
            return true;
        if (std::chrono::steady_clock::now().time_since_epoch().count() < flag->deadline.load(std::memory_order_relaxed))
            return false;
        flag->overran.store(true, std::memory_order_relaxed);
        return true;
    }
};

class WhisperTranscriber : public Transcribing
{
public:
    // mostThreads: an upper bound on the workers of one transcription (0: none). The models of
    // the tests are so small that one worker is as fast as any, and it never waits at ggml's
    // barrier for a worker the scheduler has put aside.
    explicit WhisperTranscriber(int mostThreads = 0);
    // Cancels a running transcription, waits for it, and releases the model.
    ~WhisperTranscriber() override;
    WhisperTranscriber(const WhisperTranscriber &) = delete;
    WhisperTranscriber &operator=(const WhisperTranscriber &) = delete;

    QFuture<QString> transcribe(const Samples &samples, const QString &modelPath,
                                const LanguageSelection &language) override;
    void prepare(const QString &modelPath) override;
    void cancel() override;
    void unload() override;

    // The file the loaded model came from, once any load or transcription under way has ended
    // (this waits for it: not for the GUI thread).
    std::optional<QString> loadedPath();

    // Shorter input is padded with silence to this length (one second).
    static constexpr size_t kShortestInput = 16000;
    // Automatic language detection listens to the first five seconds; the encoder has 50
    // positions per second.
    static constexpr size_t kDetectionSamples = 5 * 16000;
    static constexpr size_t kSamplesPerPosition = 320;

    // The warm-up's first pass encodes this share of the encoder's positions; the whole pass
    // follows only if it is expected to end this soon after the recording started, when the
    // shortest dictations end.
    static constexpr int kWarmUpProbeShare = 10;
    static constexpr std::chrono::milliseconds kWarmUpBy{2000};

    // Worker threads for one transcription: what is free of the processors this process may
    // use, at the moment it starts (see DecodeThreads).
    static int threadCount();

    // Where whisper.cpp computes, for people ("CPU", "GPU (Vulkan: …)"). The first answer in a
    // process loads ggml's plug-ins and starts the GPU, so it comes from a worker.
    static QFuture<QString> computeDevice();

    // For tests: asked before each pass over the audio on the GPU; true makes that pass fail as
    // a driver fault does. Set before the first transcription.
    void setGpuFault(std::function<bool()> fault) { m_gpuFault = std::move(fault); }

    // A model that goes astray (NaN weights, a token repeated without end) must not hold a
    // dictation for long: each window's decoding stops after this many tokens per second of its
    // audio (and a few more), fallbacks to higher temperatures included, and the whole
    // transcription after the time bound below. Real speech is a few tokens a second.
    static constexpr int kTokensPerSecond = 12;
    static constexpr int kTokensBeyond = 16;
    static constexpr std::chrono::milliseconds kTimeBoundBase{60000};
    static constexpr double kTimeBoundPerAudioSecond = 10.0;
    // For tests: the time bound of each later transcription, base + perAudioSecond × its length.
    void setTimeBound(std::chrono::milliseconds base, double perAudioSecond)
    {
        m_timeBoundBase = base;
        m_timeBoundPerAudioSecond = perAudioSecond;
    }
    // A window that used its whole budget and ends in a run of this many equal tokens is a model
    // stuck on one token.
    static constexpr int kStuckTokens = 8;

    // For benchmarks: whether `prepare` runs the fresh model once (on by default).
    void setWarmUp(bool enabled) { m_warmUpEnabled = enabled; }
    // For tests and benchmarks: called on the transcription pool when `prepare` has loaded its
    // model, with whether a warm-up starts (when the hook returns).
    void setPreparedHook(std::function<void(bool warmingUp)> hook) { m_preparedHook = std::move(hook); }

private:
    QString run(const Samples &samples, const QString &modelPath, const LanguageSelection &language);
    int workers() const;
    void warmUp(std::chrono::steady_clock::time_point recordingStarted);
    bool warmUpPass(int positions, int threads);
    static bool warmUpShouldStop(void *transcriber);
    QString decode(const Samples &samples, const LanguageSelection &language, int threads);
    void loadModel(const QString &modelPath);
    void releaseModel();
    std::string resolveLanguage(const Samples &samples, const LanguageSelection &language, int threads);
    struct Detection
    {
        std::string code;                 // the most probable language
        std::vector<float> probabilities; // by whisper.cpp's language id
    };
    Detection detectLanguage(const Samples &samples, int threads);
    whisper_full_params decodingParameters(int threads);
    void checkStopped();
    bool isStuck(int budget) const;

    const int m_mostThreads;
    std::mutex m_lock;
    whisper_context *m_context = nullptr;
    std::optional<QString> m_loadedPath;
    bool m_onGpu = false;
    // The spectrogram of the samples being decoded is already in the context (computed for the
    // language detection).
    bool m_spectrogramReady = false;
    std::function<bool()> m_gpuFault;
    CancelFlag m_cancelFlag;
    // The loaded context has run a whole pass: its buffers are no longer cold.
    bool m_warm = false;
    bool m_warmUpEnabled = true;
    std::chrono::milliseconds m_timeBoundBase = kTimeBoundBase;
    double m_timeBoundPerAudioSecond = kTimeBoundPerAudioSecond;
    std::function<void(bool)> m_preparedHook;
    // Transcriptions queued and not started yet, and callers on their way to release the model:
    // either stops a warm-up.
    std::atomic<int> m_waiting{0};
    std::atomic<int> m_releasing{0};

    QThreadPool m_pool;
};
