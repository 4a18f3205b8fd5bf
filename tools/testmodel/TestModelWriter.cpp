#include "TestModelWriter.h"

#include <ggml.h>
#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>

// The file layout whisper.cpp reads: magic, eleven hyper-parameters, the mel filter bank, the
// text part of the vocabulary (whisper.cpp names the special tokens itself), then the tensors,
// each as n_dims, name length, type, dimensions (fastest first), name and data.
//
// Scripted decoders. Every scripted token's embedding is a unit vector on its own "slot" (a
// coordinate of the decoder state); all other embeddings are zero, so only scripted tokens can
// score above zero. The decoder's first block then writes the next token's slot:
//   - its feed-forward layer maps the current token's slot to the slot of the token that must
//     follow (a chain "no timestamps" → phrase tokens → end of text), which holds in every
//     window whatever text earlier windows put in the prompt;
//   - for the language echo, its self-attention averages the prompt uniformly (zero queries and
//     keys) and copies the language token's slot, which the code token shares; the feed-forward
//     layer then ends the text after the code token.
// The final layer norm's large gain makes the winner's probability 1 to within float precision,
// so greedy decoding never falls back to sampling. Cross-attention is zero: the audio is ignored.

namespace {

constexpr int kFftBins = 1 + WHISPER_N_FFT / 2;
constexpr int kEnglishVocab = 51864;
constexpr int kMultilingualVocab = 51865;
constexpr int kLargeV3Vocab = 51866;
constexpr int kFirstPhraseToken = 40000;
constexpr int kFirstCodeToken = 41000;

// Scripted decoder constants (see above).
constexpr float kGain = 30.0f;     // final layer norm gain
constexpr float kReadGain = 2.0f;  // feed-forward input weight on a slot
constexpr float kReadBias = -2.0f; // keeps the other hidden units near zero
constexpr float kWriteGain = 10.0f;

struct Tokens
{
    int textCount; // tokens stored in the file; the end-of-text token follows them
    int eot, sot, languages, translate, transcribe, noTimestamps;
    int language(int id) const { return sot + 1 + id; }
};

int vocabularyOf(const TestModelSpec &spec)
{
    if (!spec.multilingual)
        return kEnglishVocab;
    return spec.hundredLanguages ? kLargeV3Vocab : kMultilingualVocab;
}

// whisper.cpp places its special tokens after the text tokens, shifted by the language count.
Tokens tokensFor(int vocab)
{
    Tokens t{};
    const bool multilingual = vocab >= kMultilingualVocab;
    t.textCount = multilingual ? 50257 : 50256;
    t.eot = t.textCount;
    t.sot = t.eot + 1;
    t.languages = vocab - 51765 - (multilingual ? 1 : 0);
    t.translate = t.sot + 1 + t.languages;
    t.transcribe = t.translate + 1;
    t.noTimestamps = t.translate + 5;
    return t;
}

// GPT-2's byte tokens: printable bytes first, then the others, so " " is token 220.
std::vector<std::string> byteTokens()
{
    std::vector<int> order;
    for (int b = 33; b <= 126; ++b)
        order.push_back(b);
    for (int b = 161; b <= 172; ++b)
        order.push_back(b);
    for (int b = 174; b <= 255; ++b)
        order.push_back(b);
    for (int b = 0; b < 256; ++b)
        if (std::find(order.begin(), order.end(), b) == order.end())
            order.push_back(b);
    std::vector<std::string> out;
    for (int b : order)
        out.emplace_back(1, static_cast<char>(b));
    return out;
}

// Made-up word pieces for the rest of the vocabulary.
std::string wordPiece(int id)
{
    static const char *const syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "de", "po",
                                            "ba", "ga", "fi", "ho", "ju", "ze", "wo", "ri", "tu", "me"};
    std::string s = id % 3 == 0 ? " " : "";
    for (int n = id; n > 0; n /= 20)
        s += syllables[n % 20];
    return s;
}

class Random
{
public:
    explicit Random(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    // Uniform in [-1, 1).
    float next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        const uint64_t r = m_state * 0x2545F4914F6CDD1Dull;
        return static_cast<float>(static_cast<double>(r >> 11) / 4503599627370496.0 - 1.0);
    }

private:
    uint64_t m_state;
};

class Writer
{
public:
    explicit Writer(const std::string &path) : m_out(path, std::ios::binary | std::ios::trunc) {}
    bool ok() const { return m_out.good(); }

    void i32(int32_t v) { m_out.write(reinterpret_cast<const char *>(&v), sizeof v); }
    void u32(uint32_t v) { m_out.write(reinterpret_cast<const char *>(&v), sizeof v); }
    void f32(float v) { m_out.write(reinterpret_cast<const char *>(&v), sizeof v); }
    void bytes(const std::string &s) { m_out.write(s.data(), static_cast<std::streamsize>(s.size())); }

    // value(index) gives each element, index running fastest over the first dimension. Rows
    // are converted whole, as ggml quantises a row block by block.
    void tensor(const std::string &name, const std::vector<int> &dims, ggml_type type,
                const std::function<float(int64_t)> &value)
    {
        i32(static_cast<int32_t>(dims.size()));
        i32(static_cast<int32_t>(name.size()));
        i32(type);
        int64_t count = 1;
        for (int d : dims) {
            i32(d);
            count *= d;
        }
        bytes(name);
        const int64_t row = dims.front();
        const int64_t rowsPerChunk = std::max<int64_t>(1, (int64_t(1) << 16) / row);
        std::vector<float> values(static_cast<size_t>(rowsPerChunk * row));
        std::vector<char> converted(ggml_row_size(type, row) * rowsPerChunk);
        for (int64_t start = 0; start < count; start += rowsPerChunk * row) {
            const int64_t n = std::min(rowsPerChunk * row, count - start);
            for (int64_t i = 0; i < n; ++i)
                values[i] = value(start + i);
            size_t size = 0;
            switch (type) {
            case GGML_TYPE_F32:
                std::memcpy(converted.data(), values.data(), n * sizeof(float));
                size = n * sizeof(float);
                break;
            case GGML_TYPE_I32:
                for (int64_t i = 0; i < n; ++i) {
                    const int32_t v = static_cast<int32_t>(values[i]);
                    std::memcpy(converted.data() + i * sizeof v, &v, sizeof v);
                }
                size = n * sizeof(int32_t);
                break;
            case GGML_TYPE_F16:
                ggml_fp32_to_fp16_row(values.data(), reinterpret_cast<ggml_fp16_t *>(converted.data()), n);
                size = n * sizeof(ggml_fp16_t);
                break;
            default:
                size = ggml_quantize_chunk(type, values.data(), converted.data(), 0, n / row, row, nullptr);
                break;
            }
            m_out.write(converted.data(), static_cast<std::streamsize>(size));
        }
    }

    bool finish()
    {
        m_out.flush();
        m_out.close();
        return !m_out.fail();
    }

private:
    std::ofstream m_out;
};

// Triangular filters evenly spaced on the mel scale up to 8 kHz.
std::vector<float> melFilters(int mels)
{
    std::vector<float> f(static_cast<size_t>(mels) * kFftBins, 0.0f);
    auto toMel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
    auto toHz = [](double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); };
    const double top = toMel(WHISPER_SAMPLE_RATE / 2.0);
    for (int m = 0; m < mels; ++m) {
        const double lo = toHz(top * m / (mels + 1)), mid = toHz(top * (m + 1) / (mels + 1)),
                     hi = toHz(top * (m + 2) / (mels + 1));
        for (int b = 0; b < kFftBins; ++b) {
            const double hz = b * (WHISPER_SAMPLE_RATE / 2.0) / (kFftBins - 1);
            double w = 0;
            if (hz > lo && hz <= mid)
                w = (hz - lo) / (mid - lo);
            else if (hz > mid && hz < hi)
                w = (hi - hz) / (hi - mid);
            f[static_cast<size_t>(m) * kFftBins + b] = static_cast<float>(w * 2.0 / (hi - lo));
        }
    }
    return f;
}

// A sparse matrix in whisper.cpp's layout: rows of `in` values, one row per output.
struct Sparse
{
    int in;
    std::unordered_map<int64_t, float> cells;
    void set(int out, int col, float v) { cells[static_cast<int64_t>(out) * in + col] = v; }
    float operator()(int64_t index) const
    {
        const auto it = cells.find(index);
        return it == cells.end() ? 0.0f : it->second;
    }
};

} // namespace

TestModelSpec TestModelSpec::tiny()
{
    return TestModelSpec{};
}

TestModelSpec TestModelSpec::smallest()
{
    TestModelSpec s;
    s.multilingual = false;
    s.state = 8;
    s.heads = 1;
    s.audioContext = 8;
    s.textContext = 16;
    return s;
}

TestModelSpec TestModelSpec::base()
{
    TestModelSpec s;
    catalogue("base", false, s);
    return s;
}

const std::vector<std::string> &TestModelSpec::catalogIds()
{
    static const std::vector<std::string> ids{"large-v3-turbo-q5_0", "small", "base", "small.en", "base.en"};
    return ids;
}

bool TestModelSpec::catalogue(const std::string &id, bool narrowed, TestModelSpec &out)
{
    struct Shape
    {
        const char *family;
        int state, heads, audioLayers, textLayers, mels;
        WeightType weights;
        bool hundredLanguages;
    };
    // Whisper's published dimensions; the narrowed state keeps 8 values per head (and a whole
    // number of quantisation blocks).
    static const Shape shapes[] = {
        {"large-v3-turbo-q5_0", 1280, 20, 32, 4, 128, WeightType::q5_0, true},
        {"small", 768, 12, 12, 12, 80, WeightType::f16, false},
        {"base", 512, 8, 6, 6, 80, WeightType::f16, false},
    };
    const bool english = id.size() > 3 && id.compare(id.size() - 3, 3, ".en") == 0;
    const std::string family = english ? id.substr(0, id.size() - 3) : id;
    for (const Shape &shape : shapes) {
        if (family != shape.family || (english && shape.hundredLanguages))
            continue;
        TestModelSpec s;
        s.multilingual = !english;
        s.hundredLanguages = shape.hundredLanguages;
        s.heads = shape.heads;
        s.audioLayers = shape.audioLayers;
        s.textLayers = shape.textLayers;
        s.mels = shape.mels;
        s.weights = shape.weights;
        s.state = narrowed ? std::max(64, ((shape.heads * 8 + 31) / 32) * 32) : shape.state;
        s.audioContext = narrowed ? 64 : 1500;
        s.textContext = narrowed ? 64 : 448;
        out = s;
        return true;
    }
    return false;
}

namespace {

struct WeightTypeInfo
{
    WeightType type;
    const char *name;
    ggml_type ggml;
    int ftype;
};

const WeightTypeInfo kWeightTypes[] = {
    {WeightType::f32, "f32", GGML_TYPE_F32, GGML_FTYPE_ALL_F32},
    {WeightType::f16, "f16", GGML_TYPE_F16, GGML_FTYPE_MOSTLY_F16},
    {WeightType::q4_0, "q4_0", GGML_TYPE_Q4_0, GGML_FTYPE_MOSTLY_Q4_0},
    {WeightType::q4_1, "q4_1", GGML_TYPE_Q4_1, GGML_FTYPE_MOSTLY_Q4_1},
    {WeightType::q5_0, "q5_0", GGML_TYPE_Q5_0, GGML_FTYPE_MOSTLY_Q5_0},
    {WeightType::q5_1, "q5_1", GGML_TYPE_Q5_1, GGML_FTYPE_MOSTLY_Q5_1},
    {WeightType::q8_0, "q8_0", GGML_TYPE_Q8_0, GGML_FTYPE_MOSTLY_Q8_0},
};

const WeightTypeInfo &infoOf(WeightType type)
{
    for (const WeightTypeInfo &info : kWeightTypes)
        if (info.type == type)
            return info;
    return kWeightTypes[1];
}

} // namespace

bool weightTypeFromName(const std::string &name, WeightType &out)
{
    for (const WeightTypeInfo &info : kWeightTypes)
        if (name == info.name) {
            out = info.type;
            return true;
        }
    return false;
}

const char *weightTypeName(WeightType type)
{
    return infoOf(type).name;
}

std::vector<std::string> phraseTokens(const std::string &phrase)
{
    std::vector<std::string> out;
    if (phrase.empty())
        return out;
    const std::string text = (phrase[0] == ' ' || phrase[0] == '\t' || phrase[0] == '\n') ? phrase : " " + phrase;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool splitHere = text[i] == ' ' && i > 0 && i + 1 < text.size() && text[i + 1] != ' '
                               && !current.empty() && current.find_first_not_of(" \t\n") != std::string::npos;
        if (splitHere) {
            out.push_back(current);
            current.clear();
        }
        current += text[i];
    }
    out.push_back(current);
    return out;
}

std::string writeTestModel(const std::string &path, const TestModelSpec &spec)
{
    const int d = spec.state;
    if (d < 8 || spec.heads < 1 || d % spec.heads != 0)
        return "The state width must be at least 8 and a multiple of the head count.";
    if (spec.audioLayers < 1 || spec.textLayers < 1 || spec.audioContext < 1 || spec.textContext < 16)
        return "Layer counts must be positive and the text context at least 16.";
    if (spec.mels != 80 && spec.mels != 128)
        return "The mel band count must be 80 or 128.";
    const bool scripted = !spec.phrase.empty() || spec.echoLanguage || !spec.languageWeights.empty();
    if (!spec.phrase.empty() && spec.echoLanguage)
        return "A model either decodes a phrase or echoes its language, not both.";
    if (!spec.languageWeights.empty() && spec.phrase.empty() && !spec.echoLanguage)
        return "Language weights need a phrase or a language echo.";
    if (spec.nanWeights && scripted)
        return "NaN weights are for a plain model, not a scripted one.";
    if (spec.echoLanguage && !spec.multilingual)
        return "Only a multilingual model has a language to echo.";

    const int vocab = vocabularyOf(spec);
    const Tokens tok = tokensFor(vocab);
    const WeightTypeInfo &weightInfo = infoOf(spec.weights);
    const int64_t block = ggml_blck_size(weightInfo.ggml);
    if (d % block != 0)
        return "A " + std::string(weightInfo.name) + " model needs a state width that is a multiple of "
               + std::to_string(block) + ".";

    // Vocabulary strings of the file part.
    std::vector<std::string> words = byteTokens();
    for (int id = 256; id < tok.textCount; ++id)
        words.push_back(wordPiece(id));

    // Slot 0 is the start-of-transcript token's; the others follow.
    const int startSlot = 0;
    std::map<int, std::vector<std::pair<int, float>>> embedding; // token → (slot, value)
    std::vector<std::pair<int, int>> chain;                      // feed-forward: slot → next slot
    std::vector<int> echoSlots;                                  // language slots copied by attention
    int nextSlot = 1;

    std::map<int, float> weights; // language id → detection weight
    for (const auto &[code, w] : spec.languageWeights) {
        const int id = whisper_lang_id(code.c_str());
        if (id < 0 || id >= tok.languages)
            return "Unknown language code \"" + code + "\".";
        weights[id] = w;
    }
    if (spec.echoLanguage && weights.empty())
        weights[whisper_lang_id("en")] = 1.0f;

    if (!spec.phrase.empty()) {
        const std::vector<std::string> pieces = phraseTokens(spec.phrase);
        if (pieces.front() == " ")
            return "The phrase cannot start with a lone space (whisper.cpp suppresses it).";
        if (static_cast<int>(pieces.size()) + 3 > d || static_cast<int>(pieces.size()) + 1 > spec.textContext / 2 - 4)
            return "The phrase has too many words for this model's size.";
        std::vector<int> nodes{tok.noTimestamps};
        for (size_t i = 0; i < pieces.size(); ++i) {
            const int id = kFirstPhraseToken + static_cast<int>(i);
            words[id] = pieces[i];
            nodes.push_back(id);
        }
        nodes.push_back(tok.eot);
        for (size_t i = 0; i < nodes.size(); ++i)
            embedding[nodes[i]].push_back({nextSlot + static_cast<int>(i), 1.0f});
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            chain.push_back({nextSlot + static_cast<int>(i), nextSlot + static_cast<int>(i) + 1});
        nextSlot += static_cast<int>(nodes.size());
    }
    if (spec.echoLanguage) {
        if (d < tok.languages + 3)
            return "A language echo needs a state width of at least " + std::to_string(tok.languages + 3) + ".";
        const int codeSlot = nextSlot + tok.languages, eotSlot = codeSlot + 1;
        for (int id = 0; id < tok.languages; ++id) {
            const int slot = nextSlot + id, codeToken = kFirstCodeToken + id;
            words[codeToken] = std::string(" ") + whisper_lang_str(id);
            embedding[tok.language(id)].push_back({slot, 1.0f});
            embedding[codeToken].push_back({slot, 1.0f});
            embedding[codeToken].push_back({codeSlot, 1.0f});
            echoSlots.push_back(slot);
        }
        embedding[tok.eot].push_back({eotSlot, 1.0f});
        chain.push_back({codeSlot, eotSlot});
        nextSlot = eotSlot + 1;
    }
    if (scripted) {
        embedding[tok.sot].push_back({startSlot, 1.0f});
        for (const auto &[id, w] : weights)
            embedding[tok.language(id)].push_back({startSlot, w});
    }
    if (static_cast<int>(chain.size()) > 4 * d)
        return "The phrase has too many words for this model's size.";

    Writer out(path);
    if (!out.ok())
        return "Cannot write " + path + ".";

    // Header.
    out.u32(GGML_FILE_MAGIC);
    // The quantiser marks its files with the quantisation version.
    const int ftype = weightInfo.ftype
                      + (weightInfo.ggml == GGML_TYPE_F32 || weightInfo.ggml == GGML_TYPE_F16
                             ? 0
                             : GGML_QNT_VERSION * GGML_QNT_VERSION_FACTOR);
    for (int v : {vocab, spec.audioContext, d, spec.heads, spec.audioLayers, spec.textContext, d, spec.heads,
                  spec.textLayers, spec.mels, ftype})
        out.i32(v);
    out.i32(spec.mels);
    out.i32(kFftBins);
    for (float v : melFilters(spec.mels))
        out.f32(v);
    out.i32(tok.textCount);
    for (const std::string &w : words) {
        out.u32(static_cast<uint32_t>(w.size()));
        out.bytes(w);
    }

    Random rng(spec.seed);
    // Matrices in the weight type; convolution kernels in f16 unless everything is f32.
    const ggml_type h = weightInfo.ggml;
    const ggml_type conv = h == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16;
    const bool nan = spec.nanWeights;
    auto random = [&rng, nan](float scale) {
        return [&rng, scale, nan](int64_t) { return nan ? std::numeric_limits<float>::quiet_NaN() : rng.next() * scale; };
    };
    auto constant = [](float v) { return [v](int64_t) { return v; }; };
    auto matrix = [&](const std::string &name, int in, int outputs) {
        out.tensor(name, {in, outputs}, h, random(1.0f / std::sqrt(static_cast<float>(in))));
    };
    auto vector = [&](const std::string &name, int n, float v) { out.tensor(name, {n}, GGML_TYPE_F32, constant(v)); };
    auto zeroMatrix = [&](const std::string &name, int in, int outputs) {
        out.tensor(name, {in, outputs}, h, constant(0.0f));
    };

    // Encoder: random in every kind of model.
    out.tensor("encoder.positional_embedding", {d, spec.audioContext}, GGML_TYPE_F32, random(0.1f));
    out.tensor("encoder.conv1.weight", {3, spec.mels, d}, conv, random(1.0f / std::sqrt(3.0f * spec.mels)));
    out.tensor("encoder.conv1.bias", {1, d}, GGML_TYPE_F32, constant(0.0f));
    out.tensor("encoder.conv2.weight", {3, d, d}, conv, random(1.0f / std::sqrt(3.0f * d)));
    out.tensor("encoder.conv2.bias", {1, d}, GGML_TYPE_F32, constant(0.0f));
    vector("encoder.ln_post.weight", d, 1.0f);
    vector("encoder.ln_post.bias", d, 0.0f);
    // One transformer block with random weights: its MLP, then each of its attentions.
    const auto randomBlock = [&](const std::string &p, std::initializer_list<const char *> attentions) {
        vector(p + "mlp_ln.weight", d, 1.0f);
        vector(p + "mlp_ln.bias", d, 0.0f);
        matrix(p + "mlp.0.weight", d, 4 * d);
        vector(p + "mlp.0.bias", 4 * d, 0.0f);
        matrix(p + "mlp.2.weight", 4 * d, d);
        vector(p + "mlp.2.bias", d, 0.0f);
        for (const char *a : attentions) {
            vector(p + a + "_ln.weight", d, 1.0f);
            vector(p + a + "_ln.bias", d, 0.0f);
            matrix(p + a + ".query.weight", d, d);
            vector(p + a + ".query.bias", d, 0.0f);
            matrix(p + a + ".key.weight", d, d);
            matrix(p + a + ".value.weight", d, d);
            vector(p + a + ".value.bias", d, 0.0f);
            matrix(p + a + ".out.weight", d, d);
            vector(p + a + ".out.bias", d, 0.0f);
        }
    };
    for (int l = 0; l < spec.audioLayers; ++l)
        randomBlock("encoder.blocks." + std::to_string(l) + ".", {"attn"});

    // Decoder.
    if (!scripted) {
        out.tensor("decoder.positional_embedding", {d, spec.textContext}, GGML_TYPE_F32, random(0.1f));
        out.tensor("decoder.token_embedding.weight", {d, vocab}, h, random(0.5f));
        vector("decoder.ln.weight", d, 1.0f);
        vector("decoder.ln.bias", d, 0.0f);
        for (int l = 0; l < spec.textLayers; ++l)
            randomBlock("decoder.blocks." + std::to_string(l) + ".", {"attn", "cross_attn"});
        return out.finish() ? std::string() : "Cannot write " + path + ".";
    }

    Sparse tokenEmbedding{d, {}};
    for (const auto &[token, slots] : embedding)
        for (const auto &[slot, v] : slots)
            tokenEmbedding.cells[static_cast<int64_t>(token) * d + slot] += v;
    Sparse up{d, {}}, down{4 * d, {}}, value{d, {}}, project{d, {}};
    std::vector<float> upBias(4 * d, 0.0f);
    for (size_t unit = 0; unit < chain.size(); ++unit) {
        up.set(static_cast<int>(unit), chain[unit].first, kReadGain);
        upBias[unit] = kReadBias;
        down.set(chain[unit].second, static_cast<int>(unit), kWriteGain);
    }
    for (int slot : echoSlots) {
        value.set(slot, slot, 1.0f);
        project.set(slot, slot, 1.0f);
    }

    out.tensor("decoder.positional_embedding", {d, spec.textContext}, GGML_TYPE_F32, constant(0.0f));
    out.tensor("decoder.token_embedding.weight", {d, vocab}, h, std::cref(tokenEmbedding));
    vector("decoder.ln.weight", d, kGain);
    vector("decoder.ln.bias", d, 0.0f);
    for (int l = 0; l < spec.textLayers; ++l) {
        const std::string p = "decoder.blocks." + std::to_string(l) + ".";
        const bool first = l == 0;
        vector(p + "mlp_ln.weight", d, 1.0f);
        vector(p + "mlp_ln.bias", d, 0.0f);
        if (first) {
            out.tensor(p + "mlp.0.weight", {d, 4 * d}, h, std::cref(up));
            out.tensor(p + "mlp.0.bias", {4 * d}, GGML_TYPE_F32, [&upBias](int64_t i) { return upBias[i]; });
            out.tensor(p + "mlp.2.weight", {4 * d, d}, h, std::cref(down));
        } else {
            zeroMatrix(p + "mlp.0.weight", d, 4 * d);
            vector(p + "mlp.0.bias", 4 * d, 0.0f);
            zeroMatrix(p + "mlp.2.weight", 4 * d, d);
        }
        vector(p + "mlp.2.bias", d, 0.0f);
        for (const std::string a : {"attn", "cross_attn"}) {
            const bool echo = first && a == "attn";
            vector(p + a + "_ln.weight", d, 1.0f);
            vector(p + a + "_ln.bias", d, 0.0f);
            zeroMatrix(p + a + ".query.weight", d, d);
            vector(p + a + ".query.bias", d, 0.0f);
            zeroMatrix(p + a + ".key.weight", d, d);
            if (echo)
                out.tensor(p + a + ".value.weight", {d, d}, h, std::cref(value));
            else
                zeroMatrix(p + a + ".value.weight", d, d);
            vector(p + a + ".value.bias", d, 0.0f);
            if (echo)
                out.tensor(p + a + ".out.weight", {d, d}, h, std::cref(project));
            else
                zeroMatrix(p + a + ".out.weight", d, d);
            vector(p + a + ".out.bias", d, 0.0f);
        }
    }
    return out.finish() ? std::string() : "Cannot write " + path + ".";
}

// Parakeet TDT in whisper.cpp's format: magic, fifteen hyper-parameters, the mel filter bank,
// the analysis window, the durations, the SentencePiece vocabulary, then the tensors as in a
// Whisper file.
//
// The scripted decoder ignores the audio (the joint network's encoder projection is zero) while
// the encoder still computes in full. Every chain position (0 for the start, k for the k-th phrase
// piece) has a slot in the prediction state: the embedding of the piece that led there is a unit
// vector on its slot, each LSTM layer passes the slot through (input and output gates open, the
// forget gate shut, no recurrence), and the joint network maps slot k to the next piece with
// duration 0, so the whole phrase comes out on the first frame, and the last slot to the blank
// with the longest duration, which leaves the predictor where it is until the audio ends.

namespace {

constexpr float kSlotGain = 10.0f;  // into tanh: saturates the cell gate
constexpr float kGateBias = 12.0f;  // sigmoid(±12): a gate open or shut
constexpr float kJointGain = 10.0f; // the winner's logit margin

std::vector<float> parakeetFilters(int mels, int bins)
{
    std::vector<float> f(static_cast<size_t>(mels) * bins, 0.0f);
    for (int m = 0; m < mels; ++m) {
        const double lo = double(bins - 1) * m / (mels + 1), mid = double(bins - 1) * (m + 1) / (mels + 1),
                     hi = double(bins - 1) * (m + 2) / (mels + 1);
        for (int b = 0; b < bins; ++b) {
            double w = 0;
            if (b > lo && b <= mid)
                w = (b - lo) / (mid - lo);
            else if (b > mid && b < hi)
                w = (hi - b) / (hi - mid);
            f[static_cast<size_t>(m) * bins + b] = static_cast<float>(w);
        }
    }
    return f;
}

// The phrase's pieces: one per word, each marked as a word start as SentencePiece does.
std::vector<std::string> parakeetPieces(const std::string &phrase)
{
    std::vector<std::string> out;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            out.push_back("\xE2\x96\x81" + word);
        word.clear();
    };
    for (char c : phrase) {
        if (c == ' ' || c == '\t' || c == '\n')
            flush();
        else
            word += c;
    }
    flush();
    return out;
}

} // namespace

ParakeetModelSpec ParakeetModelSpec::tiny()
{
    return ParakeetModelSpec{};
}

ParakeetModelSpec ParakeetModelSpec::full(bool european, WeightType weights)
{
    ParakeetModelSpec s;
    s.vocabulary = european ? 8192 : 1024;
    s.audioContext = 5000;
    s.state = 1024;
    s.heads = 8;
    s.layers = 24;
    s.mels = 128;
    s.fft = 512;
    s.window = 400;
    s.channels = 256;
    s.kernel = 9;
    s.predDim = 640;
    s.weights = weights;
    return s;
}

std::string writeParakeetTestModel(const std::string &path, const ParakeetModelSpec &spec)
{
    const std::vector<std::string> pieces = parakeetPieces(spec.phrase);
    const int n = static_cast<int>(pieces.size());
    if (spec.state < 2 || spec.heads < 1 || spec.state % spec.heads != 0 || (spec.state / spec.heads) % 2 != 0)
        return "The state width must be a multiple of twice the head count.";
    if (spec.mels < 8 || spec.mels % 8 != 0)
        return "The mel band count must be a multiple of 8.";
    if (spec.fft < 16 || (spec.fft & (spec.fft - 1)) != 0 || spec.window < 1 || spec.window > spec.fft)
        return "The transform size must be a power of two and the window no longer.";
    if (spec.layers < 1 || spec.predLayers < 1 || spec.predLayers > 2 || spec.channels < 1 || spec.kernel % 2 != 1)
        return "Layer counts must be positive (one or two prediction layers) and the kernel odd.";
    if (spec.durations.empty() || spec.maxTokens < 1)
        return "There must be durations and at least one token a frame.";
    if (n + 1 > spec.predDim)
        return "The phrase has more words than the prediction state is wide.";
    if (3 + n > spec.vocabulary)
        return "The phrase has more words than the vocabulary has room for.";
    if (spec.nanWeights && n > 0)
        return "NaN weights are for a plain model, not a scripted one.";
    const WeightTypeInfo &info = infoOf(spec.weights);
    const int64_t block = ggml_blck_size(info.ggml);
    const int preEncode = (spec.mels / 8) * spec.channels;
    if (spec.state % block != 0 || preEncode % block != 0)
        return "A " + std::string(info.name) + " model needs widths that are multiples of " + std::to_string(block) + ".";
    const ggml_type wtype = info.ggml;
    const ggml_type ptype = block > 1 && spec.predDim % block != 0 ? GGML_TYPE_F32 : wtype;

    Writer out(path);
    if (!out.ok())
        return "The file could not be opened for writing.";
    const int ftype = spec.weights == WeightType::f32 ? 0 : spec.weights == WeightType::f16 ? 1 : info.ftype;
    out.u32(GGML_FILE_MAGIC);
    for (int v : {spec.vocabulary, spec.audioContext, spec.state, spec.heads, spec.layers, spec.mels, ftype, spec.fft, 8,
                  spec.channels, spec.kernel, spec.predDim, spec.predLayers, static_cast<int>(spec.durations.size()),
                  spec.maxTokens})
        out.i32(v);
    const int bins = spec.fft / 2 + 1;
    out.i32(spec.mels);
    out.i32(bins);
    for (float v : parakeetFilters(spec.mels, bins))
        out.f32(v);
    out.i32(spec.window);
    for (int i = 0; i < spec.window; ++i)
        out.f32(static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / spec.window)));
    for (uint32_t d : spec.durations)
        out.u32(d);
    out.i32(spec.vocabulary);
    std::vector<std::string> vocab{"<unk>", "<s>", "</s>"};
    vocab.insert(vocab.end(), pieces.begin(), pieces.end());
    for (int id = static_cast<int>(vocab.size()); id < spec.vocabulary; ++id) {
        std::string w = wordPiece(id);
        vocab.push_back(w[0] == ' ' ? "\xE2\x96\x81" + w.substr(1) : w);
    }
    for (const std::string &w : vocab) {
        out.i32(static_cast<int32_t>(w.size()));
        out.bytes(w);
    }

    Random random(spec.seed);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Small random weights keep the encoder's values finite through every layer.
    auto noise = [&](int fanIn) {
        const float scale = 1.0f / std::sqrt(static_cast<float>(fanIn));
        return [&random, scale, &spec, nan](int64_t) { return spec.nanWeights ? nan : random.next() * scale; };
    };
    auto constant = [&spec, nan](float v) { return [v, &spec, nan](int64_t) { return spec.nanWeights ? nan : v; }; };
    const int s = spec.state, c = spec.channels, d = spec.predDim, V = spec.vocabulary;
    const int durations = static_cast<int>(spec.durations.size());
    const ggml_type f32 = GGML_TYPE_F32;

    out.tensor("encoder.pre_encode.out.weight", {preEncode, s}, wtype, noise(preEncode));
    out.tensor("encoder.pre_encode.out.bias", {s}, f32, constant(0));
    for (const char *conv : {"0", "2", "5"}) {
        out.tensor(std::string("encoder.pre_encode.conv.") + conv + ".weight", {3, 3, 1, c}, f32, noise(9));
        out.tensor(std::string("encoder.pre_encode.conv.") + conv + ".bias", {1, 1, c, 1}, f32, constant(0));
    }
    for (const char *conv : {"3", "6"}) {
        out.tensor(std::string("encoder.pre_encode.conv.") + conv + ".weight", {1, 1, c, c}, f32, noise(c));
        out.tensor(std::string("encoder.pre_encode.conv.") + conv + ".bias", {1, 1, c, 1}, f32, constant(0));
    }
    for (int l = 0; l < spec.layers; ++l) {
        const std::string p = "encoder.layers." + std::to_string(l) + ".";
        auto norm = [&](const char *name) {
            out.tensor(p + name + ".weight", {s}, f32, constant(1));
            out.tensor(p + name + ".bias", {s}, f32, constant(0));
        };
        norm("norm_feed_forward1");
        out.tensor(p + "feed_forward1.linear1.weight", {s, 4 * s}, wtype, noise(s));
        out.tensor(p + "feed_forward1.linear2.weight", {4 * s, s}, wtype, noise(4 * s));
        norm("norm_conv");
        out.tensor(p + "conv.pointwise_conv1.weight", {s, 2 * s}, wtype, noise(s));
        out.tensor(p + "conv.depthwise_conv.weight", {spec.kernel, s}, f32, noise(spec.kernel));
        out.tensor(p + "conv.batch_norm.weight", {s}, f32, constant(1));
        out.tensor(p + "conv.batch_norm.bias", {s}, f32, constant(0));
        out.tensor(p + "conv.batch_norm.running_mean", {s}, f32, constant(0));
        out.tensor(p + "conv.batch_norm.running_var", {s}, f32, constant(1));
        out.tensor(p + "conv.batch_norm.num_batches_tracked", {1}, GGML_TYPE_I32, [](int64_t) { return 0.0f; });
        out.tensor(p + "conv.pointwise_conv2.weight", {s, s}, wtype, noise(s));
        norm("norm_self_att");
        out.tensor(p + "self_attn.pos_bias_u", {s / spec.heads, spec.heads}, f32, noise(s));
        out.tensor(p + "self_attn.pos_bias_v", {s / spec.heads, spec.heads}, f32, noise(s));
        for (const char *w : {"linear_q", "linear_k", "linear_v", "linear_out", "linear_pos"})
            out.tensor(p + "self_attn." + w + ".weight", {s, s}, wtype, noise(s));
        norm("norm_feed_forward2");
        out.tensor(p + "feed_forward2.linear1.weight", {s, 4 * s}, wtype, noise(s));
        out.tensor(p + "feed_forward2.linear2.weight", {4 * s, s}, wtype, noise(4 * s));
        norm("norm_out");
    }

    // The prediction network: the blank (row V) leads to slot 0, the k-th piece (id 2 + k) to slot k.
    Sparse embed{d, {}};
    embed.set(V, 0, 1.0f);
    for (int k = 1; k <= n; ++k)
        embed.set(2 + k, k, 1.0f);
    auto scripted = [&](const Sparse &m) {
        return [&m, &spec, nan](int64_t i) { return spec.nanWeights ? nan : m(i); };
    };
    out.tensor("decoder.prediction.embed.weight", {d, V + 1}, ptype, scripted(embed));
    // Gates in the engine's order: input, forget, output, cell.
    Sparse input{d, {}};
    for (int j = 0; j < d; ++j)
        input.set(3 * d + j, j, kSlotGain);
    const Sparse none{d, {}};
    for (int l = 0; l < spec.predLayers; ++l) {
        const std::string p = "decoder.prediction.dec_rnn.lstm.";
        out.tensor(p + "weight_ih_l" + std::to_string(l), {d, 4 * d}, ptype, scripted(input));
        out.tensor(p + "weight_hh_l" + std::to_string(l), {d, 4 * d}, ptype, scripted(none));
        out.tensor(p + "bias_h_l" + std::to_string(l), {4 * d}, f32, [d, &spec, nan](int64_t i) {
            if (spec.nanWeights)
                return nan;
            return i < d ? kGateBias : i < 2 * d ? -kGateBias : i < 3 * d ? kGateBias : 0.0f;
        });
    }
    Sparse pred{d, {}};
    for (int j = 0; j < d; ++j)
        pred.set(j, j, kSlotGain);
    out.tensor("joint.pred.weight", {d, d}, ptype, scripted(pred));
    out.tensor("joint.pred.bias", {d}, f32, constant(0));
    out.tensor("joint.enc.weight", {s, d}, wtype, scripted(Sparse{s, {}}));
    out.tensor("joint.enc.bias", {d}, f32, constant(0));
    // Slot k < n: the next piece, staying on the frame; slot n: the blank, moving on the most.
    const auto shortest = std::min_element(spec.durations.begin(), spec.durations.end()) - spec.durations.begin();
    const auto longest = std::max_element(spec.durations.begin(), spec.durations.end()) - spec.durations.begin();
    Sparse joint{d, {}};
    for (int k = 0; k < n; ++k) {
        joint.set(3 + k, k, kJointGain);
        joint.set(V + 1 + static_cast<int>(shortest), k, kJointGain);
    }
    joint.set(V, n, kJointGain);
    joint.set(V + 1 + static_cast<int>(longest), n, kJointGain);
    out.tensor("joint.joint_net.2.weight", {d, V + durations + 1}, ptype, scripted(joint));
    out.tensor("joint.joint_net.2.bias", {V + durations + 1}, f32, constant(0));
    if (!out.finish())
        return "The file could not be written.";
    return {};
}
