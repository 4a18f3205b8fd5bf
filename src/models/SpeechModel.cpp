#include "SpeechModel.h"

bool SpeechModel::isRecommended() const
{
    return id == QLatin1String("large-v3-turbo-q5_0") || id == QLatin1String("small.en");
}

const std::vector<SpeechModel> &SpeechModel::catalog()
{
    static const std::vector<SpeechModel> models{
        {QStringLiteral("large-v3-turbo-q5_0"), QStringLiteral("Large v3 Turbo"),
         QStringLiteral("ggml-large-v3-turbo-q5_0.bin"), 574041195, true,
         QStringLiteral("Best accuracy in any language. Needs more memory.")},
        {QStringLiteral("small"), QStringLiteral("Small"), QStringLiteral("ggml-small.bin"), 487601967, true,
         QStringLiteral("More accurate, especially for non-English languages.")},
        {QStringLiteral("base"), QStringLiteral("Base"), QStringLiteral("ggml-base.bin"), 147951465, true,
         QStringLiteral("Fast and light, lower accuracy.")},
        {QStringLiteral("small.en"), QStringLiteral("Small (English only)"), QStringLiteral("ggml-small.en.bin"),
         487614201, false, QStringLiteral("Best accuracy for English. Cannot transcribe other languages.")},
        {QStringLiteral("base.en"), QStringLiteral("Base (English only)"), QStringLiteral("ggml-base.en.bin"),
         147964211, false, QStringLiteral("Fast and light, English only.")},
    };
    return models;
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
