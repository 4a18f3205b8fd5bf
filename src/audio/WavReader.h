#pragma once
// Reads a WAV file into recogniser samples: the first channel, resampled to 16 kHz float by
// the same streaming converter the recorder uses, so a file is heard as a recording would be.
//
// Accepted: integer PCM of 8 to 32 bits and IEEE float of 32 or 64 bits, plain or in the
// extensible format, any rate and channel count. A data chunk that runs past the end of the
// file (a writer that never went back to fix its sizes) is read up to the last whole frame.

#include "core/DictationTypes.h"

#include <QString>

#include <optional>

namespace WavReader {

// The samples, or none with `error` set to one sentence naming the file.
std::optional<Samples> readSamples(const QString &path, QString *error);

} // namespace WavReader
