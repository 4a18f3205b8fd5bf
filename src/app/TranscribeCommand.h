#pragma once
// `parlo --transcribe AUDIO-FILE --model PATH [--language auto|CODE|CODE,CODE…]`: transcribes
// a sound file (WAV, FLAC, Ogg, Opus, MP3) through the speech engine and prints only the text. It runs before (and without)
// any window or desktop service, so people and benchmarks can use the engine on its own.
//
// Exit status: 0 with the text on standard output; 1 when the file or the engine fails, with
// one sentence on standard error. The command line itself is read by CommandLine.

#include "core/DictationTypes.h"

#include <QString>

namespace TranscribeCommand {

struct Options
{
    QString audioPath;
    QString modelPath;
    LanguageSelection language = LanguageSelection::autoDetect();
};

// Runs it, with its own QCoreApplication, and returns the exit status.
int run(int argc, char *argv[], const Options &options);

} // namespace TranscribeCommand
