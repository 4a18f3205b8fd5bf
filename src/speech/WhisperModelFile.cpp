#include "WhisperModelFile.h"

#include "ModelFileReader.h"

#include <ggml.h>
#include <whisper.h>

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <optional>
#include <climits>
#include <string>
#include <unordered_map>

namespace {

// Generous bounds: the largest real models stay far below them, and they keep a forged header
// from sizing the work buffers whisper.cpp allocates for a context.
constexpr qint32 kMaxState = 8192;
constexpr qint32 kMaxHeads = 256;
constexpr qint32 kMaxLayers = 256;
constexpr qint32 kMaxContext = 4096;
constexpr qint32 kMaxMels = 256;
constexpr quint32 kMaxTokenBytes = 1 << 16;
constexpr qint32 kMaxNameBytes = 256;
constexpr qint32 kFftBins = 1 + WHISPER_N_FFT / 2;

using Expected = WhisperModelFile::ExpectedTensor;

struct Header
{
    qint32 vocab, audioCtx, audioState, audioHeads, audioLayers, textCtx, textState, textHeads, textLayers, mels,
        ftype;
};

bool plausible(const Header &h)
{
    auto within = [](qint32 v, qint32 max) { return v > 0 && v <= max; };
    return h.vocab >= 51864 && h.vocab <= 51866 // the known vocabularies; whisper.cpp names languages up to 51 866
           && within(h.audioCtx, kMaxContext) && within(h.textCtx, kMaxContext) && within(h.audioState, kMaxState)
           && h.textState == h.audioState && within(h.audioHeads, kMaxHeads) && within(h.textHeads, kMaxHeads)
           && h.audioState % h.audioHeads == 0 && h.textState % h.textHeads == 0
           && within(h.audioLayers, kMaxLayers) && within(h.textLayers, kMaxLayers) && within(h.mels, kMaxMels);
}

// The weight types a whisper.cpp model file may name in its header, as whisper.cpp's converter
// and quantiser write them. ggml's own translation aborts the process on the values it does
// not map (4, the retired 5 and 6, anything above its table), and one flipped bit turns the
// f16 value 1 into 5: the header is therefore read with this table and ggml is asked about a
// type only once it has come from here.
std::optional<ggml_type> weightType(qint32 ftype)
{
    if (ftype < 0 || ftype / GGML_QNT_VERSION_FACTOR > GGML_QNT_VERSION)
        return std::nullopt;
    switch (ftype % GGML_QNT_VERSION_FACTOR) {
    case GGML_FTYPE_ALL_F32: return GGML_TYPE_F32;
    case GGML_FTYPE_MOSTLY_F16: return GGML_TYPE_F16;
    case GGML_FTYPE_MOSTLY_Q4_0: return GGML_TYPE_Q4_0;
    case GGML_FTYPE_MOSTLY_Q4_1: return GGML_TYPE_Q4_1;
    case GGML_FTYPE_MOSTLY_Q8_0: return GGML_TYPE_Q8_0;
    case GGML_FTYPE_MOSTLY_Q5_0: return GGML_TYPE_Q5_0;
    case GGML_FTYPE_MOSTLY_Q5_1: return GGML_TYPE_Q5_1;
    case GGML_FTYPE_MOSTLY_Q2_K: return GGML_TYPE_Q2_K;
    case GGML_FTYPE_MOSTLY_Q3_K: return GGML_TYPE_Q3_K;
    case GGML_FTYPE_MOSTLY_Q4_K: return GGML_TYPE_Q4_K;
    case GGML_FTYPE_MOSTLY_Q5_K: return GGML_TYPE_Q5_K;
    case GGML_FTYPE_MOSTLY_Q6_K: return GGML_TYPE_Q6_K;
    default: return std::nullopt;
    }
}

// The tensors whisper.cpp creates for these dimensions, by name.
std::unordered_map<std::string, Expected> expectedTensors(const Header &h, ggml_type wtype)
{
    const ggml_type vtype = wtype == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16;
    std::unordered_map<std::string, Expected> t;
    auto add = [&t](const std::string &name, std::initializer_list<qint64> dims, ggml_type type) {
        WhisperModelFile::expect(t, name, dims, type);
    };
    const qint64 a = h.audioState, s = h.textState;
    add("encoder.positional_embedding", {a, h.audioCtx}, GGML_TYPE_F32);
    add("encoder.conv1.weight", {3, h.mels, a}, vtype);
    add("encoder.conv1.bias", {1, a}, GGML_TYPE_F32);
    add("encoder.conv2.weight", {3, a, a}, vtype);
    add("encoder.conv2.bias", {1, a}, GGML_TYPE_F32);
    add("encoder.ln_post.weight", {a}, GGML_TYPE_F32);
    add("encoder.ln_post.bias", {a}, GGML_TYPE_F32);
    auto block = [&](const std::string &p, qint64 n, bool cross) {
        add(p + "mlp_ln.weight", {n}, GGML_TYPE_F32);
        add(p + "mlp_ln.bias", {n}, GGML_TYPE_F32);
        add(p + "mlp.0.weight", {n, 4 * n}, wtype);
        add(p + "mlp.0.bias", {4 * n}, GGML_TYPE_F32);
        add(p + "mlp.2.weight", {4 * n, n}, wtype);
        add(p + "mlp.2.bias", {n}, GGML_TYPE_F32);
        static const char *const attentions[] = {"attn", "cross_attn"};
        for (int k = 0; k < (cross ? 2 : 1); ++k) {
            const std::string att = attentions[k];
            add(p + att + "_ln.weight", {n}, GGML_TYPE_F32);
            add(p + att + "_ln.bias", {n}, GGML_TYPE_F32);
            add(p + att + ".query.weight", {n, n}, wtype);
            add(p + att + ".query.bias", {n}, GGML_TYPE_F32);
            add(p + att + ".key.weight", {n, n}, wtype);
            add(p + att + ".value.weight", {n, n}, wtype);
            add(p + att + ".value.bias", {n}, GGML_TYPE_F32);
            add(p + att + ".out.weight", {n, n}, wtype);
            add(p + att + ".out.bias", {n}, GGML_TYPE_F32);
        }
    };
    for (int l = 0; l < h.audioLayers; ++l)
        block("encoder.blocks." + std::to_string(l) + ".", a, false);
    add("decoder.positional_embedding", {s, h.textCtx}, GGML_TYPE_F32);
    add("decoder.token_embedding.weight", {s, h.vocab}, wtype);
    add("decoder.ln.weight", {s}, GGML_TYPE_F32);
    add("decoder.ln.bias", {s}, GGML_TYPE_F32);
    for (int l = 0; l < h.textLayers; ++l)
        block("decoder.blocks." + std::to_string(l) + ".", s, true);
    return t;
}

} // namespace

namespace WhisperModelFile {

bool readTensor(ModelFileReader &in, ExpectedTensors &expected, Footprint *measured)
{
    qint32 dims = 0, nameLength = 0, type = 0;
    if (!in.i32(dims) || !in.i32(nameLength) || !in.i32(type))
        return false;
    // The engines read the dimensions into an array of four.
    if (dims < 1 || dims > 4 || nameLength < 1 || nameLength > kMaxNameBytes)
        return false;
    std::array<qint64, 4> ne{1, 1, 1, 1};
    qint64 elements = 1;
    for (int i = 0; i < dims; ++i) {
        qint32 n = 0;
        if (!in.i32(n) || n < 1)
            return false;
        ne[i] = n;
        elements *= n;
        if (elements > INT32_MAX) // the engines count elements in 32 bits
            return false;
    }
    std::string name;
    if (!in.bytes(nameLength, name))
        return false;
    const auto it = expected.find(name);
    if (it == expected.end() || it->second.seen || it->second.ne != ne)
        return false;
    // The engines compare only the data size and read the bytes as the type they expect, so a
    // tensor labelled with another type of the same width (BF16 for F16) would be misread.
    const auto want = static_cast<ggml_type>(it->second.type);
    if (type != it->second.type)
        return false;
    const qint64 block = ggml_blck_size(want);
    if (block <= 0 || ne[0] % block != 0)
        return false;
    const qint64 bytes = static_cast<qint64>(ggml_row_size(want, ne[0])) * ne[1] * ne[2] * ne[3];
    if (!in.skip(bytes))
        return false;
    it->second.seen = true;
    if (measured) {
        measured->weights += bytes;
        measured->largestTensor = std::max(measured->largestTensor, bytes);
    }
    return true;
}


// The walk itself; `measured`, when given, adds up the tensors it passes.
static bool check(const uchar *data, qint64 size, Footprint *measured);

bool isWellFormed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 4)
        return false;
    // Mapped, so only the pages holding headers are ever read, even for a model of gigabytes.
    const uchar *data = file.map(0, file.size());
    return data && isWellFormed(data, file.size());
}

bool isWellFormed(const uchar *data, qint64 size)
{
    return check(data, size, nullptr);
}

std::optional<int> weightType(qint32 ftype)
{
    const std::optional<ggml_type> type = ::weightType(ftype);
    return type ? std::optional<int>(*type) : std::nullopt;
}

std::optional<Footprint> footprint(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 4)
        return std::nullopt;
    const uchar *data = file.map(0, file.size());
    Footprint measured;
    if (!data || !check(data, file.size(), &measured))
        return std::nullopt;
    return measured;
}

static bool check(const uchar *data, qint64 size, Footprint *measured)
{
    ModelFileReader in(data, size);

    quint32 magic = 0;
    if (!in.u32(magic) || magic != GGML_FILE_MAGIC)
        return false;
    Header h{};
    for (qint32 *field : {&h.vocab, &h.audioCtx, &h.audioState, &h.audioHeads, &h.audioLayers, &h.textCtx,
                          &h.textState, &h.textHeads, &h.textLayers, &h.mels, &h.ftype})
        if (!in.i32(*field))
            return false;
    if (!plausible(h))
        return false;
    const std::optional<ggml_type> wtype = ::weightType(h.ftype);
    if (!wtype)
        return false;

    qint32 filterMels = 0, filterBins = 0;
    if (!in.i32(filterMels) || !in.i32(filterBins) || filterMels != h.mels || filterBins != kFftBins
        || !in.skip(qint64(filterMels) * filterBins * qint64(sizeof(float))))
        return false;

    // Decoding looks up the single-space token by its text.
    qint32 words = 0;
    if (!in.i32(words) || words < 0 || words > h.vocab)
        return false;
    bool hasSpace = false;
    std::string word;
    for (qint32 i = 0; i < words; ++i) {
        quint32 length = 0;
        if (!in.u32(length) || length > kMaxTokenBytes || !in.bytes(length, word))
            return false;
        hasSpace = hasSpace || word == " ";
    }
    if (!hasSpace)
        return false;

    auto expected = expectedTensors(h, *wtype);
    for (size_t i = 0; i < expected.size(); ++i)
        if (!WhisperModelFile::readTensor(in, expected, measured))
            return false;
    return in.remaining() == 0; // every expected tensor was read once, and nothing follows
}

} // namespace WhisperModelFile
