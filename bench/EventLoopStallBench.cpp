// The longest the GUI thread's event loop goes without running, while Parlo deals with other
// programs that are slow or stopped: a stopped target application, a stopped clipboard owner,
// a 4K picture on the clipboard, a stopped sound server during a recorder start and during
// the device listing of a tray-menu rebuild. A 5 ms timer on the main thread notes the gaps
// between its runs; the figure per case is the longest gap. Runs inside the headless desktop
// (bench/stalls.sh starts it). Target: no gap over 50 ms.
#include "AwaitFocus.h"
#include "TargetApp.h"
#include "audio/AudioRecorder.h"
#include "audio/InputDevices.h"
#include "delivery/TextInserter.h"
#include "platform/freedesktop/AtspiFocusedElements.h"
#include "platform/freedesktop/DesktopMicrophoneAuthorization.h"
#include "platform/freedesktop/DesktopAccessibilityTrust.h"
#include "platform/freedesktop/LogindSleepMonitor.h"
#include "platform/freedesktop/PulseAudioInput.h"
#include "platform/freedesktop/SystemPasteboard.h"
#include "platform/x11/X11ActiveWindow.h"
#include "platform/x11/XTestKeyboard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <functional>

namespace {

const QString kText = QStringLiteral("Hello world, this is a dictation test.");

// Notes the longest gap between runs of a 5 ms timer while `scenario` runs and until `done`
// holds (or the time is up).
class StallMeter
{
public:
    qint64 measure(const std::function<void()> &scenario, const std::function<bool()> &done, int limitMs = 15000)
    {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        timer.start(5);
        clock.start();
        last = clock.nsecsElapsed();
        scenario(); // a scenario that blocks shows as one long gap
        while (!done() && clock.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // One more tick after the end, so a block at the very end counts too.
        QElapsedTimer tail;
        tail.start();
        while (tail.elapsed() < 30)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return longest / 1000000;
    }
};

qint32 sessionPid(const QString &name)
{
    QFile file(qEnvironmentVariable("PARLO_SESSION_DIR") + QStringLiteral("/pids/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    X11ActiveWindow activeWindow;
    XTestKeyboard keyboard(activeWindow);
    DesktopAccessibilityTrust trust{[&keyboard] { return keyboard.isAvailable(); }};
    AtspiFocusedElements elements;
    SystemPasteboard board;
    TextInserter inserter(activeWindow, trust, elements, keyboard, board);
    StallMeter meter;

    const auto launchField = [&](TargetApp &field, bool accessible) {
        QStringList arguments;
        if (!accessible)
            arguments << QStringLiteral("--no-accessibility");
        field.start(QStringLiteral(PARLO_TEST_FIELD), arguments);
        return field.awaitLine(QStringLiteral("ready"), 0, 10000).has_value()
            && QTest::qWaitFor([&] { return activeWindow.frontmostProcessID() == field.pid(); });
    };
    const auto deliverInto = [&](qint32 pid) {
        QFuture<DeliveryOutcome> future;
        const qint64 longest = meter.measure(
            [&] { future = inserter.deliver(kText, InsertionTarget{pid}, InsertionMode::automatic, false); },
            [&] { return future.isFinished(); });
        return longest;
    };
    const auto fail = [](const QString &why) {
        QTextStream(stderr) << why << '\n';
        return 1;
    };
    const auto report = [&](const QString &name, qint64 ms) {
        out << QStringLiteral("%1: longest stall %2 ms").arg(name, -44).arg(ms) << '\n';
        out.flush();
    };

    { // The target application is stopped while its text is delivered.
        TargetApp target;
        if (!launchField(target, true) || !QTest::qWaitFor([&] { return awaitFocus(elements, target.pid()) != nullptr; }))
            return 1;
        ::kill(target.pid(), SIGSTOP);
        report(QStringLiteral("stopped target application"), deliverInto(target.pid()));
        ::kill(target.pid(), SIGCONT);
    }
    { // The clipboard's owner is stopped when the paste borrows the clipboard.
        TargetApp owner, target;
        if (!launchField(owner, false))
            return 1;
        owner.send(QStringLiteral("copy text/plain ") + QString::fromLatin1(QByteArray("copied before").toBase64()));
        if (!owner.awaitLine(QStringLiteral("copied")))
            return fail(QStringLiteral("the owner did not copy"));
        if (!launchField(target, false))
            return 1;
        ::kill(owner.pid(), SIGSTOP);
        report(QStringLiteral("stopped clipboard owner"), deliverInto(target.pid()));
        ::kill(owner.pid(), SIGCONT);
    }
    { // A 4K picture on the clipboard, offered in every format Qt writes.
        TargetApp owner, target;
        if (!launchField(owner, false))
            return 1;
        owner.send(QStringLiteral("copyimage 3840 2160"));
        // A case whose picture never reached the clipboard would measure nothing.
        if (!owner.awaitLine(QStringLiteral("copied"), 0, 10000))
            return fail(QStringLiteral("the owner did not copy the picture"));
        if (!launchField(target, false))
            return 1;
        report(QStringLiteral("4K picture on the clipboard"), deliverInto(target.pid()));
    }

    const qint32 server = sessionPid(QStringLiteral("pulseaudio"));
    if (server <= 0)
        return 1;
    PulseConnection pulse;
    PulseAudioSources sources(pulse);
    InputDevices devices(sources);
    if (!QTest::qWaitFor([&] { return !devices.list().empty(); }))
        return fail(QStringLiteral("no microphone listed"));
    { // The sound server is stopped when a recording starts.
        PulseAudioEngine engine(pulse);
        DesktopMicrophoneAuthorization authorization;
        LogindSleepMonitor sleep;
        AudioRecorder recorder(engine, devices, authorization, sleep);
        ::kill(server, SIGSTOP);
        QFuture<void> started;
        report(QStringLiteral("stopped sound server, recorder start"),
               meter.measure([&] { started = recorder.start(QStringLiteral("vmic")); }, [&] { return started.isFinished(); }));
        ::kill(server, SIGCONT);
        recorder.stop();
    }
    { // The sound server is stopped when the tray menu lists the microphones.
        ::kill(server, SIGSTOP);
        report(QStringLiteral("stopped sound server, menu device list"),
               meter.measure([&] { devices.list(); }, [] { return true; }));
        ::kill(server, SIGCONT);
    }
    return 0;
}
