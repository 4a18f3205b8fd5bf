// Capture through the real sound server: speech played into the session's virtual
// microphone, the session's source list, and private servers for the faults (a source
// removed mid-capture, a server that stops, restarts, never answers or has no microphone).

#include "StartRecorder.h"
#include "audio/AudioRecorder.h"
#include "audio/InputDevices.h"
#include "audio/SampleConverter.h"
#include "platform/freedesktop/DesktopMicrophoneAuthorization.h"
#include "platform/freedesktop/LogindSleepMonitor.h"
#include "platform/freedesktop/PulseAudioInput.h"
#include "platform/freedesktop/PulseSoundPlayer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <cstring>

namespace {

const QString kDeviceMessage = QStringLiteral("The microphone changed or was disconnected.");
const QString kSleepMessage = QStringLiteral("The computer went to sleep.");

// A PulseAudio server of the test's own, on its own socket, stopped by process id.
class PrivateServer
{
public:
    PrivateServer(const QString &dir, const QString &modules) : m_dir(dir)
    {
        QDir().mkpath(dir + QStringLiteral("/xdg"));
        QDir().mkpath(dir + QStringLiteral("/home"));
        QFile script(dir + QStringLiteral("/server.pa"));
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral(".fail\nload-module module-native-protocol-unix auth-anonymous=1 socket=%1/native\n"
                                    "load-module module-cli-protocol-unix socket=%1/cli\n")
                         .arg(dir)
                         .toUtf8());
        script.write(modules.toUtf8());
    }
    ~PrivateServer() { stop(); }

    QByteArray address() const { return "unix:" + m_dir.toUtf8() + "/native"; }

    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir + QStringLiteral("/xdg"));
        env.insert(QStringLiteral("HOME"), m_dir + QStringLiteral("/home"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        // Off the session bus: the session's own server holds the sound server's bus name.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                         QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=file:") + m_dir + QStringLiteral("/log"),
                         QStringLiteral("-F"), m_dir + QStringLiteral("/server.pa")});
        if (!m_process.waitForStarted(5000))
            return false;
        PulseConnection connection(address());
        PulseAudioSources sources(connection);
        return QTest::qWaitFor([&] { return sources.sources().has_value(); }, 10000);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    bool pactl(const QStringList &arguments)
    {
        pactlOutput(arguments);
        return m_pactlOk;
    }

    // A command of the server's own command line (pactl cannot kill a stream).
    bool cli(const QString &command)
    {
        QLocalSocket socket;
        socket.connectToServer(m_dir + QStringLiteral("/cli"));
        if (!socket.waitForConnected(5000))
            return false;
        socket.write((command + QStringLiteral("\nexit\n")).toUtf8());
        return socket.waitForDisconnected(5000);
    }

    // How many clients this process has on the server.
    int clientsOf(qint64 pid)
    {
        const QString mark = QStringLiteral("application.process.id = \"%1\"").arg(pid);
        return pactlOutput({QStringLiteral("list"), QStringLiteral("clients")}).filter(mark).size();
    }

    // The names in the server's sample cache.
    QStringList samples()
    {
        QStringList names;
        for (const QString &line : pactlOutput({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("samples")}))
            names << line.split(QLatin1Char('\t')).value(1);
        return names;
    }

    // The lines pactl printed.
    QStringList pactlOutput(const QStringList &arguments)
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), QString::fromUtf8(address())} + arguments);
        m_pactlOk = p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString m_dir;
    QProcess m_process;
    bool m_pactlOk = false;
};

const QString kVirtualMicrophone = QStringLiteral(
    "load-module module-null-source source_name=silence rate=48000 channels=2 max_latency_msec=20 description=Silence\n"
    "load-module module-virtual-source source_name=vmic master=silence uplink_sink=vmic_sink "
    "source_properties=device.description=VirtualMic\n"
    "set-default-source vmic\n");
const QString kSpeakersOnly = QStringLiteral(
    "load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers\n"
    "set-default-sink speakers\n");

// A recorder on the server at this address (empty: the session's).
struct Rig
{
    explicit Rig(const QByteArray &server = {}, QDBusConnection bus = QDBusConnection(QStringLiteral("no bus")))
        : connection(server), sleep(std::move(bus))
    {
        recorder.setOnInterruption([this](const QString &message) { messages << message; });
    }

    std::optional<AudioRecorderError> start(const std::optional<QString> &uid = std::nullopt)
    {
        return startRecorder(recorder, uid, 20000);
    }

    PulseConnection connection;
    PulseAudioEngine engine{connection};
    PulseAudioSources sources{connection};
    InputDevices devices{sources};
    DesktopMicrophoneAuthorization authorization;
    LogindSleepMonitor sleep;
    AudioRecorder recorder{engine, devices, authorization, sleep};
    QStringList messages;
};

// A 16-bit PCM WAV file's first channel at 16 kHz, converted as the recorder converts.
Samples readWav16k(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    int channels = 0, rate = 0, bits = 0;
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const QByteArray id = data.mid(at, 4);
        quint32 size = 0;
        std::memcpy(&size, data.constData() + at + 4, 4);
        const char *body = data.constData() + at + 8;
        if (id == "fmt ") {
            quint16 c = 0, b = 0;
            quint32 r = 0;
            std::memcpy(&c, body + 2, 2);
            std::memcpy(&r, body + 4, 4);
            std::memcpy(&b, body + 14, 2);
            channels = c, rate = int(r), bits = b;
        } else if (id == "data" && bits == 16 && channels > 0) {
            // espeak-ng writes a streaming header with an unknown (huge) data size.
            const qsizetype bytes = std::min<qsizetype>(qsizetype(size), data.size() - at - 8);
            std::vector<float> interleaved(size_t(bytes / 2));
            for (size_t i = 0; i < interleaved.size(); ++i) {
                qint16 v = 0;
                std::memcpy(&v, body + 2 * i, 2);
                interleaved[i] = float(v) / 32768.0f;
            }
            SampleConverter converter(rate, channels);
            Samples out;
            converter.process(interleaved.data(), interleaved.size() / size_t(channels), out);
            converter.flush(out);
            return out;
        }
        at += 8 + qsizetype(size) + (size & 1);
    }
    return {};
}

// RMS of each 10 ms frame.
std::vector<double> envelope(const Samples &x)
{
    std::vector<double> e(x.size() / 160);
    for (size_t f = 0; f < e.size(); ++f) {
        double sum = 0;
        for (size_t i = 0; i < 160; ++i)
            sum += double(x[f * 160 + i]) * x[f * 160 + i];
        e[f] = std::sqrt(sum / 160);
    }
    return e;
}

// The best normalised correlation of the source's envelope inside the captured one, and
// where it lies (in 10 ms frames).
std::pair<double, size_t> bestMatch(const std::vector<double> &captured, const std::vector<double> &source)
{
    std::pair<double, size_t> best{-1, 0};
    if (captured.size() < source.size())
        return best;
    double sourceMean = 0;
    for (double v : source)
        sourceMean += v;
    sourceMean /= double(source.size());
    for (size_t lag = 0; lag + source.size() <= captured.size(); ++lag) {
        double mean = 0;
        for (size_t i = 0; i < source.size(); ++i)
            mean += captured[lag + i];
        mean /= double(source.size());
        double cross = 0, a = 0, b = 0;
        for (size_t i = 0; i < source.size(); ++i) {
            const double x = captured[lag + i] - mean, y = source[i] - sourceMean;
            cross += x * y, a += x * x, b += y * y;
        }
        const double r = (a > 0 && b > 0) ? cross / std::sqrt(a * b) : 0;
        if (r > best.first)
            best = {r, lag};
    }
    return best;
}

} // namespace

class TestPulseAudioInput : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_speech;
    Samples m_speechSamples;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_speech = m_dir.filePath(QStringLiteral("speech.wav"));
        QProcess espeak;
        espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en"), QStringLiteral("-s"),
                                                   QStringLiteral("150"), QStringLiteral("-w"), m_speech,
                                                   QStringLiteral("Hello world, this is a dictation test.")});
        QVERIFY(espeak.waitForFinished(30000));
        m_speechSamples = readWav16k(m_speech);
        QVERIFY(m_speechSamples.size() > 16000);
    }

    void listsTheSessionSources()
    {
        PulseConnection connection;
        PulseAudioSources sources(connection);
        InputDevices devices(sources);
        // The session's null source and the virtual microphone; the sink's monitor is no microphone.
        const std::vector<InputDevice> expected = {{QStringLiteral("silence"), QStringLiteral("Silence")},
                                                   {QStringLiteral("vmic"), QStringLiteral("VirtualMic")}};
        // The list arrives from the server in the background.
        QTRY_VERIFY(devices.list() == expected);
        QVERIFY(devices.lookup(QStringLiteral("vmic")));
        QVERIFY(devices.lookup(QStringLiteral("silence")) != devices.lookup(QStringLiteral("vmic")));
        QCOMPARE(devices.lookup(QStringLiteral("vmic_sink.monitor")), std::nullopt);
        QCOMPARE(devices.lookup(QStringLiteral("no-such-microphone")), std::nullopt);
    }

    // One connection keeps the list: a microphone plugged in or out shows without asking.
    void listFollowsTheServer()
    {
        PulseConnection connection;
        PulseAudioSources sources(connection);
        InputDevices devices(sources);
        QTRY_VERIFY(!devices.list().empty());
        const auto names = [&] {
            QStringList uids;
            for (const InputDevice &device : devices.list())
                uids << device.uid;
            return uids;
        };
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                              QStringLiteral("source_name=plugged")});
        QVERIFY(pactl.waitForFinished(10000));
        const QByteArray module = pactl.readAllStandardOutput().trimmed();
        QVERIFY(!module.isEmpty());
        QTRY_VERIFY(names().contains(QStringLiteral("plugged")));
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QString::fromLatin1(module)});
        QTRY_VERIFY(!names().contains(QStringLiteral("plugged")));
    }

    // What is played into the virtual microphone is what is captured: all of it, as long as
    // the recording lasted, with the level following the speech.
    void capturesSpeech_data()
    {
        QTest::addColumn<std::optional<QString>>("uid");
        QTest::newRow("default input") << std::optional<QString>();
        QTest::newRow("chosen device") << std::optional<QString>(QStringLiteral("vmic"));
        QTest::newRow("unknown uid") << std::optional<QString>(QStringLiteral("no-such-microphone"));
    }
    void capturesSpeech()
    {
        QFETCH(std::optional<QString>, uid);
        Rig rig;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!rig.start(uid));
        const qint64 started = clock.elapsed();

        // The server delivers the first fragment some tens of milliseconds after the stream is
        // ready; the speech starts after it, so that all of it lands inside the capture.
        QTest::qWait(250);
        QProcess player;
        QSignalSpy finished(&player, &QProcess::finished);
        // A second of buffer: a player starved of the processor on a busy machine would otherwise
        // leave gaps in the virtual microphone, gaps no real microphone has.
        player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("vmic_sink"),
                                                QStringLiteral("--latency-msec=1000"), m_speech});
        QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.level() > 0.5f, 5000);
        QVERIFY(finished.isEmpty()); // it rose while the speech played
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(player.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.level() < 0.05f, 5000); // and decays after

        rig.recorder.stop();
        const double seconds = (double(clock.elapsed()) - double(started) / 2) / 1000; // from mid-start
        const Samples samples = rig.recorder.takeSamples();
        QVERIFY(rig.messages.isEmpty());

        const double captured = double(samples.size()) / 16000;
        QVERIFY2(std::abs(captured - seconds) < 0.25,
                 qPrintable(QStringLiteral("captured %1 s in %2 s").arg(captured).arg(seconds)));
        const auto [correlation, at] = bestMatch(envelope(samples), envelope(m_speechSamples));
        // 0.97–0.995 on an idle machine; a loaded two-core machine makes the real-time virtual
        // microphone drop a little, which lowers it towards 0.9. Unrelated audio is near 0.
        QVERIFY2(correlation > 0.8, qPrintable(QString::number(correlation)));
        QVERIFY(at > 0); // the capture began before the speech and holds all of it
    }

    void inputChangedMidCapture_data()
    {
        QTest::addColumn<std::optional<QString>>("uid");
        QTest::addColumn<QStringList>("change");
        const QStringList unplug{QStringLiteral("unload-module"), QStringLiteral("module-virtual-source")};
        QTest::newRow("device removed, default input") << std::optional<QString>() << unplug;
        QTest::newRow("device removed, chosen device") << std::optional<QString>(QStringLiteral("vmic")) << unplug;
        QTest::newRow("default input changed") << std::optional<QString>()
                                               << QStringList{QStringLiteral("set-default-source"), QStringLiteral("silence")};
        QTest::newRow("stream killed") << std::optional<QString>(QStringLiteral("vmic"))
                                       << QStringList{QStringLiteral("kill-source-output")};
    }
    void inputChangedMidCapture()
    {
        QFETCH(std::optional<QString>, uid);
        QFETCH(QStringList, change);
        PrivateServer server(m_dir.filePath(QStringLiteral("change")), kVirtualMicrophone);
        QVERIFY(server.start());
        Rig rig(server.address());
        QVERIFY(!rig.start(uid));
        if (change == QStringList{QStringLiteral("kill-source-output")}) {
            const QStringList outputs = server.pactlOutput({QStringLiteral("list"), QStringLiteral("short"),
                                                            QStringLiteral("source-outputs")});
            // Ours is the one a client owns (the virtual source's own has none: "-").
            for (const QString &line : outputs)
                if (line.split(QLatin1Char('\t')).value(2) != QLatin1String("-"))
                    change << line.split(QLatin1Char('\t')).value(0);
            QCOMPARE(change.size(), 2);
            QVERIFY(server.cli(change.join(QLatin1Char(' '))));
        } else {
            QVERIFY(server.pactl(change));
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.messages, QStringList{kDeviceMessage}, 5000);
        rig.recorder.stop();
    }

    // A server that goes away is reported, and the next recording after it is back uses it.
    void serverLostAndBack()
    {
        const QString dir = m_dir.filePath(QStringLiteral("restart"));
        auto server = std::make_unique<PrivateServer>(dir, kVirtualMicrophone);
        QVERIFY(server->start());
        Rig rig(server->address());
        QVERIFY(!rig.start());
        server->stop();
        QTRY_COMPARE_WITH_TIMEOUT(rig.messages, QStringList{kDeviceMessage}, 5000);
        rig.recorder.stop();

        const auto error = rig.start();
        QVERIFY(error);
        QCOMPARE(error->kind(), AudioRecorderError::Kind::engineFailed);
        QVERIFY2(error->text().startsWith(QLatin1String("The sound server could not be reached (")),
                 qPrintable(error->text()));

        server = std::make_unique<PrivateServer>(dir, kVirtualMicrophone);
        QVERIFY(server->start());
        QVERIFY(!rig.start());
        QVERIFY(rig.recorder.isCapturing());
        rig.recorder.stop();
    }

    // The recorder, the input list and the sounds are one client of the server, and all three
    // are back with it after it restarted.
    void oneConnectionServesAll()
    {
        const QString dir = m_dir.filePath(QStringLiteral("shared"));
        const QStringList both{QStringLiteral("parlo-pop"), QStringLiteral("parlo-tink")};
        const auto uploaded = [&both](PrivateServer &server) {
            const QStringList names = server.samples();
            return names.contains(both[0]) && names.contains(both[1]);
        };
        const qint64 pid = QCoreApplication::applicationPid();
        // Each look asks pactl, so the bound is on the clock, not on a count of looks.
        const auto eventually = [](const std::function<bool()> &holds) { return QTest::qWaitFor(holds, 60000); };
        auto server = std::make_unique<PrivateServer>(dir, kVirtualMicrophone);
        QVERIFY(server->start());
        Rig rig(server->address());
        PulseSoundPlayer sounds(rig.connection);
        QVERIFY(!rig.start());
        QVERIFY(eventually([&] { return uploaded(*server); }));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.devices.list().empty(), 30000);
        // The server's own check at its start goes away as well.
        QVERIFY2(eventually([&] { return server->clientsOf(pid) == 1; }),
                 qPrintable(QStringLiteral("%1 clients").arg(server->clientsOf(pid))));
        rig.recorder.stop();

        server->stop();
        QTRY_VERIFY_WITH_TIMEOUT(rig.devices.list().empty(), 30000);
        server = std::make_unique<PrivateServer>(dir, kVirtualMicrophone);
        QVERIFY(server->start());
        sounds.play(SoundPlaying::Sound::pop);
        QVERIFY(eventually([&] { return uploaded(*server); }));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.devices.list().empty(), 30000);
        QVERIFY(!rig.start());
        QVERIFY(rig.recorder.isCapturing());
        QVERIFY2(eventually([&] { return server->clientsOf(pid) == 1; }),
                 qPrintable(QStringLiteral("%1 clients").arg(server->clientsOf(pid))));
        rig.recorder.stop();
        QVERIFY(rig.messages.isEmpty());
    }

    void serverFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<AudioRecorderError::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("not running") << "not running" << AudioRecorderError::Kind::engineFailed
                                     << "The sound server could not be reached (Connection refused).";
        QTest::newRow("not answering") << "not answering" << AudioRecorderError::Kind::engineFailed
                                       << "The sound server did not answer in time.";
        QTest::newRow("no microphone") << "no microphone" << AudioRecorderError::Kind::noInputDevice << QString();
    }
    void serverFaults()
    {
        QFETCH(QString, fault);
        QFETCH(AudioRecorderError::Kind, kind);
        QFETCH(QString, text);
        const QString dir = m_dir.filePath(fault).replace(QLatin1Char(' '), QLatin1Char('-'));
        QDir().mkpath(dir);
        QByteArray address = "unix:" + dir.toUtf8() + "/native";
        QLocalServer mute; // accepts connections and never says a word
        std::unique_ptr<PrivateServer> server;
        if (fault == QLatin1String("not answering")) {
            QVERIFY(mute.listen(dir + QStringLiteral("/native")));
        } else if (fault == QLatin1String("no microphone")) {
            server = std::make_unique<PrivateServer>(dir, kSpeakersOnly);
            QVERIFY(server->start());
            address = server->address();
        }
        Rig rig(address);
        QElapsedTimer clock;
        clock.start();
        const auto error = rig.start();
        QVERIFY(error);
        QCOMPARE(error->kind(), kind);
        QCOMPARE(error->text(), text);
        QVERIFY(!rig.recorder.isCapturing());
        QVERIFY(rig.devices.list().empty());
        // Both waits together stay within the bound on each.
        QVERIFY(clock.elapsed() < 3 * pulse_input::kServerTimeout.count());
    }

    // logind's PrepareForSleep, here from a stand-in that owns logind's name on the session bus.
    void sleepIsReported()
    {
        Rig rig({}, QDBusConnection::sessionBus());
        QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("logind"));
        QVERIFY(logind.isConnected());
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        const auto prepareForSleep = [&](bool start) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                                             QStringLiteral("PrepareForSleep"));
            signal << start;
            QVERIFY(logind.send(signal));
        };
        // A second observer on the same bus shows when a signal has been dispatched.
        LogindSleepMonitor witnessMonitor(QDBusConnection::sessionBus());
        int heard = 0;
        const auto witness = witnessMonitor.observeWillSleep([&] { ++heard; });
        QVERIFY(witness);

        QVERIFY(!rig.start());
        prepareForSleep(false); // waking up is no interruption
        prepareForSleep(true);
        QTRY_COMPARE(rig.messages, QStringList{kSleepMessage});
        QTRY_COMPARE(heard, 1);
        rig.recorder.stop();
        prepareForSleep(true);
        QTRY_COMPARE(heard, 2);
        // The bus posts one call per receiver at once: any for the recorder is queued by now.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.messages, QStringList{kSleepMessage});
        logind.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    }
};

QTEST_GUILESS_MAIN(TestPulseAudioInput)
#include "TestPulseAudioInput.moc"
