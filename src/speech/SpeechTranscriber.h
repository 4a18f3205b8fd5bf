#pragma once
// Speech to text with the engine the model file is made for: whisper.cpp for Whisper models, its
// Parakeet engine for Parakeet TDT models (the two formats share a magic number; the header tells
// them apart). Only one model is kept loaded: switching engines releases the other's.

#include "ParakeetTranscriber.h"
#include "WhisperTranscriber.h"

#include <memory>

class SpeechTranscriber : public Transcribing
{
public:
    explicit SpeechTranscriber(int mostThreads = 0);

    QFuture<QString> transcribe(const Samples &samples, const QString &modelPath,
                                const LanguageSelection &language) override;
    void prepare(const QString &modelPath) override;
    void cancel() override;
    void unload() override;

    WhisperTranscriber &whisper() { return *m_whisper; }
    ParakeetTranscriber &parakeet() { return *m_parakeet; }

    // Whether the file is a Parakeet model (by its header; says nothing of the rest).
    static bool isParakeetModel(const QString &modelPath);

private:
    Transcribing &engineFor(const QString &modelPath);

    std::unique_ptr<WhisperTranscriber> m_whisper;
    std::unique_ptr<ParakeetTranscriber> m_parakeet;
    Transcribing *m_current = nullptr;
};
