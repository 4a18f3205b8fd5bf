#pragma once
// The fixed catalogue of speech models Parlo can download and use: Whisper models, and Parakeet
// TDT models for whisper.cpp's Parakeet engine where the build has it.

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct SpeechModel
{
    QString id;
    QString name;
    QString fileName;
    qint64 approxBytes = 0;
    bool multilingual = false;
    QString note;
    // What the downloaded file must hash to: the algorithm's name, a colon and the digest in
    // lowercase hexadecimal ("sha256:…"). Without a usable one, a Whisper entry installs nothing
    // and a Parakeet entry only a file that also passes a test decode.
    QString digest;
    enum class Engine { whisper, parakeet };
    Engine engine = Engine::whisper;
    // The languages of a model with a fixed set; empty for a Whisper model (all of Whisper's
    // languages, or English for an English-only one).
    QStringList languages{};
    // Where the file is published, when not beside the Whisper models (a folder URL).
    QString repository{};

    // Whether the model transcribes the language with this code.
    bool transcribes(const QString &code) const;

    // One multilingual and one English-only model carry a badge in the model lists.
    bool isRecommended() const;

    // The entries in display order (the five Whisper models, then the Parakeet ones this build
    // can run); the active-model fallback searches in this order too.
    static const std::vector<SpeechModel> &catalog();
    // The first entry of `models` with this id; none for an absent or unknown id.
    static std::optional<SpeechModel> model(const std::optional<QString> &withID,
                                            const std::vector<SpeechModel> &models = catalog());

    friend bool operator==(const SpeechModel &, const SpeechModel &) = default;
};

Q_DECLARE_METATYPE(SpeechModel)
