#pragma once
// How long a model makes the user wait on this computer: the time from the key's release to the
// text, brought to 5 s of speech, learnt from the user's own dictations.

#include "SpeechModel.h"

#include <optional>

namespace ExpectedWait {

constexpr double kSpeechSeconds = 5.0;

// The wait after 5 s of speech that one dictation of `audioSeconds` implies, which took `waitMs`
// from release to text. Whisper encodes whole 30-second windows, so up to 30 s its cost is the
// same whatever the length; Parakeet's follows the length of the speech. None for a dictation
// too short to tell (under a second).
std::optional<int> forSpeech(const SpeechModel &model, double audioSeconds, double waitMs);
// A new estimate folded into the kept one a third of the way, so one dictation at a busy moment
// does not decide it.
int blend(std::optional<int> kept, int estimate);
// "about 9 s on this computer"; tenths under two seconds ("about 0.6 s on this computer").
QString caption(int milliseconds);

} // namespace ExpectedWait
