/*
 * Drives DictationCoordinator through whole dictations against fake collaborators. Rig wires an
 * in-memory settings store, a fake recorder, transcriber, delivery, model list, frontmost
 * application and sounds into one coordinator. Each test calls handlePress, handleRelease, start,
 * stop or cancel, then completes the fakes' held operations by hand with succeed, fail or finish.
 * This lets a test decide exactly when each stage ends, so late, stale and out-of-order results
 * can be checked. Results are read through state(), generation(), session(), target(),
 * lastOutcome() and the stateChanged and transcribed signals, with QTRY_COMPARE or explicit event
 * processing wherever the coordinator reacts on the event loop.
 */
#include "FakeDictationCollaborators.h"
#include "FakeFrontmostApplication.h"
#include "MemoryStore.h"
#include "core/AppSettings.h"
#include "dictation/DictationCoordinator.h"

#include <QSignalSpy>
#include <QTest>

using Kind = DictationState::Kind;

namespace {

// Builds a fake frontmost application that reports the given process id. Rig uses 4242, so in most
// tests deliveries are expected to target InsertionTarget{4242}.
FakeFrontmostApplication withPid(qint32 pid)
{
    FakeFrontmostApplication frontmost;
    frontmost.pid = pid;
    return frontmost;
}

// Per-test fixture. The coordinator is declared last because it is built from references to every
// member above it, so those members exist first and outlive it. It sits in a unique_ptr so a test
// can destroy it early while fake results are still pending.
struct Rig
{
    // Seeds activeModelID as "base". The tests expect the transcriber to prepare
    // "/models/base.bin" and treat "base" as installed by default, as the restore to
    // QStringList{"base"} further down shows.
    MemoryStore store{{{QStringLiteral("activeModelID"), QStringLiteral("base")}}};
    AppSettings settings{store};
    FakeRecorder recorder;
    FakeTranscriber transcriber;
    FakeDelivery delivery;
    FakeModels models;
    FakeFrontmostApplication frontmost = withPid(4242);
    FakeSounds sounds;
    // Holds every collaborator by reference, so tests change settings, the model list or the
    // frontmost pid directly on the Rig members.
    std::unique_ptr<DictationCoordinator> coordinator = std::make_unique<DictationCoordinator>(
        settings, recorder, transcriber, delivery, models, frontmost, sounds);

    DictationCoordinator &c() { return *coordinator; }
    // Compares only the state's kind, ignoring any error payload it carries.
    Kind kind() const { return coordinator->state().kind(); }

    // Press, capture `samples`, release, and wait for the transcription request.
    void recordAndStop(size_t samples = 16000)
    {
        c().handlePress();
        recorder.fill(samples);
        c().stop();
        // Waits for the request because the coordinator hands audio to the transcriber
        // asynchronously. The default of 16000 samples counts as one second of audio (the
        // transcribed signal reports 1.0 for it), well above the short-recording cutoff.
        QTRY_COMPARE(transcriber.pending.count(), 1);
    }
};

} // namespace

class TestDictationCoordinator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pairs each delivery outcome with the state it must end in. Inserted and copied end idle,
    // while notDelivered ends failed with a deliveryFailed error carrying the same reason text.
    void pushToTalkDictationDeliversTheText_data()
    {
        QTest::addColumn<DeliveryOutcome>("outcome");
        QTest::addColumn<DictationState>("finalState");
        QTest::newRow("inserted") << DeliveryOutcome::inserted() << DictationState::idle();
        QTest::newRow("copied") << DeliveryOutcome::copiedToClipboard() << DictationState::idle();
        const QString reason = QStringLiteral("The focused field is a secure field.");
        QTest::newRow("not delivered") << DeliveryOutcome::notDelivered(reason)
                                       << DictationState::failed(DictationError::deliveryFailed(reason));
    }
    void pushToTalkDictationDeliversTheText()
    {
        QFETCH(DeliveryOutcome, outcome);
        QFETCH(DictationState, finalState);
        // Every setting is changed from its default before the press so each one can be traced to
        // the recorder, transcriber or delivery call that must receive it.
        Rig rig;
        rig.settings.setSoundFeedback(true);
        rig.settings.setInputDeviceUID(QStringLiteral("mic-1"));
        rig.settings.setInsertionMode(InsertionMode::clipboardOnly);
        rig.settings.setClipboardFallback(false);
        rig.settings.setLanguageMode(RecognitionLanguageMode::fixed);
        rig.settings.setFixedLanguage(QStringLiteral("de"));
        QSignalSpy states(&rig.c(), &DictationCoordinator::stateChanged);
        QSignalSpy transcribed(&rig.c(), &DictationCoordinator::transcribed);

        rig.c().handlePress();
        QCOMPARE(rig.kind(), Kind::recording);
        QCOMPARE(rig.c().target(), InsertionTarget{4242});
        QVERIFY(rig.c().session().has_value());
        // The pop plays only after the recorder start completes (a failed start plays nothing), so
        // the test waits for it on the event loop.
        QTRY_COMPARE(rig.sounds.played.size(), size_t(1));
        QCOMPARE(rig.sounds.played[0], SoundPlaying::Sound::pop);
        // The input device UID from settings is the argument of the first recorder start.
        QCOMPARE(rig.recorder.startedWith.at(0), std::optional<QString>(QStringLiteral("mic-1")));
        // The model starts loading with the recording.
        QCOMPARE(rig.transcriber.prepared, std::vector<QString>{QStringLiteral("/models/base.bin")});

        // Settings changed mid-dictation apply to the next one only.
        rig.settings.setFixedLanguage(QStringLiteral("fr"));
        // 16000 samples here is what the transcribed signal later reports as 1.0 second.
        rig.recorder.fill(16000);
        rig.c().handleRelease();
        // The release switches to transcribing and plays the tink at once; the transcription call
        // itself only appears after the event loop runs.
        QCOMPARE(rig.kind(), Kind::transcribing);
        QCOMPARE(rig.sounds.played.back(), SoundPlaying::Sound::tink);
        QTRY_COMPARE(rig.transcriber.calls.size(), size_t(1));
        QCOMPARE(rig.transcriber.calls[0].sampleCount, size_t(16000));
        QCOMPARE(rig.transcriber.calls[0].modelPath, QStringLiteral("/models/base.bin"));
        // The language is still "de" although it was changed to "fr" after the press: the
        // session's settings were captured when it began.
        QCOMPARE(rig.transcriber.calls[0].language, LanguageSelection::fixed(QStringLiteral("de")));

        rig.transcriber.pending.succeed(0, QStringLiteral("Hallo Welt"));
        QTRY_COMPARE(rig.kind(), Kind::inserting);
        // What the wait shown per model is learnt from: the model, a second of audio, the time
        // since the release.
        QCOMPARE(transcribed.count(), 1);
        // The signal's three arguments are the model id, the recording length in seconds and the
        // time since the release, which must be positive.
        QCOMPARE(transcribed.at(0).at(0).toString(), rig.settings.activeModelID().value());
        QCOMPARE(transcribed.at(0).at(1).toDouble(), 1.0);
        QVERIFY(transcribed.at(0).at(2).toDouble() > 0);
        QCOMPARE(rig.delivery.calls.size(), size_t(1));
        QCOMPARE(rig.delivery.calls[0].text, QStringLiteral("Hallo Welt"));
        QCOMPARE(rig.delivery.calls[0].target, InsertionTarget{4242});
        QCOMPARE(rig.delivery.calls[0].mode, InsertionMode::clipboardOnly);
        QCOMPARE(rig.delivery.calls[0].clipboardFallback, false);

        // Completing delivery with the row's outcome is what decides between idle and the
        // deliveryFailed error.
        rig.delivery.pending.succeed(0, outcome);
        QTRY_COMPARE(rig.c().state(), finalState);
        QCOMPARE(rig.c().lastOutcome(), outcome);
        // stateChanged fires exactly once per transition, so four emissions are expected with no
        // repeats.
        const QList<Kind> expected{Kind::recording, Kind::transcribing, Kind::inserting, finalState.kind()};
        QList<Kind> seen;
        for (const auto &args : states)
            seen.append(args.at(0).value<DictationState>().kind());
        QCOMPARE(seen, expected);
    }

    // Marks the short-recording boundary. Zero and 4800 samples are dropped back to idle without a
    // transcription, and 4801 samples (just over 0.3 s at the 16000 per second implied by the
    // signal above) is transcribed.
    void shortRecordingsAreDropped_data()
    {
        QTest::addColumn<size_t>("samples");
        QTest::addColumn<bool>("transcribed");
        QTest::newRow("empty") << size_t(0) << false;
        QTest::newRow("4 800 samples") << size_t(4800) << false;
        QTest::newRow("4 801 samples") << size_t(4801) << true;
    }
    void shortRecordingsAreDropped()
    {
        QFETCH(size_t, samples);
        QFETCH(bool, transcribed);
        Rig rig;
        // Toggle mode makes the second press the stop, so no release is involved.
        rig.settings.setRecordingMode(RecordingMode::toggle);
        rig.settings.setSoundFeedback(true);
        rig.c().handlePress();
        QTRY_COMPARE(rig.sounds.played.size(), size_t(1));
        rig.recorder.fill(samples);
        rig.c().handlePress();
        // Both sounds play even for a slip of the finger, and no error shows.
        QCOMPARE(rig.sounds.played.size(), size_t(2));
        QCOMPARE(rig.kind(), transcribed ? Kind::transcribing : Kind::idle);
        // qWait(0) lets queued work run, so a dropped recording is shown never to reach the
        // transcriber rather than merely not yet.
        QTest::qWait(0);
        QCOMPARE(rig.transcriber.calls.size(), size_t(transcribed ? 1 : 0));
    }

    // Requests that don't fit the current state are ignored outright: the generation stays the
    // same, the recorder isn't started again and the kind doesn't change.
    void refusedRequestsChangeNothing()
    {
        Rig rig; // push-to-talk
        rig.c().handlePress();
        const qint64 g = rig.c().generation();
        // In push-to-talk, a second press while recording, as when a release is lost, neither
        // stops nor restarts.
        rig.c().handlePress(); // the release was lost: recording goes on
        rig.c().start();
        QCOMPARE(rig.kind(), Kind::recording);
        QCOMPARE(rig.c().generation(), g);
        QCOMPARE(rig.recorder.startedWith.size(), size_t(1));
        rig.recorder.fill(8000);
        rig.c().handleRelease(); // the next release stops
        QCOMPARE(rig.kind(), Kind::transcribing);

        // While transcribing, press, start, stop, release and even a recorder interruption all
        // leave the state at transcribing.
        rig.c().handlePress();
        rig.c().start();
        rig.c().stop();
        rig.c().handleRelease();
        rig.recorder.interrupt(QStringLiteral("Recording reached the 10-minute limit."));
        QCOMPARE(rig.kind(), Kind::transcribing);
        QTRY_COMPARE(rig.transcriber.pending.count(), 1);
        rig.transcriber.pending.succeed(0, QStringLiteral("text"));
        QTRY_COMPARE(rig.kind(), Kind::inserting);
        // Inserting refuses new dictations too; a single recorder start in total proves no new
        // recording began.
        rig.c().handlePress();
        rig.c().start();
        QCOMPARE(rig.kind(), Kind::inserting);
        QCOMPARE(rig.recorder.startedWith.size(), size_t(1));
    }

    // The recording mode is captured per session at the press. Switching to push-to-talk
    // mid-recording doesn't make the release stop it; only the next press does.
    void toggleModeUsesTheSessionsMode()
    {
        Rig rig;
        rig.settings.setRecordingMode(RecordingMode::toggle);
        rig.c().handlePress();
        rig.settings.setRecordingMode(RecordingMode::pushToTalk); // applies to the next dictation
        rig.c().handleRelease();
        QCOMPARE(rig.kind(), Kind::recording);
        rig.recorder.fill(4801);
        rig.c().handlePress();
        QCOMPARE(rig.kind(), Kind::transcribing);
    }

    // Maps each recorder start error to its dictation error. Permission becomes microphoneDenied,
    // a missing device gets a fixed message, and an engine failure or any other exception passes
    // its own message text through.
    void recorderStartFailures_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<DictationError>("error");
        QTest::newRow("permission") << std::make_exception_ptr(AudioRecorderError::permissionDenied())
                                    << DictationError::microphoneDenied();
        QTest::newRow("no device") << std::make_exception_ptr(AudioRecorderError::noInputDevice())
                                   << DictationError::recordingFailed(QStringLiteral("No microphone is available."));
        QTest::newRow("engine") << std::make_exception_ptr(AudioRecorderError::engineFailed(QStringLiteral("Connection refused")))
                                << DictationError::recordingFailed(QStringLiteral("Connection refused"));
        QTest::newRow("other") << std::make_exception_ptr(std::runtime_error("Device busy."))
                               << DictationError::recordingFailed(QStringLiteral("Device busy."));
    }
    void recorderStartFailures()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(DictationError, error);
        Rig rig;
        rig.settings.setSoundFeedback(true);
        // With startsImmediately false the fake holds each start in starts, so the test decides
        // how it ends.
        rig.recorder.startsImmediately = false;
        rig.c().handlePress();
        rig.recorder.starts.at(0).setException(failure);
        rig.recorder.starts.at(0).finish();
        QTRY_COMPARE(rig.c().state(), DictationState::failed(error));
        // Even with sound feedback on, a failed start plays no sound at all, because the pop waits
        // for a successful start.
        QVERIFY(rig.sounds.played.empty());
    }

    // Maps each transcriber error to the state it ends in. Cancelled isn't an error and returns to
    // idle. English-only errors name the language, turning "de" into German but showing the
    // unknown code "xx" as is. Any other exception's message becomes a transcriptionFailed error.
    void transcriptionFailures_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<DictationState>("state");
        auto failed = [](const DictationError &e) { return DictationState::failed(e); };
        QTest::newRow("engine") << std::make_exception_ptr(TranscriberError::engineUnavailable())
                                << failed(DictationError::modelUnavailable(QStringLiteral("The speech engine isn't included in this build.")));
        QTest::newRow("load") << std::make_exception_ptr(TranscriberError::modelLoadFailed())
                              << failed(DictationError::modelUnavailable(QStringLiteral("The file may be damaged — delete and download it again.")));
        QTest::newRow("decode") << std::make_exception_ptr(TranscriberError::decodeFailed())
                                << failed(DictationError::transcriptionFailed(QStringLiteral("Please try again.")));
        QTest::newRow("no usable text") << std::make_exception_ptr(TranscriberError::noUsableText())
                                        << failed(DictationError::transcriptionFailed(QStringLiteral(
                                               "The model gave no words, only punctuation or one word over and over. "
                                               "Please try again; if it keeps happening, the model file may be "
                                               "damaged — delete and download it again.")));
        QTest::newRow("too long") << std::make_exception_ptr(TranscriberError::tookTooLong())
                                  << failed(DictationError::transcriptionFailed(QStringLiteral(
                                         "It took far longer than the recording and was stopped. A smaller model in "
                                         "Settings → Speech Models is faster.")));
        QTest::newRow("cancelled") << std::make_exception_ptr(TranscriberError::cancelled()) << DictationState::idle();
        QTest::newRow("English-only, known code")
            << std::make_exception_ptr(TranscriberError::englishOnlyModel(QStringLiteral("de")))
            << failed(DictationError::languageUnsupported(QStringLiteral(
                   "The active model is English-only and can't transcribe German. Choose a multilingual model in Settings → Speech Models.")));
        QTest::newRow("English-only, unknown code")
            << std::make_exception_ptr(TranscriberError::englishOnlyModel(QStringLiteral("xx")))
            << failed(DictationError::languageUnsupported(QStringLiteral(
                   "The active model is English-only and can't transcribe xx. Choose a multilingual model in Settings → Speech Models.")));
        QTest::newRow("language outside the model")
            << std::make_exception_ptr(TranscriberError::languageOutsideModel(QStringLiteral("ja")))
            << failed(DictationError::languageUnsupported(QStringLiteral(
                   "The active model can't transcribe Japanese; choose a model that can in Settings → Speech Models.")));
        QTest::newRow("other") << std::make_exception_ptr(std::runtime_error("Out of memory."))
                               << failed(DictationError::transcriptionFailed(QStringLiteral("Out of memory.")));
    }
    void transcriptionFailures()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(DictationState, state);
        Rig rig;
        rig.recordAndStop();
        // last() is the only pending request here, since recordAndStop waited for exactly one.
        rig.transcriber.pending.last().setException(failure);
        rig.transcriber.pending.last().finish();
        QTRY_COMPARE(rig.c().state(), state);
        // Failures and cancellation never reach delivery.
        QVERIFY(rig.delivery.calls.empty());
    }

    // Text from a model reaches other programs' input: a newline runs a terminal's command
    // line, an escape sequence or a bidi override rewrites what the user sees.
    void transcriptsAreCleanedBeforeDelivery_data()
    {
        // The rows fix the cleaning rules. A run of whitespace controls (CR, LF, tab, vertical
        // tab, form feed, U+0085) becomes one space, taking in an adjacent space. Other C0 and C1
        // controls, DEL, ESC and the bidi embedding, override and isolate characters are deleted
        // without a space. Ordinary repeated spaces and non-ASCII letters stay, and the result is
        // trimmed.
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("delivered"); // empty: nothing is delivered
        QTest::newRow("plain") << QStringLiteral("Hello world.") << QStringLiteral("Hello world.");
        QTest::newRow("newline and screen clear")
            << QStringLiteral("ls\n\x1b[2J") << QStringLiteral("ls [2J");
        QTest::newRow("run of whitespace controls") << QStringLiteral("one\r\n\t two") << QStringLiteral("one two");
        QTest::newRow("vertical tab, form feed, next line")
            << (QStringLiteral("a\v\fb") + QChar(0x85) + QStringLiteral("c")) << QStringLiteral("a b c");
        QTest::newRow("ordinary spaces stay") << QStringLiteral("a  b") << QStringLiteral("a  b");
        QTest::newRow("bell, backspace, nul, delete")
            << (QStringLiteral("sa\a\bfe") + QChar(0) + QStringLiteral("ty\x7f")) << QStringLiteral("safety");
        QTest::newRow("C1 controls")
            << (QChar(0x9b) + QStringLiteral("31mred") + QChar(0x9d) + QChar(0x80)) << QStringLiteral("31mred");
        QTest::newRow("bidi overrides and isolates")
            << (QChar(0x202e) + QStringLiteral("abc") + QChar(0x202c) + QChar(0x2066) + QStringLiteral("d")
                + QChar(0x2069) + QChar(0x202a) + QChar(0x202b) + QChar(0x202d) + QChar(0x2067) + QChar(0x2068))
            << QStringLiteral("abcd");
        QTest::newRow("letters beyond ASCII stay")
            << QStringLiteral("Grüße — ça va? 日本語 \U0001F600") << QStringLiteral("Grüße — ça va? 日本語 \U0001F600");
        QTest::newRow("trimmed after cleaning") << QStringLiteral("\n\x1b  Hi \t") << QStringLiteral("Hi");
        QTest::newRow("only controls") << QStringLiteral("\n\r\x1b\t") << QString();
    }
    void transcriptsAreCleanedBeforeDelivery()
    {
        QFETCH(QString, transcript);
        QFETCH(QString, delivered);
        Rig rig;
        rig.recordAndStop();
        rig.transcriber.pending.succeed(0, transcript);
        // An empty expected value marks rows whose cleaned text is empty. These end as an
        // emptyTranscript error and nothing is delivered.
        if (delivered.isEmpty()) {
            QTRY_COMPARE(rig.c().state(), DictationState::failed(DictationError::emptyTranscript()));
            QVERIFY(rig.delivery.calls.empty());
            return;
        }
        QTRY_COMPARE(rig.delivery.calls.size(), size_t(1));
        QCOMPARE(rig.delivery.calls[0].text, delivered);
    }

    // An empty transcript fails without calling delivery, so no outcome is recorded.
    void emptyTranscriptIsAnErrorWithoutDelivery()
    {
        Rig rig;
        rig.recordAndStop();
        rig.transcriber.pending.succeed(0, QString());
        QTRY_COMPARE(rig.c().state(), DictationState::failed(DictationError::emptyTranscript()));
        QVERIFY(rig.delivery.calls.empty());
        QCOMPARE(rig.c().lastOutcome(), std::nullopt);
    }

    // A press with no installed model fails at once, before starting the recorder or preparing a
    // model. The previous dictation's session, target and outcome stay as they were.
    void noModel()
    {
        Rig rig;
        // A finished dictation leaves a session, target and outcome behind.
        rig.recordAndStop();
        rig.transcriber.pending.succeed(0, QStringLiteral("one"));
        QTRY_COMPARE(rig.delivery.pending.count(), 1);
        rig.delivery.pending.succeed(0, DeliveryOutcome::inserted());
        QTRY_COMPARE(rig.kind(), Kind::idle);
        const auto session = rig.c().session();
        const auto target = rig.c().target();

        rig.models.installed.clear();
        // The new pid proves the failed press doesn't capture a new target.
        rig.frontmost.pid = 7;
        rig.c().handlePress();
        QCOMPARE(rig.c().state(), DictationState::failed(DictationError::noModel()));
        QCOMPARE(rig.c().session(), session);
        QCOMPARE(rig.c().target(), target);
        QCOMPARE(rig.c().lastOutcome(), DeliveryOutcome::inserted());
        QCOMPARE(rig.recorder.startedWith.size(), size_t(1));
        QCOMPARE(rig.transcriber.prepared.size(), size_t(1));
        // errorDescription is the text shown to the user for noModel.
        QCOMPARE(rig.c().state().error()->errorDescription(),
                 QStringLiteral("No speech model is installed. Open Settings → Speech Models to download one."));
    }

    // Model availability is checked again after the release, before transcribing. A model deleted
    // during recording ends in noModel without any transcriber call.
    void modelDeletedWhileRecording()
    {
        Rig rig;
        rig.c().handlePress();
        rig.models.installed.clear();
        rig.recorder.fill(16000);
        rig.c().handleRelease();
        QCOMPARE(rig.kind(), Kind::transcribing);
        QTRY_COMPARE(rig.c().state(), DictationState::failed(DictationError::noModel()));
        QVERIFY(rig.transcriber.calls.empty());
    }

    void lateResultsAfterCancelAreIgnored_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("late text") << true;
        QTest::newRow("late failure") << false;
    }
    // Cancelling during transcription cancels the transcriber once and drops the job. The old
    // request stays pending in the fake so the test can complete it after a newer dictation began.
    void lateResultsAfterCancelAreIgnored()
    {
        QFETCH(bool, succeeds);
        Rig rig;
        rig.recordAndStop();
        rig.c().cancel();
        QCOMPARE(rig.kind(), Kind::idle);
        QCOMPARE(rig.transcriber.cancelCount, 1);
        QVERIFY(!rig.c().hasJob());

        // A new dictation starts at once; the old transcription's result must not touch it.
        rig.c().handlePress();
        QCOMPARE(rig.kind(), Kind::recording);
        if (succeeds)
            rig.transcriber.pending.succeed(0, QStringLiteral("stale"));
        else
            rig.transcriber.pending.fail(0, TranscriberError::decodeFailed());
        // The 10 ms wait gives the stale result time to be handled before the check.
        QTest::qWait(10);
        QCOMPARE(rig.kind(), Kind::recording);
        QVERIFY(rig.delivery.calls.empty());
    }

    void aStaleJobLeavesANewerDictationAlone()
    {
        // Released, then cancelled before the transcription job began; meanwhile the old
        // session's model is deleted and a new dictation with another model is recording.
        Rig rig;
        // Adds "small" next to the default "base", so the newer dictation has a model after "base"
        // is removed.
        rig.models.installed << QStringLiteral("small");
        rig.c().handlePress();
        rig.recorder.fill(16000);
        rig.c().handleRelease();
        QCOMPARE(rig.kind(), Kind::transcribing);
        rig.c().cancel();
        rig.models.installed.removeAll(QStringLiteral("base"));
        rig.settings.setActiveModelID(QStringLiteral("small"));
        rig.c().handlePress();
        QCOMPARE(rig.kind(), Kind::recording);

        // Flushing posted events runs the stale job. It must neither transcribe nor report its
        // missing "base" model against the newer recording.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(rig.kind(), Kind::recording);
        QVERIFY(rig.transcriber.calls.empty());

        // The current job still meets the check: its model goes too, and it says so.
        rig.models.installed.clear();
        rig.recorder.fill(16000);
        rig.c().handleRelease();
        // The current job meets the same model check and fails with noModel, still without calling
        // the transcriber.
        QTRY_COMPARE(rig.c().state(), DictationState::failed(DictationError::noModel()));
        QVERIFY(rig.transcriber.calls.empty());
    }

    void lateResultsAfterTheCoordinatorIsGoneGoNowhere_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("recorder start") << 0;
        QTest::newRow("transcription, text") << 1;
        QTest::newRow("transcription, failure") << 2;
        QTest::newRow("delivery") << 3;
    }
    // Each stage leaves one operation pending: 0 a recorder start, 1 and 2 a transcription that
    // ends in text or failure, 3 a delivery.
    void lateResultsAfterTheCoordinatorIsGoneGoNowhere()
    {
        // Parlo quits (SIGTERM) while a job runs: the job's result arrives after the
        // coordinator is gone, and nothing happens, in a Debug build as in any other.
        QFETCH(int, stage);
        Rig rig;
        // Only stage 0 holds the recorder start; the other stages need it to finish so recording
        // can begin.
        rig.recorder.startsImmediately = stage != 0;
        if (stage == 0) {
            rig.c().handlePress();
        } else {
            rig.recordAndStop();
            if (stage == 3) {
                rig.transcriber.pending.succeed(0, QStringLiteral("text"));
                QTRY_COMPARE(rig.delivery.pending.count(), 1);
            }
        }
        // Destroys the coordinator while the fake still holds the pending result.
        rig.coordinator.reset();
        switch (stage) {
        case 0: rig.recorder.starts.succeed(0); break;
        case 1: rig.transcriber.pending.succeed(0, QStringLiteral("late")); break;
        case 2: rig.transcriber.pending.fail(0, TranscriberError::decodeFailed()); break;
        case 3: rig.delivery.pending.succeed(0, DeliveryOutcome::inserted()); break;
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Stage 3's one delivery call was made before the reset; no stage may add a call
        // afterwards.
        QCOMPARE(rig.delivery.calls.size(), size_t(stage == 3 ? 1 : 0));
        // In stage 0 the start completes only after the coordinator is gone, so no pop may play.
        QVERIFY(rig.sounds.played.empty() || stage != 0);
    }

    // Cancelling while inserting returns to idle at once without cancelling the transcriber, and
    // the later delivery outcome is neither applied nor stored in lastOutcome.
    void cancelWhileInsertingIgnoresTheOutcome()
    {
        Rig rig;
        rig.recordAndStop();
        rig.transcriber.pending.succeed(0, QStringLiteral("text"));
        QTRY_COMPARE(rig.kind(), Kind::inserting);
        rig.c().cancel();
        QCOMPARE(rig.kind(), Kind::idle);
        QCOMPARE(rig.transcriber.cancelCount, 0);
        rig.delivery.pending.succeed(0, DeliveryOutcome::notDelivered(QStringLiteral("late")));
        QTest::qWait(10);
        QCOMPARE(rig.kind(), Kind::idle);
        QCOMPARE(rig.c().lastOutcome(), std::nullopt);
    }

    // Cancelling a recording stops the recorder once and throws its buffer away, so the audio is
    // never transcribed.
    void cancelWhileRecordingDiscardsTheAudio()
    {
        Rig rig;
        rig.c().handlePress();
        rig.recorder.fill(16000);
        rig.c().cancel();
        QCOMPARE(rig.kind(), Kind::idle);
        QCOMPARE(rig.recorder.stopCount, 1);
        QVERIFY(rig.recorder.buffer.empty());
        QTest::qWait(10);
        QVERIFY(rig.transcriber.calls.empty());
    }

    // A stop before the recorder has started has no audio, so it is too short and ends idle. When
    // the start later succeeds, the coordinator stops the recorder and takes its buffer once, and
    // the only sound is the tink from the stop.
    void lateRecorderStartClosesTheMicrophone()
    {
        Rig rig;
        rig.settings.setRecordingMode(RecordingMode::toggle);
        rig.settings.setSoundFeedback(true);
        rig.recorder.startsImmediately = false;
        rig.c().handlePress();
        rig.c().handlePress(); // stops before the recorder has started: too short → idle
        QCOMPARE(rig.kind(), Kind::idle);
        const int stopsBefore = rig.recorder.stopCount;
        const int takesBefore = rig.recorder.takeCount;
        rig.recorder.starts.succeed(0);
        QTRY_COMPARE(rig.recorder.stopCount, stopsBefore + 1);
        QCOMPARE(rig.recorder.takeCount, takesBefore + 1);
        QCOMPARE(rig.sounds.played, std::vector{SoundPlaying::Sound::tink}); // no late "Pop"
    }

    // A late success of a cancelled dictation's start must not stop the recorder, which now
    // belongs to the newer recording.
    void lateRecorderStartLeavesANewerRecordingAlone()
    {
        Rig rig;
        rig.recorder.startsImmediately = false;
        rig.c().handlePress();
        rig.c().cancel();
        rig.c().handlePress(); // a newer dictation owns the recorder
        const int stops = rig.recorder.stopCount;
        rig.recorder.starts.succeed(0);
        QTest::qWait(10);
        QCOMPARE(rig.recorder.stopCount, stops);
        QCOMPARE(rig.kind(), Kind::recording);
        // A late failure of the stale start shows nothing either.
        rig.c().cancel();
        rig.c().handlePress();
        // Start index 1 belongs to the second dictation, cancelled just before; its failure must
        // not put the third into an error state.
        rig.recorder.starts.fail(1, AudioRecorderError::noInputDevice());
        QTest::qWait(10);
        QCOMPARE(rig.kind(), Kind::recording);
    }

    // A recorder interruption during recording raises the generation by one, discards the buffer
    // and shows "Recording failed." followed by the interruption's reason.
    void interruptions()
    {
        Rig rig;
        rig.c().handlePress();
        rig.recorder.fill(16000);
        const qint64 g = rig.c().generation();
        rig.recorder.interrupt(QStringLiteral("Recording reached the 10-minute limit."));
        QCOMPARE(rig.c().generation(), g + 1);
        QVERIFY(rig.recorder.buffer.empty());
        QCOMPARE(rig.c().state().error()->errorDescription(),
                 QStringLiteral("Recording failed. Recording reached the 10-minute limit."));

        // The handler holds the coordinator weakly: a recorder that outlives it calls nothing.
        rig.coordinator.reset();
        // Passes only if interrupting after the reset reaches no coordinator code.
        rig.recorder.interrupt(QStringLiteral("The computer went to sleep."));
    }

    // An error state survives cancel, which only raises the generation. dismissError returns to
    // idle and does nothing when already idle, and a press replaces the error either with a new
    // error or with a recording.
    void errorStateStaysUntilDismissedOrReplaced()
    {
        Rig rig;
        rig.recordAndStop();
        rig.transcriber.pending.succeed(0, QString());
        QTRY_COMPARE(rig.kind(), Kind::error);
        const qint64 g = rig.c().generation();
        rig.c().cancel();
        QCOMPARE(rig.kind(), Kind::error);
        QCOMPARE(rig.c().generation(), g + 1);
        rig.c().dismissError();
        QCOMPARE(rig.kind(), Kind::idle);
        rig.c().dismissError();
        QCOMPARE(rig.kind(), Kind::idle);

        rig.models.installed.clear();
        rig.c().handlePress();
        QCOMPARE(rig.kind(), Kind::error);
        rig.models.installed = QStringList{QStringLiteral("base")};
        rig.c().handlePress(); // a press in the error state starts a new dictation
        QCOMPARE(rig.kind(), Kind::recording);
    }

    // Without a frontmost process id the target is empty, and delivery still runs with a nullopt
    // target.
    void noFrontmostApplicationMeansNoTarget()
    {
        Rig rig;
        rig.frontmost.pid = std::nullopt;
        rig.recordAndStop();
        rig.transcriber.pending.succeed(0, QStringLiteral("text"));
        QTRY_COMPARE(rig.delivery.calls.size(), size_t(1));
        QCOMPARE(rig.delivery.calls[0].target, std::nullopt);
    }
};

// Runs the tests under a QCoreApplication with no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDictationCoordinator)
#include "TestDictationCoordinator.moc"
