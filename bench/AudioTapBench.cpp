// The recorder's tap step and live capture, measured from inside the process:
//   tap MINUTES       48 kHz stereo float buffers of 4096 frames through AudioRecorder's tap
//                     (conversion, level, append), as fast as it goes; prints throughput as a
//                     multiple of real time on one core and the memory the recording holds
//   generate MINUTES  the same loop without the tap: the baseline for a side-by-side run
//   live SECONDS      real capture from the sound server's default input for SECONDS
//   idle SECONDS      the same process waiting as long without capturing: the baseline

#include "audio/AudioRecorder.h"
#include "audio/InputDevices.h"
#include "platform/freedesktop/DesktopMicrophoneAuthorization.h"
#include "platform/freedesktop/PulseAudioInput.h"

#include "ProcessStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

namespace {

constexpr size_t kFrames = 4096;
constexpr int kChannels = 2;
constexpr double kRate = 48000;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// An engine whose one capture hands the tap to the benchmark loop.
class LoopEngine : public AudioEngine
{
public:
    class Capture : public AudioCapture
    {
    public:
        explicit Capture(LoopEngine &engine) : m_engine(engine) {}
        ~Capture() override { m_engine.tap = nullptr; }
        void setInputDevice(quint32) override {}
        AudioFormat inputFormat() override { return {kRate, kChannels}; }
        QString start(Tap tap, ChangeHandler) override
        {
            m_engine.tap = std::move(tap);
            return {};
        }
        QString failure() const override { return {}; }

    private:
        LoopEngine &m_engine;
    };

    std::unique_ptr<AudioCapture> createCapture(QString &) override { return std::make_unique<Capture>(*this); }
    AudioCapture::Tap tap;
};

class NoSources : public AudioSources
{
public:
    std::optional<std::vector<AudioSource>> sources() override { return std::vector<AudioSource>{}; }
    std::optional<AudioSource> source(const QString &) override { return std::nullopt; }
};

class NoSleep : public SleepNotifying
{
public:
    std::unique_ptr<Observation> observeWillSleep(std::function<void()>) override { return nullptr; }
};

// Sixteen different buffers of voice-like noise (a few hundred Hz, syllable-rate swells).
std::vector<std::vector<float>> makeBuffers()
{
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0, 0.1f);
    std::vector<std::vector<float>> buffers(16, std::vector<float>(kFrames * kChannels));
    size_t t = 0;
    for (auto &buffer : buffers)
        for (size_t i = 0; i < kFrames; ++i, ++t) {
            const double swell = 0.5 + 0.5 * std::sin(2 * M_PI * 4 * double(t) / kRate);
            const float voice = float(swell * 0.3 * std::sin(2 * M_PI * 220 * double(t) / kRate)) + noise(random);
            buffer[i * kChannels] = voice;
            buffer[i * kChannels + 1] = -voice;
        }
    return buffers;
}

int runTap(double minutes, bool tap)
{
    const auto buffers = makeBuffers();
    LoopEngine engine;
    NoSources sources;
    InputDevices devices(sources);
    DesktopMicrophoneAuthorization authorization;
    NoSleep sleep;
    AudioRecorder recorder(engine, devices, authorization, sleep);
    int limitMessages = 0;
    recorder.setOnInterruption([&](const QString &) { ++limitMessages; });
    recorder.start(std::nullopt);
    if (!engine.tap) {
        std::fprintf(stderr, "the recorder did not start\n");
        return 1;
    }

    const size_t count = size_t(std::llround(minutes * 60 * kRate / kFrames));
    const long rssBefore = statusKB("VmRSS:");
    const double cpuBefore = cpuSeconds();
    float sink = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto &buffer = buffers[i % buffers.size()];
        if (tap)
            engine.tap(buffer.data(), kFrames);
        else
            sink += buffer[i % buffer.size()];
    }
    const double cpu = cpuSeconds() - cpuBefore;
    recorder.stop();
    QCoreApplication::sendPostedEvents();
    const Samples samples = recorder.takeSamples();
    const long peak = statusKB("VmHWM:");

    const double audioSeconds = double(count * kFrames) / kRate;
    if (tap)
        std::printf("tap: %.0f s of 48 kHz stereo in %zu buffers of 4096 frames: %.3f s of CPU, %.0f× real time; "
                    "%zu samples kept (%.1f MB), peak memory growth %.1f MB%s\n",
                    audioSeconds, count, cpu, audioSeconds / cpu, samples.size(), double(samples.size()) * 4 / 1e6,
                    double(peak - rssBefore) / 1024, limitMessages ? ", limit reached" : "");
    else
        std::printf("generate: %zu buffers in %.3f s of CPU (%g)\n", count, cpu, double(sink) * 0);
    return 0;
}

// A recorder on the session's sound server, as Parlo makes it.
struct LiveRecorder
{
    PulseConnection pulse;
    PulseAudioEngine engine{pulse};
    PulseAudioSources sources{pulse};
    InputDevices devices{sources};
    DesktopMicrophoneAuthorization authorization;
    NoSleep sleep;
    AudioRecorder recorder{engine, devices, authorization, sleep};
};

int runLive(double seconds, bool capture)
{
    LiveRecorder live;
    AudioRecorder &recorder = live.recorder;
    if (capture) {
        try {
            recorder.start(std::nullopt).waitForFinished();
        } catch (const AudioRecorderError &error) {
            std::fprintf(stderr, "cannot record: %s\n", error.what());
            return 1;
        }
    }
    const double cpuBefore = cpuSeconds();
    QTimer::singleShot(int(seconds * 1000), qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double cpu = cpuSeconds() - cpuBefore;
    recorder.stop();
    const Samples samples = recorder.takeSamples();
    if (capture)
        std::printf("live: %.0f s captured (%zu samples) for %.3f s of CPU: %.2f %% of one core\n", seconds,
                    samples.size(), cpu, 100 * cpu / seconds);
    else
        std::printf("idle: %.0f s for %.3f s of CPU\n", seconds, cpu);
    return 0;
}

// Time from asking the recorder to start until the first converted samples are in its buffer
// (what a dictation loses at its start), over `runs` starts; prints each and the median.
int runFirstSample(int runs)
{
    LiveRecorder live;
    AudioRecorder &recorder = live.recorder;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        try {
            recorder.start(std::nullopt).waitForFinished();
        } catch (const AudioRecorderError &error) {
            std::fprintf(stderr, "cannot record: %s\n", error.what());
            return 1;
        }
        while (recorder.takeSamples().empty() && clock.elapsed() < 5000)
            QThread::usleep(200);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        recorder.stop();
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    std::printf("start → first captured sample: median %.1f ms (min %.1f, max %.1f, %d starts)\n",
                times[times.size() / 2], times.front(), times.back(), runs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tap");
    const double amount = argc > 2 ? std::atof(argv[2]) : 0;
    if (mode == QLatin1String("tap") || mode == QLatin1String("generate"))
        return runTap(amount > 0 ? amount : 10, mode == QLatin1String("tap"));
    if (mode == QLatin1String("first"))
        return runFirstSample(amount > 0 ? int(amount) : 15);
    if (mode == QLatin1String("live") || mode == QLatin1String("idle"))
        return runLive(amount > 0 ? amount : 20, mode == QLatin1String("live"));
    std::fprintf(stderr, "usage: parlo-bench-audio-tap tap|generate [MINUTES] | live|idle [SECONDS]\n");
    return 2;
}
