#pragma once
// Speech to text with whisper.cpp. Keeps the most recently used model loaded between
// dictations (keyed by file path), resolves the recognition language from the selection and
// from what the model can do, and stops a running decode when asked.
//
// One background job at a time holds the lock for the whole load-and-decode step; `unload`
// takes it too, so whisper.cpp never runs twice on one context. `cancel` only raises the flag
// that whisper.cpp polls through its abort callback.

#include "dictation/Transcribing.h"

#include <QThreadPool>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct whisper_context;
struct whisper_full_params;

// The abort flag handed to whisper.cpp as callback data: it must keep its address for the
// transcriber's whole life.
struct CancelFlag
{
    std::atomic<bool> value{false};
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

    // Worker threads for one transcription: what is free of the processors this process may
    // use, at the moment it starts (see DecodeThreads).
    static int threadCount();

    // Where whisper.cpp computes, for people ("CPU", "GPU (Vulkan: …)"). The first answer in a
    // process loads ggml's plug-ins and starts the GPU, so it comes from a worker.
    static QFuture<QString> computeDevice();

    // For tests: asked before each pass over the audio on the GPU; true makes that pass fail as
    // a driver fault does. Set before the first transcription.
    void setGpuFault(std::function<bool()> fault) { m_gpuFault = std::move(fault); }

private:
    QString run(const Samples &samples, const QString &modelPath, const LanguageSelection &language);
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

    QThreadPool m_pool;
};
