// Transcriber overhead: WhisperTranscriber.transcribe against a direct whisper_full call with
// the same parameters, on one generated model of Whisper base size (f16) and the same 10 s of
// samples, run in turn A B A B in this process with both models already loaded. Also the
// first-load cost, the second transcription's (no load), and the time from cancel to the error.
#include "TestModelWriter.h"
#include "speech/ComputeDevice.h"
#include "speech/DecodeThreads.h"
#include "speech/SpeechTranscriber.h"
#include "speech/WhisperTranscriber.h"

#include "ProcessStatus.h"

#include <whisper.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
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

// Busy processes that keep `count` processors running until they are stopped.
class BusyProcesses
{
public:
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // Gone with the benchmark, however it ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
        QThread::msleep(300); // let the scheduler see them
    }
    ~BusyProcesses()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_pids;
};

// Decoding time per thread count, quiet and with every processor kept busy by other processes:
// each fixed count, and the count WhisperTranscriber chooses at that moment. A run that takes
// longer than the limit is stopped and counts as the limit.
int threadsBench(const QString &model)
{
    ComputeDevice::choose(); // the plug-ins the transcriber uses
    whisper_context_params cp = whisper_context_default_params();
    whisper_context *ctx = whisper_init_from_file_with_params(model.toUtf8().constData(), cp);
    if (!ctx)
        return 1;
    const Samples samples = voice(5.0);
    constexpr double limitMs = 20000;
    struct Deadline
    {
        std::chrono::steady_clock::time_point at;
    } deadline;
    auto run = [&](int threads) {
        whisper_full_params p = directParameters("en");
        p.n_threads = threads;
        p.abort_callback = [](void *d) { return std::chrono::steady_clock::now() > static_cast<Deadline *>(d)->at; };
        p.abort_callback_user_data = &deadline;
        deadline.at = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(limitMs));
        QElapsedTimer clock;
        clock.start();
        whisper_full(ctx, p, samples.data(), static_cast<int>(samples.size()));
        return std::min(milliseconds(clock), limitMs);
    };
    const int processors = DecodeThreads::observe().allowed;
    std::vector<int> counts; // 1, 2, 4, … and every processor
    for (int n = 1; n < processors; n *= 2)
        counts.push_back(n);
    counts.push_back(processors);
    run(2); // warm-up
    const int rounds = 5;
    for (int busy : {0, processors}) {
        std::unique_ptr<BusyProcesses> load;
        if (busy)
            load = std::make_unique<BusyProcesses>(busy);
        // Rounds over every count, so a drift weighs on all alike. Each round ends with the count
        // the transcriber chooses at that moment; its time is that count's run of the round (the
        // same decoding), measured on its own only for a count not in the list.
        std::vector<std::vector<double>> fixed(counts.size());
        std::vector<double> chosen;
        std::vector<int> chosenCounts;
        for (int r = 0; r < rounds; ++r) {
            for (size_t i = 0; i < counts.size(); ++i)
                fixed[i].push_back(run(counts[i]));
            const int n = WhisperTranscriber::threadCount();
            chosenCounts.push_back(n);
            const auto at = std::find(counts.begin(), counts.end(), n);
            chosen.push_back(at != counts.end() ? fixed[static_cast<size_t>(at - counts.begin())].back() : run(n));
        }
        std::printf("%s (%d busy processes started by the benchmark), 5 s of audio, medians of %d:\n",
                    busy ? "loaded" : "quiet", busy, rounds);
        double best = 1e300;
        int bestCount = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            const double m = median(fixed[i]);
            std::printf("  %d threads: %.0f ms%s\n", counts[i], m, m >= limitMs ? " (stopped at the limit)" : "");
            if (m < best)
                best = m, bestCount = counts[i];
        }
        std::printf("  chosen (%d", chosenCounts[0]);
        for (size_t i = 1; i < chosenCounts.size(); ++i)
            std::printf(", %d", chosenCounts[i]);
        std::printf(" threads): %.0f ms; over the best fixed count (%d): %.2f (target <= 1.10)\n", median(chosen),
                    bestCount, median(chosen) / best);
        std::fflush(stdout);
    }
    whisper_free(ctx);
    return 0;
}

// Release → text of the first dictation after start and of later ones, as a user meets them: the
// load starts with the recording (`prepare`), the release comes `releaseMs` later whether the
// model is ready or not. Later dictations take English fixed and, if `automatic`, the automatic
// language in turn; every one must hear the phrase.
struct Dictations
{
    double loadMs = -1; // from the recording's start until prepare had loaded the model
    double firstMs = 0;
    std::vector<double> later, automatic;
    long firstFaults = 0; // page faults of this process during the first dictation
    std::vector<double> laterFaults;
    bool heard = true;
};

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

Dictations dictations(const QString &model, bool warmUp, int releaseMs, int runs, bool automatic)
{
    using Clock = std::chrono::steady_clock;
    const Samples speech = voice(5.0);
    // The language detection picks English for the generated model, so both sides decode alike
    // and the difference is the detection's cost.
    const LanguageSelection fixed = LanguageSelection::fixed("en");
    SpeechTranscriber transcriber;
    transcriber.whisper().setWarmUp(warmUp);
    transcriber.parakeet().setWarmUp(warmUp);
    std::atomic<Clock::rep> loadedAt{0};
    const auto loaded = [&loadedAt](bool) { loadedAt = Clock::now().time_since_epoch().count(); };
    transcriber.whisper().setPreparedHook(loaded);
    transcriber.parakeet().setPreparedHook(loaded);
    Dictations d;
    const Clock::time_point recording = Clock::now();
    transcriber.prepare(model);
    std::this_thread::sleep_until(recording + std::chrono::milliseconds(releaseMs));
    long faults = 0;
    auto timed = [&](const LanguageSelection &language) {
        const long faultsBefore = minorFaults();
        const Clock::time_point release = Clock::now();
        d.heard = transcriber.transcribe(speech, model, language).result() == "Hello world." && d.heard;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - release).count();
        faults = minorFaults() - faultsBefore;
        return ms;
    };
    d.firstMs = timed(fixed);
    d.firstFaults = faults;
    d.loadMs = std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(loadedAt.load())) - recording)
                   .count();
    for (int i = 0; i < runs; ++i) {
        d.later.push_back(timed(fixed));
        d.laterFaults.push_back(static_cast<double>(faults));
        if (automatic)
            d.automatic.push_back(timed(LanguageSelection::autoDetect()));
    }
    return d;
}

// One catalogue model at full size: the load, release → text for 5 s of speech in the first
// dictation (released 5 s after the recording started) and later ones, automatic against fixed
// language, and the peak memory. `busy` processes keep the machine loaded meanwhile.
int catalogBench(const std::string &id, int busy, int runs)
{
    TestModelSpec spec;
    QTemporaryDir dir;
    const QString model = dir.filePath(QString::fromStdString(id) + ".bin");
    // Parakeet v3 (the catalogue's) and v2 (English, for comparison): q8_0 at full size. The
    // engine has no language token: automatic and fixed are the same work.
    const bool parakeet = id.rfind("parakeet-tdt-0.6b-v", 0) == 0;
    if (parakeet) {
        ParakeetModelSpec p = ParakeetModelSpec::full(id.rfind("parakeet-tdt-0.6b-v3", 0) == 0, WeightType::q8_0);
        p.phrase = "Hello world.";
        if (!writeParakeetTestModel(model.toStdString(), p).empty())
            return 1;
        spec.multilingual = false;
    } else {
        if (!TestModelSpec::catalogue(id, false, spec))
            return 2;
        spec.phrase = "Hello world.";
        if (!writeTestModel(model.toStdString(), spec).empty())
            return 1;
    }
    std::unique_ptr<BusyProcesses> load;
    if (busy)
        load = std::make_unique<BusyProcesses>(busy);
    // The peak from here on: writing the model is not what a user's process pays.
    if (QFile clear(QStringLiteral("/proc/self/clear_refs")); clear.open(QIODevice::WriteOnly))
        clear.write("5");
    const long before = statusKB("VmRSS:");
    const Dictations d = dictations(model, true, 5000, runs, spec.multilingual);
    if (!d.heard)
        return 1;
    const long peak = statusKB("VmHWM:") - before;
    std::printf("| %s | %s | %.0f MB | %.0f ms | %.0f MB | %.0f ms | %.0f ms | %.2f | %s |\n", id.c_str(),
                busy ? "loaded" : "quiet", static_cast<double>(QFileInfo(model).size()) / 1e6, d.loadMs,
                static_cast<double>(peak) / 1024, d.firstMs, median(d.later), d.firstMs / median(d.later),
                spec.multilingual ? qPrintable(QStringLiteral("%1").arg(median(d.automatic) / median(d.later), 0, 'f', 2))
                                  : "—");
    return 0;
}

// `write ID PATH`: a catalogue model at full size that hears the phrase, for the runs below.
int writeBench(const std::string &id, const QString &path)
{
    TestModelSpec spec;
    if (!TestModelSpec::catalogue(id, false, spec))
        return 2;
    spec.phrase = "Hello world.";
    return writeTestModel(path.toStdString(), spec).empty() ? 0 : 1;
}

// `first PATH WARMUP RELEASE_MS RUNS`: one process, one first dictation and RUNS later ones, the
// warm-up on (1) or off (0). Prints "load first later first/later", then the page faults of the
// first dictation and the median of the later ones': the cold memory the warm-up is there to
// touch, a count that the machine's other work does not blur.
int firstBench(const QString &model, bool warmUp, int releaseMs, int runs)
{
    const Dictations d = dictations(model, warmUp, releaseMs, runs, false);
    if (!d.heard)
        return 1;
    std::printf("%.0f %.0f %.0f %.3f %ld %.0f\n", d.loadMs, d.firstMs, median(d.later), d.firstMs / median(d.later),
                d.firstFaults, median(d.laterFaults));
    return 0;
}

// ggml's own CPU kernels or BLAS, as PARLO_CPU_KERNELS chose for this process: the median of
// five 5-second transcriptions with the model loaded.
int kernelsBench(const QString &model)
{
    const Samples speech = voice(5.0);
    const LanguageSelection english = LanguageSelection::fixed("en");
    WhisperTranscriber transcriber;
    if (transcriber.transcribe(speech, model, english).result() != "Hello world.")
        return 1;
    std::vector<double> runs;
    QElapsedTimer clock;
    for (int i = 0; i < 5; ++i) {
        clock.start();
        transcriber.transcribe(speech, model, english).result();
        runs.push_back(milliseconds(clock));
    }
    std::printf("%s %.0f\n", ComputeDevice::describe().c_str(), median(runs));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "write") == 0)
        return writeBench(argv[2], QString::fromLocal8Bit(argv[3]));
    if (argc >= 6 && std::strcmp(argv[1], "first") == 0)
        return firstBench(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]) != 0, std::atoi(argv[4]),
                          std::max(1, std::atoi(argv[5])));
    if (argc >= 3 && std::strcmp(argv[1], "catalogue") == 0)
        return catalogBench(argv[2], argc > 3 ? std::atoi(argv[3]) : 0, argc > 4 ? std::max(1, std::atoi(argv[4])) : 3);
    const bool threadsOnly = argc > 1 && std::strcmp(argv[1], "threads") == 0;
    const bool kernelsOnly = argc > 1 && std::strcmp(argv[1], "kernels") == 0;
    const int pairs = argc > 1 && !threadsOnly && !kernelsOnly ? std::max(3, std::atoi(argv[1])) : 11;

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
    if (threadsOnly)
        return threadsBench(model);
    if (kernelsOnly)
        return kernelsBench(model);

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
    ComputeDevice::choose(); // the plug-ins the transcriber uses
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

    // Automatic language against a fixed one, through the transcriber, in turn: the automatic
    // side detects on the first seconds, then decodes with the detected code.
    std::vector<double> languageRatios;
    const LanguageSelection automatic = LanguageSelection::autoDetect();
    for (int i = 0; i < pairs; ++i) {
        double tAuto = 0, tFixed = 0;
        for (int side = 0; side < 2; ++side) {
            const bool autoTurn = (side == 0) == (i % 2 == 0);
            clock.restart();
            const QString text = transcriber.transcribe(samples, model, autoTurn ? automatic : english).result();
            (autoTurn ? tAuto : tFixed) = milliseconds(clock);
            if (text != "Hello world.")
                return 1;
        }
        languageRatios.push_back(tAuto / tFixed);
    }

    std::printf("first transcription (load + decode): %.0f ms; second (same path): %.0f ms; "
                "load alone (direct): %.0f ms\n",
                first, second, directLoad);
    std::printf("second transcription / direct decode (medians): %.3f -> %s\n", second / median(b),
                second < median(b) + directLoad / 2 ? "no load paid" : "LOAD PAID AGAIN");
    std::printf("overhead, %d interleaved pairs: transcriber median %.1f ms, direct median %.1f ms\n", pairs,
                median(a), median(b));
    std::printf("ratio transcriber/direct: median %.4f (min %.4f, max %.4f); target <= 1.02\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));

    std::printf("automatic language / fixed language, %d interleaved pairs: median %.3f (min %.3f, max %.3f); "
                "target <= 1.2\n",
                pairs, median(languageRatios), *std::min_element(languageRatios.begin(), languageRatios.end()),
                *std::max_element(languageRatios.begin(), languageRatios.end()));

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
