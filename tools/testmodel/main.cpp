// parlo-test-model: writes a whisper.cpp model file with generated weights (see TestModelWriter.h).
#include "TestModelWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *const kUsage =
    "usage: parlo-test-model OUTPUT [--preset tiny|CATALOGUE-ID [--narrow]] [--english] [--weights TYPE]\n"
    "         [--state N] [--heads N] [--audio-layers N] [--text-layers N] [--audio-ctx N] [--text-ctx N]\n"
    "         [--mels 80|128] [--seed N] [--phrase TEXT | --echo-language] [--language-weight CODE=W]...\n"
    "         [--nan-weights]\n"
    "       parlo-test-model OUTPUT --parakeet [--preset tiny|v3|v2] [--weights TYPE] [--phrase TEXT]\n"
    "         [--seed N] [--nan-weights]\n"
    "  --parakeet: a Parakeet TDT model; v3 and v2 are full size (0.6 B parameters)\n"
    "  CATALOGUE-ID: large-v3-turbo-q5_0, small, base, small.en, base.en (full size unless --narrow)\n"
    "  TYPE: f32, f16, q4_0, q4_1, q5_0, q5_1, q8_0 (--f32 is short for --weights f32)\n";

bool toInt(const char *s, int &out)
{
    char *end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 1 << 20)
        return false;
    out = static_cast<int>(v);
    return true;
}

int parakeet(int argc, char **argv)
{
    ParakeetModelSpec spec = ParakeetModelSpec::tiny();
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--preset") == 0 && i + 1 < argc) {
            const std::string preset = argv[i + 1];
            if (preset == "v3" || preset == "v2")
                spec = ParakeetModelSpec::full(preset == "v3", WeightType::q8_0);
            else if (preset != "tiny") {
                std::fprintf(stderr, "parlo-test-model: unknown Parakeet preset %s\n%s", preset.c_str(), kUsage);
                return 2;
            }
        }
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        int n = 0;
        bool ok = true;
        if (a == "--parakeet") {
        } else if (a == "--nan-weights") {
            spec.nanWeights = true;
        } else if (!next) {
            ok = false;
        } else {
            ++i;
            if (a == "--preset") {
            } else if (a == "--weights") {
                ok = weightTypeFromName(next, spec.weights);
            } else if (a == "--phrase") {
                spec.phrase = next;
            } else if (a == "--seed" && toInt(next, n)) {
                spec.seed = static_cast<uint32_t>(n);
            } else {
                ok = false;
            }
        }
        if (!ok) {
            std::fprintf(stderr, "parlo-test-model: bad option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    const std::string error = writeParakeetTestModel(argv[1], spec);
    if (!error.empty()) {
        std::fprintf(stderr, "parlo-test-model: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string output = argv[1];
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--parakeet") == 0)
            return parakeet(argc, argv);
    // The preset comes first, whatever the order: the other options adjust it.
    TestModelSpec spec = TestModelSpec::tiny();
    std::string preset = "tiny";
    bool narrowed = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--narrow") == 0)
            narrowed = true;
        else if (std::strcmp(argv[i], "--preset") == 0 && i + 1 < argc)
            preset = argv[++i];
    }
    if (preset != "tiny" && !TestModelSpec::catalogue(preset, narrowed, spec)) {
        std::fprintf(stderr, "parlo-test-model: unknown preset %s\n%s", preset.c_str(), kUsage);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        int n = 0;
        bool ok = true;
        if (a == "--english") {
            spec.multilingual = false;
        } else if (a == "--f32") {
            spec.weights = WeightType::f32;
        } else if (a == "--echo-language") {
            spec.echoLanguage = true;
        } else if (a == "--nan-weights") {
            spec.nanWeights = true; // a damaged model: every weight NaN
        } else if (a == "--narrow") {
        } else if (!next) {
            ok = false;
        } else {
            ++i;
            if (a == "--preset") {
            } else if (a == "--weights") {
                ok = weightTypeFromName(next, spec.weights);
            } else if (a == "--phrase") {
                spec.phrase = next;
            } else if (a == "--language-weight") {
                const char *eq = std::strchr(next, '=');
                char *end = nullptr;
                const float w = eq ? std::strtof(eq + 1, &end) : 0.0f;
                ok = eq && eq != next && end && !*end && eq[1];
                if (ok)
                    spec.languageWeights[std::string(next, eq)] = w;
            } else if (toInt(next, n)) {
                if (a == "--state") spec.state = n;
                else if (a == "--heads") spec.heads = n;
                else if (a == "--audio-layers") spec.audioLayers = n;
                else if (a == "--text-layers") spec.textLayers = n;
                else if (a == "--audio-ctx") spec.audioContext = n;
                else if (a == "--text-ctx") spec.textContext = n;
                else if (a == "--mels") spec.mels = n;
                else if (a == "--seed") spec.seed = static_cast<uint32_t>(n);
                else ok = false;
            } else {
                ok = false;
            }
        }
        if (!ok) {
            std::fprintf(stderr, "parlo-test-model: bad option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    const std::string error = writeTestModel(output, spec);
    if (!error.empty()) {
        std::fprintf(stderr, "parlo-test-model: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
