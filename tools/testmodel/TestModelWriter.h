#pragma once
// Writes well-formed whisper.cpp model files with generated weights, for tests and benchmarks.
//
// A plain model has random weights and decodes nonsense. Two scripted decoders make the
// transcript predictable whatever the audio, under greedy decoding without timestamps (the
// transcriber's parameters):
//   phrase          the model always decodes this text, once per 30-second window;
//   echoLanguage    the model decodes " <code>", the code of the language in its prompt
//                   (multilingual vocabularies only), so tests can see which language was used.
// In scripted models, languageWeights steer language detection: detection prefers the higher
// weight, equal weights tie exactly, and a language 1.0 or more below the best gets probability 0.
// Languages without a weight have weight 0; an echo model without weights prefers "en" (weight 1).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// How the 2-D weight matrices are stored. The quantised types are stored as whisper.cpp's own
// quantiser leaves a model: 2-D weights quantised, the convolution kernels in f16, vectors,
// biases and positional embeddings in f32.
enum class WeightType { f32, f16, q4_0, q4_1, q5_0, q5_1, q8_0 };

struct TestModelSpec
{
    bool multilingual = true;      // vocabulary of 51 865 tokens (99 languages), otherwise English-only (51 864)
    bool hundredLanguages = false; // large-v3's multilingual vocabulary: 51 866 tokens, 100 languages
    int state = 128;               // width of encoder and decoder
    int heads = 2;
    int audioLayers = 1;
    int textLayers = 1;
    int audioContext = 64; // encoder positions (1 500 in real models)
    int textContext = 64;  // decoder positions (448 in real models)
    int mels = 80;
    WeightType weights = WeightType::f16;
    uint32_t seed = 1;
    std::string phrase;
    bool echoLanguage = false;
    std::map<std::string, float> languageWeights;
    // Every generated weight is NaN, as in a model damaged by a faulty conversion: it loads, and
    // decodes garbage as long as it is let. Plain models only.
    bool nanWeights = false;

    // Small and fast: for tests.
    static TestModelSpec tiny();
    // The smallest shape whisper.cpp loads (English-only, 8 wide, one head, about 1.3 MB): for
    // tests that handle files rather than decode.
    static TestModelSpec smallest();
    // The dimensions of Whisper base (about 74 M parameters), f16: for benchmarks.
    static TestModelSpec base();
    // The shape and weight type of a model of the catalogue, by its id ("large-v3-turbo-q5_0",
    // "small", "base", "small.en", "base.en"): full size for benchmarks, or narrowed for tests
    // (the same vocabulary, mel bands, weight type, layer and head counts, on a narrow state and
    // short contexts). False for an unknown id.
    static bool catalogue(const std::string &id, bool narrowed, TestModelSpec &out);
    static const std::vector<std::string> &catalogIds();
};

// "f32", "f16", "q4_0", … and back; false for an unknown name.
bool weightTypeFromName(const std::string &name, WeightType &out);
const char *weightTypeName(WeightType type);

// Writes the model to `path`. Returns an empty string on success, otherwise one sentence saying
// why the description was refused or the file could not be written.
std::string writeTestModel(const std::string &path, const TestModelSpec &spec);

// The decoder tokens the phrase becomes: split before each space that precedes a visible
// character, with a leading space added when the phrase does not start with white space.
// Their concatenation is the text each window decodes to.
std::vector<std::string> phraseTokens(const std::string &phrase);

// A Parakeet TDT model in whisper.cpp's format (its Parakeet engine). With a phrase, it decodes
// that phrase once, whatever the audio, while its encoder computes in full; the phrase's words
// become one vocabulary piece each. Without one it has random weights.
struct ParakeetModelSpec
{
    int vocabulary = 64; // 8 192 in v3 (25 European languages), 1 024 in v2 (English)
    int audioContext = 3200; // mel frames the engine sizes its encoder for (5 000 in real models)
    int state = 32;
    int heads = 2;
    int layers = 1;
    int mels = 16;
    int fft = 64;
    int window = 48;
    int channels = 4;
    int kernel = 3;
    int predDim = 32;
    int predLayers = 2;
    std::vector<uint32_t> durations{0, 1, 2, 3, 4};
    int maxTokens = 10;
    WeightType weights = WeightType::f32;
    uint32_t seed = 1;
    std::string phrase;
    // Every weight NaN, as in a model damaged by a faulty conversion. Plain models only.
    bool nanWeights = false;

    static ParakeetModelSpec tiny();
    // The real models' dimensions (0.6 B parameters): v3 when european, else v2.
    static ParakeetModelSpec full(bool european, WeightType weights);
};

std::string writeParakeetTestModel(const std::string &path, const ParakeetModelSpec &spec);
