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
#include <mutex>
#include <optional>
#include <string>

struct whisper_context;

// The abort flag handed to whisper.cpp as callback data: it must keep its address for the
// transcriber's whole life.
struct CancelFlag
{
    std::atomic<bool> value{false};
};

class WhisperTranscriber : public Transcribing
{
public:
    WhisperTranscriber();
    // Cancels a running transcription, waits for it, and releases the model.
    ~WhisperTranscriber() override;
    WhisperTranscriber(const WhisperTranscriber &) = delete;
    WhisperTranscriber &operator=(const WhisperTranscriber &) = delete;

    QFuture<QString> transcribe(const Samples &samples, const QString &modelPath,
                                const LanguageSelection &language) override;
    void cancel() override;
    void unload() override;

    // Shorter input is padded with silence to this length (one second).
    static constexpr size_t kShortestInput = 16000;

    // Worker threads for decoding: processors available to this process minus two, within 2…8.
    static int threadCount();

private:
    QString run(const Samples &samples, const QString &modelPath, const LanguageSelection &language);
    void loadModel(const QString &modelPath);
    std::string resolveLanguage(const Samples &samples, const LanguageSelection &language, int threads);
    std::string detectAmong(const Samples &samples, const QStringList &codes, int threads);

    std::mutex m_lock;
    whisper_context *m_context = nullptr;
    std::optional<QString> m_loadedPath;
    CancelFlag m_cancelFlag;

    QThreadPool m_pool;
};
