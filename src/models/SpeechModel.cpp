#include "SpeechModel.h"

#include "speech/ParakeetModelFile.h"
#include "speech/ParakeetTranscriber.h"

bool SpeechModel::isRecommended() const
{
    return id == QLatin1String("large-v3-turbo-q5_0") || id == QLatin1String("small.en");
}

// The digests are the SHA-1 values whisper.cpp publishes beside its model files (its models
// README); a SHA-1 is what is published for all five, and a second file matching a published
// digest of a file that already exists is out of reach even for SHA-1, whose weakness is
// collisions between two files made together.
//
// The Parakeet TDT v3 file is whisper.cpp's own conversion (its Parakeet converter, then its
// quantiser), published where whisper.cpp's upload script puts it; no digest is published with it, so the entry
// carries none and a download is installed only once its whole structure checks out and a short
// decode with it ends with scores that are numbers (ModelStore). Its size follows from the
// format: the engine's tensors at these dimensions, weights in q8_0. The English-only v2 has no
// converted file published where the catalogue could point, so it is not offered.
const std::vector<SpeechModel> &SpeechModel::catalog()
{
    static const std::vector<SpeechModel> models = [] {
        std::vector<SpeechModel> all{
        {QStringLiteral("large-v3-turbo-q5_0"), QStringLiteral("Large v3 Turbo"),
         QStringLiteral("ggml-large-v3-turbo-q5_0.bin"), 574041195, true,
         QStringLiteral("Best accuracy in any language. Needs more memory."),
         QStringLiteral("sha1:e050f7970618a659205450ad97eb95a18d69c9ee")},
        {QStringLiteral("small"), QStringLiteral("Small"), QStringLiteral("ggml-small.bin"), 487601967, true,
         QStringLiteral("More accurate, especially for non-English languages."),
         QStringLiteral("sha1:55356645c2b361a969dfd0ef2c5a50d530afd8d5")},
        {QStringLiteral("base"), QStringLiteral("Base"), QStringLiteral("ggml-base.bin"), 147951465, true,
         QStringLiteral("Fast and light, lower accuracy."),
         QStringLiteral("sha1:465707469ff3a37a2b9b8d8f89f2f99de7299dac")},
        {QStringLiteral("small.en"), QStringLiteral("Small (English only)"), QStringLiteral("ggml-small.en.bin"),
         487614201, false, QStringLiteral("Best accuracy for English. Cannot transcribe other languages."),
         QStringLiteral("sha1:db8a495a91d927739e50b3fc1cc4c6b8f6c2d022")},
        {QStringLiteral("base.en"), QStringLiteral("Base (English only)"), QStringLiteral("ggml-base.en.bin"),
         147964211, false, QStringLiteral("Fast and light, English only."),
         QStringLiteral("sha1:137c40403d78fd54d454da0f9bd998f78703390c")},
        };
        if (ParakeetTranscriber::available()) {
            SpeechModel parakeet{QStringLiteral("parakeet-tdt-0.6b-v3-q8_0"), QStringLiteral("Parakeet v3"),
                                 QStringLiteral("ggml-parakeet-tdt-0.6b-v3-q8_0.bin"), 668768673, true,
                                 QStringLiteral("Fast on any computer: its work follows the length of the speech. "
                                                "European languages only."),
                                 QString()};
            parakeet.engine = Engine::parakeet;
            parakeet.languages = ParakeetModelFile::europeanLanguages();
            parakeet.repository = QStringLiteral("https://huggingface.co/ggml-org/parakeet-GGUF/resolve/main/");
            all.push_back(parakeet);
        }
        return all;
    }();
    return models;
}

bool SpeechModel::transcribes(const QString &code) const
{
    if (!languages.isEmpty())
        return languages.contains(code);
    return multilingual || code == QLatin1String("en");
}

std::optional<SpeechModel> SpeechModel::model(const std::optional<QString> &withID,
                                              const std::vector<SpeechModel> &models)
{
    if (!withID)
        return std::nullopt;
    for (const SpeechModel &entry : models)
        if (entry.id == *withID)
            return entry;
    return std::nullopt;
}
