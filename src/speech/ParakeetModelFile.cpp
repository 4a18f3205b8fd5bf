/*
 * Validates a Parakeet model file by walking its layout in order: the header, the mel filter bank,
 * the analysis window, the durations, the vocabulary and then every weight tensor, each bounded by
 * the bytes left. The header fields set both the bounds checked here and the name, shape and type
 * of each tensor the engine will create, and the file's tensors are matched against that table.
 * peek reads only the header from a short read, while isWellFormed and footprint map the whole
 * file and run the same check, footprint also handing a Footprint to each tensor read.
 */
#include "ParakeetModelFile.h"

#include "ModelFileReader.h"

#include <ggml.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <unordered_map>

namespace {

// Bounds well above the real models' (1 024 wide, 24 layers, 8 heads, 128 mel bands, 5 000
// frames of context, 8 192 tokens, 5 durations of at most 4 frames, 10 tokens a frame).
constexpr qint32 kMaxVocabulary = 32768; // Whisper's start at 51 864
// Upper bounds for the header fields, applied in plausible(); a file outside them is refused
// before any size is worked out from its fields.
constexpr qint32 kMaxContext = 20000;
constexpr qint32 kMaxState = 4096;
constexpr qint32 kMaxHeads = 64;
constexpr qint32 kMaxLayers = 64;
constexpr qint32 kMaxMels = 256;
constexpr qint32 kMaxChannels = 1024;
constexpr qint32 kMaxKernel = 63;
constexpr qint32 kMaxDurations = 16;
constexpr quint32 kMaxDuration = 64;
constexpr qint32 kMaxTokensPerFrame = 100;
constexpr quint32 kMaxTokenBytes = 1024;
// The engine's encoder halves the time and the mel bands three times.
constexpr qint32 kSubsampling = 8;
// The engine sizes its table of weights for two prediction layers.
constexpr qint32 kMaxPredictionLayers = 2;

// The fields in file order after the magic number; readHeader fills them in exactly this order.
struct Header
{
    qint32 vocab, audioCtx, state, heads, layers, mels, ftype, fft, subsampling, channels, kernel, predDim,
        predLayers, durations, maxTokens;
};

bool within(qint32 v, qint32 lo, qint32 hi) { return v >= lo && v <= hi; }
bool powerOfTwo(qint32 v) { return v > 0 && (v & (v - 1)) == 0; }

bool plausible(const Header &h)
{
    // Worked example: a state of 1 024 with 8 heads gives heads 128 wide, even as required, and
    // 128 mel bands divide by 8; a state of 1 025, or 7 heads, fails.
    return within(h.vocab, 4, kMaxVocabulary) && within(h.audioCtx, 16, kMaxContext) && within(h.state, 2, kMaxState)
           && within(h.heads, 1, kMaxHeads) && h.state % h.heads == 0 && (h.state / h.heads) % 2 == 0
           && within(h.layers, 1, kMaxLayers) && within(h.mels, kSubsampling, kMaxMels) && h.mels % kSubsampling == 0
           && powerOfTwo(h.fft) && within(h.fft, 16, 4096) && h.subsampling == kSubsampling
           && within(h.channels, 1, kMaxChannels) && within(h.kernel, 1, kMaxKernel) && h.kernel % 2 == 1
           && within(h.predDim, 1, kMaxState) && within(h.predLayers, 1, kMaxPredictionLayers)
           && within(h.durations, 1, kMaxDurations) && within(h.maxTokens, 1, kMaxTokensPerFrame);
}

bool readHeader(ModelFileReader &in, Header &h)
{
    quint32 magic = 0;
    // Whisper files share this magic, so it is plausible() that turns them away: their vocabulary
    // of 51 864 and more is above kMaxVocabulary.
    if (!in.u32(magic) || magic != GGML_FILE_MAGIC)
        return false;
    for (qint32 *field : {&h.vocab, &h.audioCtx, &h.state, &h.heads, &h.layers, &h.mels, &h.ftype, &h.fft,
                          &h.subsampling, &h.channels, &h.kernel, &h.predDim, &h.predLayers, &h.durations,
                          &h.maxTokens})
        if (!in.i32(*field))
            return false;
    return plausible(h);
}

using Expected = WhisperModelFile::ExpectedTensor;

// The tensors the engine creates for these dimensions, by name, with the types it expects.
std::unordered_map<std::string, Expected> expectedTensors(const Header &h, ggml_type wtype)
{
    std::unordered_map<std::string, Expected> t;
    auto add = [&t](const std::string &name, std::initializer_list<qint64> dims, ggml_type type) {
        WhisperModelFile::expect(t, name, dims, type);
    };
    const ggml_type f32 = GGML_TYPE_F32;
    const qint64 s = h.state, c = h.channels;
    // Three halvings of the mel bands leave mels / 8 per channel, so this projection takes (mels /
    // 8) × channels inputs: 128 bands and 256 channels give 4 096.
    add("encoder.pre_encode.out.weight", {(h.mels / kSubsampling) * c, s}, wtype);
    add("encoder.pre_encode.out.bias", {s}, f32);
    for (const char *conv : {"0", "2", "5"}) {
        add(std::string("encoder.pre_encode.conv.") + conv + ".weight", {3, 3, 1, c}, f32);
        add(std::string("encoder.pre_encode.conv.") + conv + ".bias", {1, 1, c, 1}, f32);
    }
    for (const char *conv : {"3", "6"}) {
        add(std::string("encoder.pre_encode.conv.") + conv + ".weight", {1, 1, c, c}, f32);
        add(std::string("encoder.pre_encode.conv.") + conv + ".bias", {1, 1, c, 1}, f32);
    }
    for (int l = 0; l < h.layers; ++l) {
        const std::string p = "encoder.layers." + std::to_string(l) + ".";
        for (const char *norm : {"norm_feed_forward1", "norm_conv", "norm_self_att", "norm_feed_forward2", "norm_out"}) {
            add(p + norm + ".weight", {s}, f32);
            add(p + norm + ".bias", {s}, f32);
        }
        for (const char *ff : {"feed_forward1", "feed_forward2"}) {
            add(p + ff + ".linear1.weight", {s, 4 * s}, wtype);
            add(p + ff + ".linear2.weight", {4 * s, s}, wtype);
        }
        add(p + "conv.pointwise_conv1.weight", {s, 2 * s}, wtype);
        add(p + "conv.depthwise_conv.weight", {h.kernel, s}, f32);
        for (const char *bn : {"weight", "bias", "running_mean", "running_var"})
            add(p + "conv.batch_norm." + bn, {s}, f32);
        add(p + "conv.batch_norm.num_batches_tracked", {1}, GGML_TYPE_I32);
        add(p + "conv.pointwise_conv2.weight", {s, s}, wtype);
        add(p + "self_attn.pos_bias_u", {s / h.heads, h.heads}, f32);
        add(p + "self_attn.pos_bias_v", {s / h.heads, h.heads}, f32);
        for (const char *w : {"linear_q", "linear_k", "linear_v", "linear_out", "linear_pos"})
            add(p + "self_attn." + w + ".weight", {s, s}, wtype);
    }
    // As the engine: the prediction and joint weights stay f32 where the quantisation's block
    // does not divide their width.
    const qint64 d = h.predDim;
    const int block = ggml_blck_size(wtype);
    // Example: a quantisation with 32-value blocks keeps a 640-wide prediction network quantised,
    // as 640 = 20 × 32; one with 256-value blocks leaves 128 over, so these weights are expected
    // in f32. Float types have blocks of 1 and keep wtype.
    const ggml_type ptype = block > 1 && d % block != 0 ? f32 : wtype;
    // One row more than the vocabulary: the blank token's.
    add("decoder.prediction.embed.weight", {d, qint64(h.vocab) + 1}, ptype);
    for (int l = 0; l < h.predLayers; ++l) {
        const std::string p = "decoder.prediction.dec_rnn.lstm.";
        add(p + "weight_ih_l" + std::to_string(l), {d, 4 * d}, ptype);
        add(p + "weight_hh_l" + std::to_string(l), {d, 4 * d}, ptype);
        add(p + "bias_h_l" + std::to_string(l), {4 * d}, f32);
    }
    add("joint.pred.weight", {d, d}, ptype);
    add("joint.pred.bias", {d}, f32);
    add("joint.enc.weight", {s, d}, wtype);
    add("joint.enc.bias", {d}, f32);
    // The joint's outputs are every token, the blank and one score per duration: 8 192 tokens and
    // 5 durations give 8 198.
    add("joint.joint_net.2.weight", {d, qint64(h.vocab) + h.durations + 1}, ptype);
    add("joint.joint_net.2.bias", {qint64(h.vocab) + h.durations + 1}, f32);
    return t;
}

bool check(const uchar *data, qint64 size, WhisperModelFile::Footprint *measured)
{
    ModelFileReader in(data, size);
    Header h{};
    if (!readHeader(in, h))
        return false;
    const std::optional<int> wtype = WhisperModelFile::weightType(h.ftype);
    if (!wtype)
        return false;

    qint32 filterMels = 0, filterBins = 0;
    // The filter bank is mels × (fft / 2 + 1) floats, and its stored sizes must match the
    // header's: 128 bands at an fft of 512 mean 257 bins and 131 584 bytes skipped.
    if (!in.i32(filterMels) || !in.i32(filterBins) || filterMels != h.mels || filterBins != h.fft / 2 + 1
        || !in.skip(qint64(filterMels) * filterBins * qint64(sizeof(float))))
        return false;
    // The window is centred in the transform's frame.
    qint32 window = 0;
    // The window may be shorter than the transform, never empty or longer.
    if (!in.i32(window) || !within(window, 1, h.fft) || !in.skip(qint64(window) * qint64(sizeof(float))))
        return false;
    // A duration is how many frames the decoder moves on: a huge one reads as negative.
    for (qint32 i = 0; i < h.durations; ++i) {
        quint32 duration = 0;
        // Read as unsigned, a single comparison with kMaxDuration refuses both huge and negative
        // steps.
        if (!in.u32(duration) || duration > kMaxDuration)
            return false;
    }
    // The blank token follows the vocabulary and has the embedding row after its last token.
    qint32 words = 0;
    if (!in.i32(words) || words != h.vocab)
        return false;
    std::string word;
    for (qint32 i = 0; i < words; ++i) {
        quint32 length = 0;
        // Each token's text goes into a scratch string only to move past it with bounds checked;
        // nothing is kept.
        if (!in.u32(length) || length > kMaxTokenBytes || !in.bytes(length, word))
            return false;
    }

    auto expected = expectedTensors(h, static_cast<ggml_type>(*wtype));
    for (size_t i = 0; i < expected.size(); ++i)
        if (!WhisperModelFile::readTensor(in, expected, measured))
            return false;
    // Bytes left after the last tensor mean the layout does not match the header, so the file is
    // refused.
    return in.remaining() == 0;
}

// Fewer than four bytes cannot hold the magic. The mapping lasts only while the caller's QFile
// stays open, so each caller keeps the file in scope through the whole check.
const uchar *mapWhole(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly) || file.size() < 4)
        return nullptr;
    // Mapped, so only the pages holding headers are read.
    return file.map(0, file.size());
}

} // namespace

namespace ParakeetModelFile {

std::optional<Shape> peek(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Sixteen 32-bit words are the magic and the fifteen header fields; a shorter file leaves the
    // reader short, and readHeader fails.
    const QByteArray head = file.read(4 * 16);
    ModelFileReader in(reinterpret_cast<const uchar *>(head.constData()), head.size());
    Header h{};
    if (!readHeader(in, h))
        return std::nullopt;
    return Shape{h.vocab, h.state, h.layers};
}

bool isWellFormed(const QString &path)
{
    QFile file(path);
    const uchar *data = mapWhole(file);
    return data && check(data, file.size(), nullptr);
}

bool isWellFormed(const uchar *data, qint64 size) { return check(data, size, nullptr); }

std::optional<WhisperModelFile::Footprint> footprint(const QString &path)
{
    QFile file(path);
    const uchar *data = mapWhole(file);
    // Passed through check to each tensor read; a file that fails anywhere returns nothing rather
    // than a partial measure.
    WhisperModelFile::Footprint measured;
    if (!data || !check(data, file.size(), &measured))
        return std::nullopt;
    return measured;
}

const QStringList &europeanLanguages()
{
    static const QStringList codes{QStringLiteral("bg"), QStringLiteral("hr"), QStringLiteral("cs"), QStringLiteral("da"),
                                   QStringLiteral("nl"), QStringLiteral("en"), QStringLiteral("et"), QStringLiteral("fi"),
                                   QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("el"), QStringLiteral("hu"),
                                   QStringLiteral("it"), QStringLiteral("lv"), QStringLiteral("lt"), QStringLiteral("mt"),
                                   QStringLiteral("pl"), QStringLiteral("pt"), QStringLiteral("ro"), QStringLiteral("sk"),
                                   QStringLiteral("sl"), QStringLiteral("es"), QStringLiteral("sv"), QStringLiteral("ru"),
                                   QStringLiteral("uk")};
    return codes;
}

QStringList languages(int vocabulary)
{
    // Vocabularies of up to 1 024 tokens are taken as English-only; any larger one, such as 8 192,
    // gets the 25 European codes.
    if (vocabulary <= 1024)
        return {QStringLiteral("en")};
    return europeanLanguages();
}

} // namespace ParakeetModelFile
