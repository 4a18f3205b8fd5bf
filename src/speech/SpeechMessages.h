#pragma once
// The sentences for a failed transcription, in one place: what the dictation shows and what
// `parlo --transcribe` prints.

#include "core/DictationTypes.h"
#include "dictation/Transcribing.h"

#include <QString>

#include <optional>

namespace SpeechMessages {

// The error a dictation ends in; nothing for a cancelled transcription, which is no failure.
std::optional<DictationError> dictationError(const TranscriberError &error);

// The line the transcribe command prints; the load failure names the model file at modelPath.
QString commandLine(const TranscriberError &error, const QString &modelPath);

} // namespace SpeechMessages
