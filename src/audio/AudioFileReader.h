#pragma once
// Reads a sound file into recogniser samples: the first channel, resampled to 16 kHz float by
// the same streaming converter the recorder uses, so a file is heard as a recording would be.
//
// libsndfile does the decoding, so WAV (PCM, float, A-law, µ-law, ADPCM), FLAC, Ogg Vorbis,
// Opus, MP3 and the other formats it knows are read alike. The length is bounded before
// anything is allocated: from the file's own frame count and rate, refusing rates no
// recording has and files longer than kMaxSeconds.

#include "core/DictationTypes.h"

#include <QString>

#include <optional>

namespace AudioFileReader {

// Below this a "rate" is a damaged header, not audio: resampled to 16 kHz it would multiply
// the file's size thousands of times.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;
// One hour of 16 kHz samples is 230 MB; longer files are refused rather than held in memory.
constexpr qint64 kMaxSeconds = 3600;

// The samples, or none with `error` set to one sentence naming the file.
std::optional<Samples> readSamples(const QString &path, QString *error);

} // namespace AudioFileReader
