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

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>

class ModelFileReader;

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

// A tensor the engine creates, by name: its dimensions and ggml type, and whether the file had it.
struct ExpectedTensor
{
    std::array<qint64, 4> ne;
    int type;
    bool seen = false;
};
using ExpectedTensors = std::unordered_map<std::string, ExpectedTensor>;
// Adds a tensor of up to four dimensions (the rest 1) to what the engine creates.
inline void expect(ExpectedTensors &tensors, const std::string &name, std::initializer_list<qint64> dims, int type)
{
    ExpectedTensor e{{1, 1, 1, 1}, type};
    size_t i = 0;
    for (qint64 d : dims)
        e.ne[i++] = d;
    tensors.emplace(name, e);
}
// One tensor record of the ggml file format both engines read (Whisper's and Parakeet's): its
// header must name an expected tensor not seen yet, of the same shape and type, and its data
// must be in the file. Adds its bytes to `measured` when given.
bool readTensor(ModelFileReader &in, ExpectedTensors &expected, Footprint *measured);

// The ggml type (as an int) of a header's weight-type field, read with the table of the types
// whisper.cpp's converters and quantiser write; none for any other value (ggml's own translation
// aborts the process on some).
std::optional<int> weightType(qint32 ftype);

} // namespace WhisperModelFile
