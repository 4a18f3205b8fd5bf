#pragma once
// The sentences of the audio subsystem, in one place: a sound file that cannot be read, a
// recorder that cannot start, a recording that had to end.

#include "AudioFileReader.h"
#include "core/DictationTypes.h"
#include "dictation/AudioRecording.h"

#include <QString>

namespace AudioMessages {

// One sentence naming the file.
QString fileError(const AudioFileError &error);

// The error a dictation ends in when the recorder does not start.
DictationError recorderError(const AudioRecorderError &error);

// Why a recording in progress ended.
QString limitReached();
QString deviceChanged();
QString wentToSleep();

} // namespace AudioMessages
