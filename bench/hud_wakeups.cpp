// How often Parlo's process wakes up while the recording HUD is hidden, beside how often it
// wakes while the HUD animates. The HUD runs on the real X server of a headless session,
// driven by a dictation coordinator on fakes; wake-ups are the context switches of all the
// process's threads (/proc/self/task/*/status), counted over a few seconds per phase.

#include "FakeDictationCollaborators.h"
#include "FakeFrontmostApplication.h"
#include "MemoryStore.h"
#include "core/AppSettings.h"
#include "dictation/DictationCoordinator.h"
#include "ui/hud/RecordingHUD.h"
#include "ui/hud/RecordingHUDController.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

namespace {

struct Switches
{
    qint64 all = 0;
    qint64 main = 0;
    double cpuSeconds = 0; // user + system, all threads
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 switchesOf(const QString &statusPath)
{
    QFile file(statusPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 sum = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            sum += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return sum;
}

Switches switches()
{
    Switches s;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint64 n = switchesOf(tasks.filePath(task + QStringLiteral("/status")));
        s.all += n;
        if (task == self)
            s.main += n;
    }
    s.cpuSeconds = cpuSeconds();
    return s;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Rates
{
    double all, main, cpuPercent;
};

// Wake-ups per second over `ms`, the phase's own closing timer left out, and the share of
// one processor used.
Rates measure(int ms)
{
    const Switches before = switches();
    spin(ms);
    const Switches after = switches();
    return {double(after.all - before.all - 1) * 1000.0 / ms, double(after.main - before.main - 1) * 1000.0 / ms,
            (after.cpuSeconds - before.cpuSeconds) * 100.0 * 1000.0 / ms};
}

class SwingingRecorder : public FakeRecorder
{
public:
    float level() const override { return 0.5f; }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MemoryStore store{{{QStringLiteral("activeModelID"), QStringLiteral("base")}}};
    AppSettings settings{store};
    SwingingRecorder recorder;
    FakeTranscriber transcriber;
    FakeDelivery delivery;
    FakeModels models;
    FakeFrontmostApplication frontmost;
    FakeSounds sounds;
    DictationCoordinator coordinator{settings, recorder, transcriber, delivery, models, frontmost, sounds};
    RecordingHUDController hud(coordinator);

    constexpr int kQuietMs = 5000, kBusyMs = 3000;
    std::printf("%-40s %12s %12s %8s\n", "phase", "all threads", "main thread", "cpu");
    auto report = [](const char *phase, Rates rate) {
        std::printf("%-40s %10.1f/s %10.1f/s %7.2f%%\n", phase, rate.all, rate.main, rate.cpuPercent);
    };

    spin(500); // start-up settles
    report("before any dictation (no window yet)", measure(kQuietMs));

    coordinator.handlePress();
    spin(500);
    const auto listening = measure(kBusyMs);
    report("listening: waveform shown", listening);

    recorder.fill(16000);
    coordinator.handleRelease();
    spin(500);
    report("transcribing: spinner shown", measure(kBusyMs));

    coordinator.cancel();
    spin(1000); // the fade-out ends
    if (hud.panel()->isVisible()) {
        std::fprintf(stderr, "the HUD did not hide\n");
        return 1;
    }
    const auto hidden = measure(kQuietMs);
    report("after the HUD faded out (window kept)", hidden);
    std::printf("wake-ups hidden ÷ listening, all threads: %.4f\n", listening.all > 0 ? hidden.all / listening.all : 0.0);
    return 0;
}
