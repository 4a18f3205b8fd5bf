#pragma once
// A structural check of a whisper.cpp model file, run before whisper.cpp loads it.
//
// whisper.cpp trusts the file: it reads past the end of a truncated file without noticing,
// sizes allocations from unchecked header fields, indexes fixed arrays with them, and accepts
// a file that stops right after the vocabulary as an "empty model". A damaged or foreign file
// can therefore abort or crash the process instead of failing to load. This check walks the
// whole layout (header, mel filters, vocabulary, every tensor record) against the file's size
// and the shapes the header implies, reading headers only, so a file that passes is one
// whisper.cpp loads cleanly.

#include <QString>

#include <optional>

namespace WhisperModelFile {

// True when the file at `path` is a complete whisper.cpp model whose every part is where its
// header says, with the tensors whisper.cpp expects for those dimensions.
bool isWellFormed(const QString &path);
// The same check on a file's bytes in memory.
bool isWellFormed(const uchar *data, qint64 size);

// The bytes a well-formed model's weights take, all together and the largest tensor alone
// (what a device must be able to hold in one buffer); nothing for a file that is not well formed.
struct Footprint
{
    qint64 weights = 0;
    qint64 largestTensor = 0;
};
std::optional<Footprint> footprint(const QString &path);

// The ggml type (as an int) of a header's weight-type field, read with the table of the types
// whisper.cpp's converters and quantiser write; none for any other value (ggml's own translation
// aborts the process on some).
std::optional<int> weightType(qint32 ftype);

} // namespace WhisperModelFile
