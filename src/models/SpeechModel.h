#pragma once
// The fixed catalogue of Whisper models Parlo can download and use.

#include <QMetaType>
#include <QString>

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
    // lowercase hexadecimal ("sha256:…"). An entry without a usable one installs nothing.
    QString digest;

    // One multilingual and one English-only model carry a badge in the model lists.
    bool isRecommended() const;

    // The five entries in display order; the active-model fallback searches in this order too.
    static const std::vector<SpeechModel> &catalog();
    // The first entry of `models` with this id; none for an absent or unknown id.
    static std::optional<SpeechModel> model(const std::optional<QString> &withID,
                                            const std::vector<SpeechModel> &models = catalog());

    friend bool operator==(const SpeechModel &, const SpeechModel &) = default;
};

Q_DECLARE_METATYPE(SpeechModel)
