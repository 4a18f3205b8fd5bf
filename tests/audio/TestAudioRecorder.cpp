// The recorder's logic against fake platform services: permission, start failures, device
// choice, the tap, the limit, interruptions and tear-down.

#include "FakeAudio.h"
#include "StartRecorder.h"
#include "audio/AudioRecorder.h"
#include "audio/InputDevices.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cmath>
#include <thread>

// Registered as metatypes so the data-driven tests can carry these enums in QTest columns and
// fetch them.
Q_DECLARE_METATYPE(MicrophoneAuthorization::Status)
Q_DECLARE_METATYPE(AudioRecorderError::Kind)

namespace {

// The interruption handler receives these exact texts; the tests compare them whole.
const QString kLimitMessage = QStringLiteral("Recording reached the 10-minute limit.");
const QString kDeviceMessage = QStringLiteral("The microphone changed or was disconnected.");
const QString kSleepMessage = QStringLiteral("The computer went to sleep.");

// Interleaved frames: channel 0 a square wave of the amplitude, every other channel loud.
std::vector<float> frames(size_t count, int channels, float amplitude)
{
    // Every sample starts at 0.9 and only channel 0 is overwritten, so any mixing of channels
    // would raise the measured level.
    std::vector<float> x(count * size_t(channels), 0.9f);
    for (size_t i = 0; i < count; ++i)
        x[i * size_t(channels)] = ((i / 12) % 2) ? amplitude : -amplitude;
    return x;
}

// Members are built in declaration order, so the recorder, which takes references to the engine,
// devices, authorization and sleep fakes, comes last and is destroyed first.
struct Rig
{
    Rig()
    {
        // Three sources with ids 3, 4 and 7. Only the monitor has true in the last field, and
        // inputDevice expects it to be passed over just like an unknown uid.
        sources.list = {{3, QStringLiteral("alsa_input.usb-mic"), QStringLiteral("USB Microphone"), 1, false},
                        {4, QStringLiteral("alsa_output.speakers.monitor"), QStringLiteral("Monitor of Speakers"), 2, true},
                        {7, QStringLiteral("alsa_input.pci-array"), QStringLiteral("Built-in Array"), 4, false}};
        recorder.setOnInterruption([this](const QString &message) {
            messages << message;
            // Latches false once any message is delivered off the application thread, so one check
            // after delivery covers every earlier message.
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        });
    }

    // Starts and waits for the outcome; the error kind when it failed.
    std::optional<AudioRecorderError> start(const std::optional<QString> &uid = std::nullopt)
    {
        // startRecorder aborts the whole test run through qFatal if start has not finished within
        // these 5 s.
        return startRecorder(recorder, uid, 5000);
    }

    FakeAudioEngine engine;
    FakeAudioSources sources;
    InputDevices devices{sources};
    ImmediateMicrophoneAuthorization authorization;
    FakeSleepNotifying sleep;
    AudioRecorder recorder{engine, devices, authorization, sleep};
    QStringList messages;
    // Starts true so that a rig that never received a message still passes the thread check.
    bool onMainThread = true;
};

} // namespace

class TestAudioRecorder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void permission_data()
    {
        QTest::addColumn<MicrophoneAuthorization::Status>("status");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<int>("requests");
        QTest::newRow("authorized") << MicrophoneAuthorization::Status::authorized << false << true << 0;
        // Only notDetermined leads to a request. The answer matters only then; denied and
        // restricted are refused even though the answer is true.
        QTest::newRow("asked, granted") << MicrophoneAuthorization::Status::notDetermined << true << true << 1;
        QTest::newRow("asked, refused") << MicrophoneAuthorization::Status::notDetermined << false << false << 1;
        QTest::newRow("denied") << MicrophoneAuthorization::Status::denied << true << false << 0;
        QTest::newRow("restricted") << MicrophoneAuthorization::Status::restricted << true << false << 0;
    }
    void permission()
    {
        QFETCH(MicrophoneAuthorization::Status, status);
        QFETCH(bool, answer);
        QFETCH(bool, starts);
        QFETCH(int, requests);
        Rig rig;
        // A finished recording's samples are waiting to be taken.
        QVERIFY(!rig.start());
        rig.engine.deliver(frames(48000, 2, 0.1f));
        rig.recorder.stop();
        const int created = rig.engine.created;

        rig.authorization.state = status;
        rig.authorization.answer = answer;
        const auto error = rig.start();
        QCOMPARE(rig.authorization.requests, requests);
        if (starts) {
            QVERIFY(!error);
            QVERIFY(rig.recorder.isCapturing());
            QCOMPARE(rig.engine.created, created + 1);
            // A successful start drops the earlier recording's samples.
            QVERIFY(rig.recorder.takeSamples().empty());
        } else {
            // Refused for permission: nothing else happens.
            QVERIFY(error);
            QCOMPARE(error->kind(), AudioRecorderError::Kind::permissionDenied);
            QCOMPARE(rig.engine.created, created);
            // A start refused for permission leaves the earlier second of samples in place, within
            // 100 of 16000 to allow for the resampler's delay.
            QVERIFY(std::abs(double(rig.recorder.takeSamples().size()) - 16000) < 100);
        }
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("createFailure");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("formatFailure");
        QTest::addColumn<QString>("startFailure");
        QTest::addColumn<AudioRecorderError::Kind>("kind");
        QTest::addColumn<QString>("text");
        const QString none;
        QTest::newRow("server unreachable") << "The sound server could not be reached (Connection refused)." << 48000.0 << 2
                                            << none << none << AudioRecorderError::Kind::engineFailed
                                            << "The sound server could not be reached (Connection refused).";
        // A zero rate, zero channels and an infinite rate each count as no input device, with
        // empty text.
        QTest::newRow("no rate") << none << 0.0 << 2 << none << none << AudioRecorderError::Kind::noInputDevice << none;
        QTest::newRow("no channels") << none << 48000.0 << 0 << none << none << AudioRecorderError::Kind::noInputDevice
                                     << none;
        QTest::newRow("no converter") << none << double(INFINITY) << 2 << none << none
                                      << AudioRecorderError::Kind::noInputDevice << none;
        QTest::newRow("format query failed") << none << 48000.0 << 2 << "The sound server did not answer in time." << none
                                             << AudioRecorderError::Kind::engineFailed
                                             << "The sound server did not answer in time.";
        QTest::newRow("engine refused") << none << 48000.0 << 2 << none << "The sound server could not start recording (Access denied)."
                                        << AudioRecorderError::Kind::engineFailed
                                        << "The sound server could not start recording (Access denied).";
    }
    void startFailures()
    {
        QFETCH(QString, createFailure);
        QFETCH(double, rate);
        QFETCH(int, channels);
        QFETCH(QString, formatFailure);
        QFETCH(QString, startFailure);
        QFETCH(AudioRecorderError::Kind, kind);
        QFETCH(QString, text);
        Rig rig;
        QVERIFY(!rig.start());
        rig.engine.deliver(frames(48000, 2, 0.1f));

        rig.engine.createFailure = createFailure;
        rig.engine.format = {rate, channels};
        rig.engine.formatFailure = formatFailure;
        rig.engine.startFailure = startFailure;
        const auto error = rig.start();
        QVERIFY(error);
        QCOMPARE(error->kind(), kind);
        QCOMPARE(error->text(), text);
        // Idle, with an empty buffer, and nothing left registered.
        QVERIFY(!rig.recorder.isCapturing());
        // alive counts the engine objects still alive. Zero means the failed start released
        // whatever it had created.
        QCOMPARE(rig.engine.alive, 0);
        // A failed start leaves no sleep observation registered.
        QVERIFY(rig.sleep.observations.empty());
        QVERIFY(rig.recorder.takeSamples().empty());
        if (!startFailure.isEmpty()) // what the stream delivered before failing is gone too
            QCOMPARE(rig.recorder.level(), 0.0f);
    }

    void inputDevice_data()
    {
        QTest::addColumn<std::optional<QString>>("uid");
        QTest::addColumn<std::optional<quint32>>("device");
        QTest::newRow("default") << std::optional<QString>() << std::optional<quint32>();
        QTest::newRow("chosen") << std::optional<QString>(QStringLiteral("alsa_input.pci-array"))
                                << std::optional<quint32>(7);
        QTest::newRow("unplugged") << std::optional<QString>(QStringLiteral("alsa_input.gone"))
                                   << std::optional<quint32>();
        QTest::newRow("a monitor") << std::optional<QString>(QStringLiteral("alsa_output.speakers.monitor"))
                                   << std::optional<quint32>();
    }
    void inputDevice()
    {
        QFETCH(std::optional<QString>, uid);
        QFETCH(std::optional<quint32>, device);
        Rig rig;
        QVERIFY(!rig.start(uid)); // an unknown device records from the default without error
        // Only the chosen uid that matches source 7 reaches the engine as a device. The default,
        // an unplugged uid and the monitor all leave it unset.
        QCOMPARE(rig.engine.device, device);
        QVERIFY(rig.recorder.isCapturing());
    }

    // Buffers from another thread: first channel only, 16 kHz, metered, kept after stop.
    void tapConvertsMetersAndKeeps()
    {
        Rig rig;
        QVERIFY(!rig.start());
        QCOMPARE(rig.recorder.level(), 0.0f);
        const auto loud = frames(4096, 2, 0.1f);
        // Delivers from a separate thread, as a platform audio callback would.
        std::thread capture([&] {
            for (int i = 0; i < 36; ++i) // 36 × 4096 frames at 48 kHz: 3.072 s
                rig.engine.deliver(loud);
        });
        capture.join();
        // The other channel is loud (0.9): a mix would read far above −20 dBFS.
        QVERIFY(std::abs(rig.recorder.level() - 0.75f) < 0.05f);
        rig.recorder.stop();
        const Samples samples = rig.recorder.takeSamples();
        // 3.072 s at 16 kHz is 49152 samples; a tolerance of two allows for the resampler's edges.
        QVERIFY2(std::abs(double(samples.size()) - 49152) <= 2, qPrintable(QString::number(samples.size())));
        // takeSamples empties the buffer, so a second call returns nothing.
        QVERIFY(rig.recorder.takeSamples().empty());
        QVERIFY(!rig.recorder.isCapturing());
        QCOMPARE(rig.engine.alive, 0);
        QVERIFY(rig.messages.isEmpty());
    }

    // Past the limit every refused buffer posts the message; the level still moves.
    void limitPostsOnEveryRefusedBuffer()
    {
        Rig rig;
        // At 16 kHz mono no resampling is needed, so each 96000-frame buffer is 96000 samples, or
        // 6 s.
        rig.engine.format = {16000, 1};
        QVERIFY(!rig.start());
        const auto quiet = frames(96000, 1, 0.01f);
        for (int i = 0; i < 99; ++i) // 9 504 000 samples, give or take the resampler's delay
            rig.engine.deliver(quiet);
        QVERIFY(rig.messages.isEmpty());
        std::thread capture([&] {
            for (int i = 0; i < 3; ++i)
                rig.engine.deliver(frames(96000, 1, 1.0f));
        });
        capture.join();
        // The level follows even the refused buffers, although their samples are not kept.
        QVERIFY(rig.recorder.level() > 0.99f);
        QVERIFY(rig.messages.isEmpty()); // posted, not yet delivered
        // Messages are posted to the main thread; QTRY runs the event loop until both arrive.
        QTRY_COMPARE(rig.messages.size(), 2);
        QCOMPARE(rig.messages, QStringList({kLimitMessage, kLimitMessage}));
        QVERIFY(rig.onMainThread);
        rig.recorder.stop();
        const Samples samples = rig.recorder.takeSamples();
        QVERIFY(samples.size() <= AudioRecorder::kSampleLimit);
        // The kept samples stop short of the limit by less than one buffer.
        QVERIFY(samples.size() > AudioRecorder::kSampleLimit - 96000);
    }

    void interruptions()
    {
        Rig rig;
        QVERIFY(!rig.start());
        QCOMPARE(rig.sleep.observations.size(), size_t(1));

        std::thread([&] { rig.engine.changeDevice(); }).join();
        // The device change comes from another thread and reaches the handler only through the
        // event loop, so this needs QTRY.
        QTRY_COMPARE(rig.messages, QStringList{kDeviceMessage});
        rig.sleep.sleep();
        // The sleep report is checked right away with no wait, so it reaches the handler without
        // going through the event loop.
        QCOMPARE(rig.messages, QStringList({kDeviceMessage, kSleepMessage}));
        QVERIFY(rig.onMainThread);
        // The recorder only reports: it is still capturing.
        QVERIFY(rig.recorder.isCapturing());

        // Nothing from a capture that was torn down, even if already posted.
        rig.messages.clear();
        std::thread([&] { rig.engine.changeDevice(); }).join();
        rig.recorder.stop();
        rig.sleep.sleep();
        QCoreApplication::sendPostedEvents();
        QVERIFY(rig.messages.isEmpty());
        QVERIFY(rig.sleep.observations.empty());
    }

    void withoutSleepNotificationsStillRecords()
    {
        Rig rig;
        // With sleep notifications unavailable, start still succeeds and captures.
        rig.sleep.available = false;
        QVERIFY(!rig.start());
        QVERIFY(rig.recorder.isCapturing());
    }

    void repeatedStartKeepsOneCapture()
    {
        Rig rig;
        QVERIFY(!rig.start());
        rig.engine.deliver(frames(48000, 2, 0.1f));
        QVERIFY(!rig.start());
        QVERIFY(!rig.start());
        // Each of the three starts makes an engine, but only the newest stays alive and only one
        // sleep observation remains.
        QCOMPARE(rig.engine.created, 3);
        QCOMPARE(rig.engine.alive, 1);
        QCOMPARE(rig.sleep.observations.size(), size_t(1));
        // Restarting resets the level to zero.
        QCOMPARE(rig.recorder.level(), 0.0f);
        rig.recorder.stop();
        QVERIFY(rig.recorder.takeSamples().empty()); // the first capture's samples were dropped
        rig.recorder.stop(); // harmless when idle
    }

    // The interruption handler and posted messages do not keep the recorder alive.
    void destroyedWhileCapturing_data()
    {
        QTest::addColumn<bool>("started");
        QTest::newRow("capturing") << true;
        QTest::newRow("still starting") << false;
    }

    void destroyedWhileCapturing()
    {
        QFETCH(bool, started);
        // The fakes are built here rather than in a Rig so that the recorder can be destroyed in
        // the inner scope while they outlive it.
        FakeAudioEngine engine;
        FakeAudioSources sources;
        InputDevices devices(sources);
        ImmediateMicrophoneAuthorization authorization;
        FakeSleepNotifying sleep;
        int messages = 0;
        {
            AudioRecorder recorder(engine, devices, authorization, sleep);
            recorder.setOnInterruption([&](const QString &) { ++messages; });
            if (started) {
                QVERIFY(!startRecorder(recorder, std::nullopt, 5000));
                // Posts a device-change message just before the recorder goes out of scope.
                engine.changeDevice();
            } else {
                // The returned future is dropped, so the recorder is destroyed while its start is
                // still running.
                recorder.start(std::nullopt); // the server is asked on a worker thread
            }
        }
        QCOMPARE(engine.alive, 0);
        QVERIFY(sleep.observations.empty());
        // Flushing posted events after destruction must not reach the handler of the destroyed
        // recorder.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(messages, 0);
    }
};

QTEST_GUILESS_MAIN(TestAudioRecorder)
#include "TestAudioRecorder.moc"
