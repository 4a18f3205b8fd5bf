#pragma once
// Speech to text with whisper.cpp's Parakeet TDT engine. Its encoder reads only the audio there
// is (Whisper always encodes a 30-second window), so its cost follows the length of the speech.
//
// Shares WhisperTranscriber's ways: the most recently used model stays loaded, one background job
// at a time holds the lock for the whole load-and-decode step, `cancel` raises the flag the
// engine polls, `prepare` loads and runs a second of silence so the first dictation does not
// meet cold buffers, and every transcription has a time bound that grows with the audio.
//
// The engine has no language token: it transcribes whatever it hears among its languages. A
// fixed language outside them is refused before any decoding.

#include "WhisperTranscriber.h"

class ParakeetTranscriber : public Transcribing
{
public:
    explicit ParakeetTranscriber(int mostThreads = 0);
    ~ParakeetTranscriber() override;
    ParakeetTranscriber(const ParakeetTranscriber &) = delete;
    ParakeetTranscriber &operator=(const ParakeetTranscriber &) = delete;

    // Whether this build has the engine at all (a system whisper.cpp may lack it).
    static bool available();

    QFuture<QString> transcribe(const Samples &samples, const QString &modelPath,
                                const LanguageSelection &language) override;
    void prepare(const QString &modelPath) override;
    void cancel() override;
    void unload() override;

    std::optional<QString> loadedPath();

    // Shorter input is padded with silence to a second: the engine's normalisation divides by
    // the frame count.
    static constexpr size_t kShortestInput = 16000;
    // A model that goes astray stops at this many tokens per second of audio (and a few more);
    // real speech is a few a second, the engine may give ten a frame.
    static constexpr int kTokensPerSecond = 12;
    static constexpr int kTokensBeyond = 16;

    void setTimeBound(std::chrono::milliseconds base, double perAudioSecond)
    {
        m_timeBoundBase = base;
        m_timeBoundPerAudioSecond = perAudioSecond;
    }
    void setWarmUp(bool enabled) { m_warmUpEnabled = enabled; }
    void setPreparedHook(std::function<void(bool warmingUp)> hook) { m_preparedHook = std::move(hook); }

    // Loads the file and decodes a second of silence with a short time bound: true when the
    // decode ends and every score it computed is a number. For files that cannot be checked
    // against a published digest. Blocks: not for the GUI thread.
    static bool decodesCleanly(const QString &modelPath);

private:
    QString run(const Samples &samples, const QString &modelPath, const LanguageSelection &language);
    QString decode(const Samples &input, int threads);
    void loadModel(const QString &modelPath);
    void releaseModel();
    void checkLanguage(const LanguageSelection &language) const;
    int workers() const;
    void checkStopped();
    static bool warmUpShouldStop(void *transcriber);

    const int m_mostThreads;
    std::mutex m_lock;
    struct parakeet_context *m_context = nullptr;
    std::optional<QString> m_loadedPath;
    QStringList m_languages;
    CancelFlag m_cancelFlag;
    bool m_warm = false;
    bool m_warmUpEnabled = true;
    std::chrono::milliseconds m_timeBoundBase = WhisperTranscriber::kTimeBoundBase;
    double m_timeBoundPerAudioSecond = WhisperTranscriber::kTimeBoundPerAudioSecond;
    std::function<void(bool)> m_preparedHook;
    std::atomic<int> m_waiting{0};
    std::atomic<int> m_releasing{0};

    QThreadPool m_pool;
};
