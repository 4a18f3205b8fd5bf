#pragma once
// Reads a sound file into recogniser samples: the first channel, resampled to 16 kHz float by
// the same streaming converter the recorder uses, so a file is heard as a recording would be.
//
// libsndfile does the decoding, so WAV (PCM, float, A-law, µ-law, ADPCM), FLAC, Ogg Vorbis,
// Opus, MP3 and the other formats it knows are read alike. The length is bounded before
// anything is allocated: from the file's own frame count and rate, refusing rates no
// recording has and files longer than kMaxSeconds.

#include "core/DictationTypes.h"
#include "core/Expected.h"

#include <QString>

// Why a sound file gave no samples; AudioMessages says it in a sentence naming the file.
struct AudioFileError
{
    enum class Kind { unreadable, notSound, damaged, tooLong, rateNotConvertible, conversionFailed };
    Kind kind;
    QString path;
};

namespace AudioFileReader {

// Below this a "rate" is a damaged header, not audio: resampled to 16 kHz it would multiply
// the file's size thousands of times.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;
// One hour of 16 kHz samples is 230 MB; longer files are refused rather than held in memory.
constexpr qint64 kMaxSeconds = 3600;

// The samples, or why there are none.
Expected<Samples, AudioFileError> readSamples(const QString &path);

} // namespace AudioFileReader
