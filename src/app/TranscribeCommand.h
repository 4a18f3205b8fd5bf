#pragma once
// `parlo --transcribe AUDIO-FILE --model PATH [--language auto|CODE|CODE,CODE…]`: transcribes
// a sound file (WAV, FLAC, Ogg, Opus, MP3) through the speech engine and prints only the text. It runs before (and without)
// any window or desktop service, so people and benchmarks can use the engine on its own.
//
// Exit status: 0 with the text on standard output; 1 when the file or the engine fails and 2
// for a bad command line, each with one sentence on standard error.

namespace TranscribeCommand {

// True when the command line asks for a transcription.
bool isRequested(int argc, char *argv[]);
// Runs it, with its own QCoreApplication, and returns the exit status.
int run(int argc, char *argv[]);

} // namespace TranscribeCommand
