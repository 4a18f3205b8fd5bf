// Transcriber overhead: WhisperTranscriber.transcribe against a direct whisper_full call with
// the same parameters, on one generated model of Whisper base size (f16) and the same 10 s of
// samples, run in turn A B A B in this process with both models already loaded. Also the
// first-load cost, the second transcription's (no load), and the time from cancel to the error.
#include "TestModelWriter.h"
#include "speech/WhisperTranscriber.h"

#include <ggml-backend.h>
#include <whisper.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

Samples voice(double seconds)
{
    Samples s(static_cast<size_t>(seconds * 16000));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        s[i] = static_cast<float>((0.6 + 0.4 * std::sin(2 * M_PI * 3 * t))
                                  * (0.3 * std::sin(2 * M_PI * 150 * t) + 0.15 * std::sin(2 * M_PI * 300 * t)));
    }
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double milliseconds(const QElapsedTimer &t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

bool abortNever(void *)
{
    return false;
}

// The parameters WhisperTranscriber builds for a fixed language.
whisper_full_params directParameters(const char *language)
{
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = WhisperTranscriber::threadCount();
    p.translate = false;
    p.no_timestamps = true;
    p.print_special = false;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.language = language;
    p.detect_language = false;
    p.abort_callback = abortNever; // the transcriber always installs one
    p.abort_callback_user_data = nullptr;
    return p;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 11;

    QTemporaryDir dir;
    const QString model = dir.filePath("base-phrase.bin");
    TestModelSpec spec = TestModelSpec::base();
    spec.phrase = "Hello world.";
    QElapsedTimer clock;
    clock.start();
    const std::string error = writeTestModel(model.toStdString(), spec);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("model: Whisper base dimensions (512 wide, 6+6 layers, f16), %.0f MB, generated in %.1f s\n",
                static_cast<double>(QFileInfo(model).size()) / 1e6, milliseconds(clock) / 1000);

    const Samples samples = voice(10.0);
    const LanguageSelection english = LanguageSelection::fixed("en");
    WhisperTranscriber transcriber;
    auto transcribe = [&](const Samples &s) { return transcriber.transcribe(s, model, english).result(); };

    // First and second transcription through the transcriber: the first pays the load.
    clock.restart();
    const QString firstText = transcribe(samples);
    const double first = milliseconds(clock);
    clock.restart();
    const QString secondText = transcribe(samples);
    const double second = milliseconds(clock);
    if (firstText != "Hello world." || secondText != firstText) {
        std::fprintf(stderr, "unexpected transcript\n");
        return 1;
    }

    // The direct side: its own context from the same file.
    ggml_backend_load_all();
    whisper_context_params cp = whisper_context_default_params();
    cp.use_gpu = true;
    clock.restart();
    whisper_context *ctx = whisper_init_from_file_with_params(model.toUtf8().constData(), cp);
    const double directLoad = milliseconds(clock);
    if (!ctx)
        return 1;
    const whisper_full_params params = directParameters("en");
    auto direct = [&] { return whisper_full(ctx, params, samples.data(), static_cast<int>(samples.size())); };
    direct(); // warm-up, like the transcriber's two runs above

    // A B, then B A, and so on, so a drift of the machine's speed weighs on both sides alike.
    std::vector<double> a, b, ratios;
    for (int i = 0; i < pairs; ++i) {
        double ta = 0, tb = 0;
        for (int side = 0; side < 2; ++side) {
            const bool transcriberTurn = (side == 0) == (i % 2 == 0);
            clock.restart();
            if (transcriberTurn) {
                transcribe(samples);
                ta = milliseconds(clock);
            } else {
                if (direct() != 0)
                    return 1;
                tb = milliseconds(clock);
            }
        }
        a.push_back(ta);
        b.push_back(tb);
        ratios.push_back(ta / tb);
    }
    whisper_free(ctx);

    std::printf("first transcription (load + decode): %.0f ms; second (same path): %.0f ms; "
                "load alone (direct): %.0f ms\n",
                first, second, directLoad);
    std::printf("second transcription / direct decode (medians): %.3f -> %s\n", second / median(b),
                second < median(b) + directLoad / 2 ? "no load paid" : "LOAD PAID AGAIN");
    std::printf("overhead, %d interleaved pairs: transcriber median %.1f ms, direct median %.1f ms\n", pairs,
                median(a), median(b));
    std::printf("ratio transcriber/direct: median %.4f (min %.4f, max %.4f); target <= 1.02\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));

    // Cancel latency. whisper.cpp polls the abort callback after each decoder step and after
    // each whole encoder pass, so it is measured twice: while tokens are being decoded (a model
    // with random weights decodes long nonsense) and while the audio is being encoded (the
    // phrase model spends nearly all its time there).
    TestModelSpec randomSpec = TestModelSpec::base();
    const QString randomModel = dir.filePath("base-random.bin");
    if (!writeTestModel(randomModel.toStdString(), randomSpec).empty())
        return 1;
    auto cancelLatency = [&](const QString &path, const Samples &audio, int waitMs, bool preload) {
        std::vector<double> latencies;
        if (preload) // so the first run does not spend its wait loading
            transcriber.transcribe(voice(1.0), path, english).waitForFinished();
        for (int i = 0; i < 5; ++i) {
            QFuture<QString> future = transcriber.transcribe(audio, path, english);
            QThread::msleep(static_cast<unsigned long>(waitMs + 97 * i));
            clock.restart();
            transcriber.cancel();
            bool cancelled = false;
            try {
                future.waitForFinished();
                future.result();
            } catch (const TranscriberError &e) {
                cancelled = e.kind() == TranscriberError::Kind::cancelled;
            }
            if (!cancelled)
                return std::vector<double>{};
            latencies.push_back(milliseconds(clock));
        }
        return latencies;
    };
    const std::vector<double> decoding = cancelLatency(randomModel, samples, 2500, false);
    const std::vector<double> encoding = cancelLatency(model, voice(60.0), 300, true);
    if (decoding.empty() || encoding.empty()) {
        std::fprintf(stderr, "a transcription was not cancelled\n");
        return 1;
    }
    std::printf("cancel to thrown error while decoding: median %.1f ms (max %.1f ms, 5 runs)\n", median(decoding),
                *std::max_element(decoding.begin(), decoding.end()));
    std::printf("cancel to thrown error while encoding: median %.1f ms (max %.1f ms, 5 runs)\n", median(encoding),
                *std::max_element(encoding.begin(), encoding.end()));
    return 0;
}
