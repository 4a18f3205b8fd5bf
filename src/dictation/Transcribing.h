#pragma once

#include "core/DictationTypes.h"

#include <QFuture>
#include <QString>

#include <exception>

// Why a transcription failed: the kind and the language it concerns, no sentence. Carried as the
// exception of the future returned by transcribe().
class TranscriberError : public std::exception
{
public:
    enum class Kind { englishOnlyModel, engineUnavailable, modelLoadFailed, decodeFailed, cancelled, noUsableText,
                      tookTooLong, languageOutsideModel };

    // The language code an English-only model cannot transcribe.
    static TranscriberError englishOnlyModel(const QString &code) { return TranscriberError(Kind::englishOnlyModel, code); }
    // The language code a model with a fixed set of languages (not English-only) cannot transcribe.
    static TranscriberError languageOutsideModel(const QString &code)
    {
        return TranscriberError(Kind::languageOutsideModel, code);
    }
    static TranscriberError engineUnavailable() { return TranscriberError(Kind::engineUnavailable, {}); }
    static TranscriberError modelLoadFailed() { return TranscriberError(Kind::modelLoadFailed, {}); }
    static TranscriberError decodeFailed() { return TranscriberError(Kind::decodeFailed, {}); }
    static TranscriberError cancelled() { return TranscriberError(Kind::cancelled, {}); }
    // The model decoded no word: only punctuation, or one token repeated until it was stopped.
    static TranscriberError noUsableText() { return TranscriberError(Kind::noUsableText, {}); }
    // Stopped at the time a transcription of this length may take at most.
    static TranscriberError tookTooLong() { return TranscriberError(Kind::tookTooLong, {}); }

    Kind kind() const { return m_kind; }
    const QString &languageCode() const { return m_code; }
    const char *what() const noexcept override;

    friend bool operator==(const TranscriberError &a, const TranscriberError &b)
    {
        return a.m_kind == b.m_kind && a.m_code == b.m_code;
    }

private:
    TranscriberError(Kind kind, QString code) : m_kind(kind), m_code(std::move(code)) {}
    Kind m_kind;
    QString m_code;
};

inline const char *TranscriberError::what() const noexcept
{
    // A name for logs; the sentences the user reads are made from kind() by SpeechMessages.
    switch (m_kind) {
    case Kind::englishOnlyModel: return "TranscriberError::englishOnlyModel";
    case Kind::engineUnavailable: return "TranscriberError::engineUnavailable";
    case Kind::modelLoadFailed: return "TranscriberError::modelLoadFailed";
    case Kind::decodeFailed: return "TranscriberError::decodeFailed";
    case Kind::cancelled: return "TranscriberError::cancelled";
    case Kind::noUsableText: return "TranscriberError::noUsableText";
    case Kind::tookTooLong: return "TranscriberError::tookTooLong";
    case Kind::languageOutsideModel: return "TranscriberError::languageOutsideModel";
    }
    return "TranscriberError";
}

// Speech to text.
class Transcribing
{
public:
    virtual ~Transcribing() = default;
    // Transcribes the samples with the model file at modelPath; the text comes back trimmed.
    // The future fails with TranscriberError (or another std::exception).
    virtual QFuture<QString> transcribe(const Samples &samples, const QString &modelPath,
                                        const LanguageSelection &language) = 0;
    // Starts loading the model at modelPath in the background, so a transcription that follows
    // does not wait for it; a failure is reported by that transcription.
    virtual void prepare(const QString &modelPath) = 0;
    // Asks a running transcription to stop as soon as possible (it then fails with cancelled).
    virtual void cancel() = 0;
    // Cancels and releases the loaded model.
    virtual void unload() = 0;
};
