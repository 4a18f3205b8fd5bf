/*
 * Turns one dictation's measured wait into an estimate for 5 s of speech, folds it into the kept
 * value and formats it as a caption.
 */
#include "ExpectedWait.h"

#include <cmath>

namespace ExpectedWait {

std::optional<int> forSpeech(const SpeechModel &model, double audioSeconds, double waitMs)
{
    if (audioSeconds < 1.0 || !(waitMs > 0))
        return std::nullopt;
    double estimate = waitMs;
    // Parakeet scales linearly: 10 s taking 2000 ms gives 1000. Other engines divide by 30-second
    // windows: 40 s taking 6000 ms is ceil(40/30) = 2 windows, giving 3000.
    if (model.engine == SpeechModel::Engine::parakeet)
        estimate = waitMs * kSpeechSeconds / audioSeconds;
    else
        estimate = waitMs / std::ceil(audioSeconds / 30.0);
    return std::max(1, static_cast<int>(std::lround(estimate)));
}

int blend(std::optional<int> kept, int estimate)
{
    if (!kept)
        return estimate;
    // Kept 900 and new 1200 give (1800 + 1200) / 3 = 1000.
    return static_cast<int>(std::lround((2.0 * *kept + estimate) / 3.0));
}

QString caption(int milliseconds)
{
    const double seconds = milliseconds / 1000.0;
    const QString amount = seconds < 1.95 ? QString::number(std::max(0.1, std::round(seconds * 10) / 10), 'f', 1)
                                          : QString::number(std::lround(seconds));
    return QStringLiteral("about %1 s on this computer").arg(amount);
}

} // namespace ExpectedWait
