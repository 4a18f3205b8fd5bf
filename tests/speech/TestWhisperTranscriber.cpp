// WhisperTranscriber against the real whisper.cpp, with models generated at run time.
#include "SpeechTestSupport.h"
#include "speech/WhisperModelFile.h"
#include "speech/WhisperTranscriber.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

using namespace SpeechTest;

// What a transcription ended with: its text, or its error.
struct Outcome
{
    std::optional<QString> text;
    std::optional<TranscriberError> error;
    friend bool operator==(const Outcome &, const Outcome &) = default;
};
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(TestModelSpec)

QString describe(const Outcome &o)
{
    return o.text ? QStringLiteral("text \"%1\"").arg(*o.text)
                  : QStringLiteral("error %1 (%2)").arg(o.error->what(), o.error->languageCode());
}

namespace QTest {
// The caller (QCOMPARE) owns and frees the copy.
template <> char *toString(const Outcome &o) { return qstrdup(qPrintable(describe(o))); }
} // namespace QTest

namespace {

Outcome settle(QFuture<QString> future)
{
    QFutureWatcher<QString> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(future);
    if (!future.isFinished() && !finished.wait(120000))
        qFatal("transcription did not finish");
    try {
        return {future.result(), std::nullopt};
    } catch (const TranscriberError &e) {
        return {std::nullopt, e};
    }
}

// "auto", "fixed:CODE" or "allowed:CODE,CODE" (an empty list after the colon).
LanguageSelection selection(const QString &spec)
{
    if (spec.startsWith(QLatin1String("fixed:")))
        return LanguageSelection::fixed(spec.mid(6));
    if (spec.startsWith(QLatin1String("allowed:")))
        return LanguageSelection::allowed(spec.mid(8).split(QLatin1Char(','), Qt::SkipEmptyParts));
    return LanguageSelection::autoDetect();
}

// Where the tensors begin: after the header, the mel filters and the vocabulary.
qint64 tensorsOffset(const QByteArray &model)
{
    const char *p = model.constData();
    qint64 at = 4 + 11 * 4;
    at += 8 + qint64(qFromLittleEndian<qint32>(p + at)) * qFromLittleEndian<qint32>(p + at + 4) * 4;
    const qint32 words = qFromLittleEndian<qint32>(p + at);
    at += 4;
    for (qint32 i = 0; i < words; ++i)
        at += 4 + qFromLittleEndian<quint32>(p + at);
    return at;
}

QByteArray withInt(QByteArray bytes, qint64 offset, qint32 value)
{
    qToLittleEndian<qint32>(value, bytes.data() + offset);
    return bytes;
}

} // namespace

class TestWhisperTranscriber : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_phrase, m_phraseEnglish, m_echoSv, m_echoTie, m_random;
    const Samples m_voice = voice(3.0);
    std::unique_ptr<WhisperTranscriber> m_shared;

    static Outcome text(const QString &t) { return {t, std::nullopt}; }
    static Outcome error(const TranscriberError &e) { return {std::nullopt, e}; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QDir dir(m_dir.path());
        m_phrase = makeModel(dir, "phrase.bin", phraseModel("Hello world."));
        m_phraseEnglish = makeModel(dir, "phrase-en.bin", phraseModel("Hello world.", false));
        m_echoSv = makeModel(dir, "echo-sv.bin", echoModel({{"sv", 1.0f}}));
        m_echoTie = makeModel(dir, "echo-tie.bin", echoModel({{"fr", 1.0f}, {"de", 1.0f}, {"it", 0.95f}}));
        TestModelSpec random = TestModelSpec::tiny();
        random.textContext = 32; // random weights decode nonsense up to the limit: keep it short
        m_random = makeModel(dir, "random.bin", random);
        m_shared = std::make_unique<WhisperTranscriber>(kWorkers);
    }

    void cleanupTestCase() { m_shared.reset(); }

    // The English-only table, and the language chosen for multilingual models, made visible by
    // models that decode their prompt's language code.
    void languageResolution_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("silent"); // no samples at all
        QTest::addColumn<Outcome>("expected");
        const auto hello = text("Hello world.");

        QTest::newRow("English-only, auto") << m_phraseEnglish << QStringLiteral("auto") << false << hello;
        QTest::newRow("English-only, fixed en") << m_phraseEnglish << QStringLiteral("fixed:en") << false << hello;
        QTest::newRow("English-only, fixed de")
            << m_phraseEnglish << QStringLiteral("fixed:de") << false << error(TranscriberError::englishOnlyModel("de"));
        QTest::newRow("English-only, allowed de en") << m_phraseEnglish << QStringLiteral("allowed:de,en") << false << hello;
        QTest::newRow("English-only, allowed fr de")
            << m_phraseEnglish << QStringLiteral("allowed:fr,de") << false << error(TranscriberError::englishOnlyModel("fr"));
        QTest::newRow("English-only, allowed nothing")
            << m_phraseEnglish << QStringLiteral("allowed:") << false << error(TranscriberError::englishOnlyModel(""));

        QTest::newRow("auto lets whisper.cpp detect") << m_echoSv << QStringLiteral("auto") << false << text("sv");
        QTest::newRow("fixed code is used as is") << m_echoSv << QStringLiteral("fixed:fr") << false << text("fr");
        QTest::newRow("allowed nothing decodes with auto") << m_echoSv << QStringLiteral("allowed:") << false << text("sv");
        QTest::newRow("fixed code the library does not know")
            << m_echoSv << QStringLiteral("fixed:xx") << false << error(TranscriberError::decodeFailed());
        // No audio has nothing to say, whatever the language rule.
        QTest::newRow("no audio, auto") << m_echoSv << QStringLiteral("auto") << true << text("");
        QTest::newRow("no audio, allowed nothing") << m_echoSv << QStringLiteral("allowed:") << true << text("");
        QTest::newRow("no audio, allowed") << m_echoSv << QStringLiteral("allowed:de,fr") << true << text("");

        QTest::newRow("allowed, most probable wins") << m_echoTie << QStringLiteral("allowed:it,de") << false << text("de");
        QTest::newRow("allowed, tie keeps the first (fr)") << m_echoTie << QStringLiteral("allowed:fr,de") << false << text("fr");
        QTest::newRow("allowed, tie keeps the first (de)") << m_echoTie << QStringLiteral("allowed:de,fr") << false << text("de");
        QTest::newRow("allowed, unknown code loses to any probability")
            << m_echoTie << QStringLiteral("allowed:xx,it") << false << text("it");
        QTest::newRow("allowed, unknown code stays when all are zero")
            << m_echoTie << QStringLiteral("allowed:xx,sv") << false << error(TranscriberError::decodeFailed());
    }

    void languageResolution()
    {
        QFETCH(QString, model);
        QFETCH(QString, language);
        QFETCH(bool, silent);
        QFETCH(Outcome, expected);
        // One transcriber for all rows (grouped by model), so each model is loaded once.
        QCOMPARE(settle(m_shared->transcribe(silent ? Samples() : m_voice, model, selection(language))), expected);
    }

    // Whether a model is reloaded is seen through its file: damaging a loaded file changes
    // nothing until the transcriber has to read it again.
    void modelIsLoadedOncePerPath()
    {
        const QDir dir(m_dir.path());
        const QString a = dir.filePath("a.bin"), b = dir.filePath("b.bin");
        const QByteArray good = readFile(m_phrase);
        writeFile(a, good);
        writeFile(b, good);
        const auto hello = text("Hello world.");
        const auto loadFailed = error(TranscriberError::modelLoadFailed());
        const auto automatic = LanguageSelection::autoDetect();

        WhisperTranscriber transcriber(kWorkers);
        QCOMPARE(settle(transcriber.transcribe(m_voice, a, automatic)), hello);
        writeFile(a, "damaged");
        QCOMPARE(settle(transcriber.transcribe(m_voice, a, automatic)), hello); // still loaded
        QCOMPARE(settle(transcriber.transcribe(m_voice, b, automatic)), hello); // replaced by b
        QCOMPARE(settle(transcriber.transcribe(m_voice, a, automatic)), loadFailed);
        // After a failed load nothing is loaded: b is read again.
        writeFile(b, "damaged");
        QCOMPARE(settle(transcriber.transcribe(m_voice, b, automatic)), loadFailed);
        writeFile(b, good);
        QCOMPARE(settle(transcriber.transcribe(m_voice, b, automatic)), hello);
    }

    // prepare loads ahead of the transcription; a load failure is reported by the transcription.
    void prepareLoadsAhead()
    {
        const QString a = QDir(m_dir.path()).filePath("prepared.bin");
        writeFile(a, readFile(m_phrase));
        WhisperTranscriber transcriber(kWorkers);
        transcriber.prepare(a);
        QFuture<QString> blocker = transcriber.transcribe(m_voice, a, LanguageSelection::autoDetect());
        QCOMPARE(settle(blocker), text("Hello world.")); // ran after the load, on the same pool
        writeFile(a, "damaged");
        transcriber.prepare(a); // the same path: still loaded, nothing read
        QCOMPARE(settle(transcriber.transcribe(m_voice, a, LanguageSelection::autoDetect())), text("Hello world."));

        const QString b = QDir(m_dir.path()).filePath("prepared-damaged.bin");
        writeFile(b, "damaged");
        transcriber.prepare(b);
        QCOMPARE(settle(transcriber.transcribe(m_voice, b, LanguageSelection::autoDetect())),
                 error(TranscriberError::modelLoadFailed()));
        writeFile(b, readFile(m_phrase));
        transcriber.prepare(b);
        QCOMPARE(transcriber.loadedPath(), std::optional(b)); // waits for the load
        writeFile(b, "damaged again");
        QCOMPARE(settle(transcriber.transcribe(m_voice, b, LanguageSelection::autoDetect())), text("Hello world."));
    }

    // The warm-up after a prepared load leaves no trace in what the first dictation decodes
    // (random weights decode a long, fragile string; detection must still pick its language),
    // runs once per load, and never for a model that has already decoded.
    void warmUpNeverChangesTheText_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected"); // empty: whatever the transcriber without a warm-up hears
        QTest::addRow("random weights, English") << m_random << "fixed:en" << "";
        QTest::addRow("random weights, automatic") << m_random << "auto" << "";
        QTest::addRow("echo, automatic") << m_echoSv << "auto" << "sv";
        QTest::addRow("echo, allowed") << m_echoTie << "allowed:it,de" << "de";
        QTest::addRow("phrase, English-only model") << m_phraseEnglish << "fixed:en" << "Hello world.";
    }

    void warmUpNeverChangesTheText()
    {
        QFETCH(QString, model);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        auto firstDictation = [&](bool warmUp, QList<bool> &warmUps) {
            WhisperTranscriber transcriber(kWorkers);
            transcriber.setWarmUp(warmUp);
            transcriber.setPreparedHook([&warmUps](bool warmingUp) { warmUps.append(warmingUp); });
            transcriber.prepare(model);
            transcriber.loadedPath(); // the load and any warm-up are over
            const Outcome first = settle(transcriber.transcribe(m_voice, model, selection(language)));
            transcriber.prepare(model); // loaded and used: nothing to warm
            transcriber.loadedPath();
            return first;
        };
        QList<bool> warm, cold;
        const Outcome warmed = firstDictation(true, warm);
        const Outcome plain = firstDictation(false, cold);
        QVERIFY2(plain.text.has_value(), qPrintable(describe(plain)));
        if (!expected.isEmpty())
            QCOMPARE(plain, text(expected));
        QCOMPARE(warmed, plain);
        QCOMPARE(warm, QList<bool>({true, false}));
        QCOMPARE(cold, QList<bool>({false, false}));
    }

    // A release while the warm-up runs: the warm-up gives way and the dictation gets its text;
    // a model that fails to load is still reported by the transcription, not by prepare.
    void releaseDuringWarmUp()
    {
        WhisperTranscriber transcriber(kWorkers);
        QSemaphore warming, released;
        transcriber.setPreparedHook([&](bool warmingUp) {
            if (!warmingUp)
                return;
            warming.release();
            released.acquire();
        });
        transcriber.prepare(m_phrase);
        warming.acquire(); // the load is done, the warm-up about to start
        QFuture<QString> future = transcriber.transcribe(m_voice, m_phrase, LanguageSelection::autoDetect());
        released.release();
        QCOMPARE(settle(future), text("Hello world."));
        QCOMPARE(settle(transcriber.transcribe(m_voice, m_phrase, LanguageSelection::fixed("en"))),
                 text("Hello world."));

        const QString damaged = QDir(m_dir.path()).filePath("warm-damaged.bin");
        writeFile(damaged, "damaged");
        transcriber.prepare(damaged);
        QCOMPARE(settle(transcriber.transcribe(m_voice, damaged, LanguageSelection::autoDetect())),
                 error(TranscriberError::modelLoadFailed()));
    }

    void unloadWhileIdleReleasesTheModel()
    {
        const QString a = QDir(m_dir.path()).filePath("unload.bin");
        writeFile(a, readFile(m_phrase));
        WhisperTranscriber transcriber(kWorkers);
        QCOMPARE(settle(transcriber.transcribe(m_voice, a, LanguageSelection::autoDetect())), text("Hello world."));
        transcriber.unload();
        writeFile(a, "damaged");
        QCOMPARE(settle(transcriber.transcribe(m_voice, a, LanguageSelection::autoDetect())),
                 error(TranscriberError::modelLoadFailed()));
    }

    void transcriptionsRunOneAfterAnother()
    {
        WhisperTranscriber transcriber(kWorkers);
        QFuture<QString> first = transcriber.transcribe(m_voice, m_echoSv, LanguageSelection::fixed("fr"));
        QFuture<QString> second = transcriber.transcribe(m_voice, m_echoSv, LanguageSelection::fixed("de"));
        QCOMPARE(settle(first), text("fr"));
        QCOMPARE(settle(second), text("de"));
    }

    void damagedModelFailsToLoad_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<bool>("directory");
        const QByteArray good = readFile(m_phrase);
        const qint64 tensors = tensorsOffset(good);

        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("a directory") << QByteArray() << true;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("foreign") << QByteArray("RIFF\x24\0\0\0WAVEfmt this is no model") << false;
        QTest::newRow("magic only") << good.left(4) << false;
        QTest::newRow("cut in the header") << good.left(30) << false;
        QTest::newRow("cut in the mel filters") << good.left(1000) << false;
        QTest::newRow("cut in the vocabulary") << good.left(tensors - 5000) << false;
        // whisper.cpp itself accepts this as an "empty model" with no weights.
        QTest::newRow("cut after the vocabulary") << good.left(tensors) << false;
        QTest::newRow("cut in a tensor header") << good.left(tensors + 6) << false;
        QTest::newRow("cut in tensor data") << good.left(tensors + 400) << false;
        QTest::newRow("one byte short") << good.left(good.size() - 1) << false;
        QTest::newRow("bytes after the last tensor") << good + QByteArray(16, 'x') << false;
        QTest::newRow("no attention heads") << withInt(good, 4 + 3 * 4, 0) << false;
        QTest::newRow("absurd vocabulary") << withInt(good, 4, 1 << 30) << false;
        QTest::newRow("unknown tensor type") << withInt(good, tensors + 8, 999) << false;
        QTest::newRow("too many dimensions") << withInt(good, tensors, 9) << false;
    }

    // A damaged file fails with modelLoadFailed, never a crash, and the next good file loads.
    void damagedModelFailsToLoad()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, directory);
        QString path = QDir(m_dir.path()).filePath("damaged.bin");
        QFile::remove(path);
        if (directory)
            path = m_dir.path();
        else if (!content.isNull())
            writeFile(path, content);

        WhisperTranscriber transcriber(kWorkers);
        QCOMPARE(settle(transcriber.transcribe(m_voice, path, LanguageSelection::autoDetect())),
                 error(TranscriberError::modelLoadFailed()));
        QCOMPARE(settle(transcriber.transcribe(m_voice, m_phrase, LanguageSelection::autoDetect())),
                 text("Hello world."));
    }

    // A file cut short anywhere is refused by the check that guards whisper.cpp.
    void everyTruncationIsRefused()
    {
        const QString path = makeModel(QDir(m_dir.path()), "truncated.bin", TestModelSpec::smallest());
        QVERIFY(WhisperModelFile::isWellFormed(path));
        const QByteArray whole = readFile(path);
        const qint64 tensors = tensorsOffset(whole);

        // Every byte through the header and into the mel filters, then a step that lands on every
        // position of a 4-byte field in turn.
        QList<qint64> cuts;
        for (qint64 at = 0; at < 512; ++at)
            cuts << at;
        for (qint64 at = 512; at < whole.size(); at += 1021)
            cuts << at;
        for (qint64 at : {tensors - 2, tensors - 1, tensors, tensors + 1, tensors + 12, qint64(whole.size()) - 1})
            cuts << at;
        std::sort(cuts.begin(), cuts.end(), std::greater<>());

        QFile file(path);
        for (qint64 at : cuts) {
            QVERIFY(file.resize(at));
            if (WhisperModelFile::isWellFormed(path))
                QFAIL(qPrintable(QStringLiteral("a file cut at byte %1 of %2 passed").arg(at).arg(whole.size())));
        }
    }

    // cancel is polled until the decode notices it: a cancel that arrives before the job has
    // taken the lock is forgotten, so one landing after that is needed.
    void cancelDuringDecoding()
    {
        WhisperTranscriber transcriber(kWorkers);
        const Samples minute = voice(60.0);
        QFuture<QString> future = transcriber.transcribe(minute, m_random, LanguageSelection::fixed("en"));
        while (!future.isFinished()) {
            transcriber.cancel();
            QThread::msleep(2);
        }
        QCOMPARE(settle(future), error(TranscriberError::cancelled()));

        // The model stays loaded (its file is moved away meanwhile) and the next transcription
        // runs to its end.
        const QString path = QDir(m_dir.path()).filePath("random-copy.bin");
        QVERIFY(QFile::rename(m_random, path));
        const Outcome next = settle(transcriber.transcribe(voice(0.5), m_random, LanguageSelection::fixed("en")));
        QVERIFY(QFile::rename(path, m_random));
        QVERIFY2(next.text.has_value(), qPrintable(describe(next)));
    }

    // What a broken or lost model gives is not typed: text without a word, a token repeated until
    // the budget ends, and whatever a model whose weights are NaN decodes.
    void meaninglessTranscriptsAreFailures_data()
    {
        QTest::addColumn<TestModelSpec>("spec");
        QTest::addColumn<double>("seconds");
        QTest::newRow("only punctuation") << phraseModel("...!?") << 3.0;
        QTest::newRow("punctuation in two windows") << phraseModel("…") << 31.0;
        // A second of audio has a budget of 28 tokens; the phrase is longer.
        std::string over;
        for (int i = 0; i < 40; ++i)
            over += " la";
        TestModelSpec looping = phraseModel(over);
        looping.state = 256;      // room for the phrase's tokens
        looping.textContext = 128; // and for decoding past the budget
        QTest::newRow("one word until the budget ends") << looping << 1.0;
        TestModelSpec nan = TestModelSpec::tiny();
        nan.nanWeights = true;
        QTest::newRow("NaN weights") << nan << 3.0;
        QTest::newRow("NaN weights, a minute") << nan << 60.0;
    }
    void meaninglessTranscriptsAreFailures()
    {
        QFETCH(TestModelSpec, spec);
        QFETCH(double, seconds);
        const QString model = makeModel(QDir(m_dir.path()), "meaningless.bin", spec);
        WhisperTranscriber transcriber(kWorkers);
        const Outcome outcome = settle(transcriber.transcribe(voice(seconds), model, LanguageSelection::fixed("en")));
        QCOMPARE(outcome, error(TranscriberError::noUsableText()));
        // A word among the punctuation is text.
        const QString words = makeModel(QDir(m_dir.path()), "words.bin", phraseModel("... la!"));
        QCOMPARE(settle(transcriber.transcribe(voice(3.0), words, LanguageSelection::fixed("en"))), text("... la!"));
    }

    // Every transcription ends within a time that grows with its audio, whatever the model does;
    // here the bound is made small enough for any machine to exceed it.
    void transcriptionEndsWithinItsTimeBound()
    {
        WhisperTranscriber transcriber(kWorkers);
        transcriber.setTimeBound(std::chrono::milliseconds(0), 0.0);
        QCOMPARE(settle(transcriber.transcribe(voice(10.0), m_random, LanguageSelection::fixed("en"))),
                 error(TranscriberError::tookTooLong()));
        // The bound is for each transcription on its own.
        transcriber.setTimeBound(std::chrono::minutes(10), 10.0);
        const Outcome next = settle(transcriber.transcribe(voice(1.0), m_phrase, LanguageSelection::fixed("en")));
        QCOMPARE(next, text("Hello world."));
    }

    // Input of any length under a second is heard like a longer one (whisper.cpp alone fails
    // on a few dozen samples and skips the rest), with every language rule.
    void shortInputIsDecoded_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<QString>("language");
        for (int n : {1, 40, 50, 4801, 15999})
            for (const char *language : {"auto", "allowed:en,de"})
                QTest::addRow("%d samples, %s", n, language) << n << QString::fromLatin1(language);
    }

    void shortInputIsDecoded()
    {
        QFETCH(int, samples);
        QFETCH(QString, language);
        Samples input = m_voice;
        input.resize(static_cast<size_t>(samples));
        QCOMPARE(settle(m_shared->transcribe(input, m_phrase, selection(language))), text("Hello world."));
    }

    void cancelBeforeTranscriptionIsForgotten()
    {
        WhisperTranscriber transcriber(kWorkers);
        transcriber.cancel();
        QCOMPARE(settle(transcriber.transcribe(m_voice, m_phrase, LanguageSelection::autoDetect())),
                 text("Hello world."));
    }

    void segmentsJoinedAndTrimmed_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        // One segment per 30-second window, each starting with a space.
        QTest::newRow("two windows") << QStringLiteral("Hello world.") << 31.0 << QStringLiteral("Hello world. Hello world.");
        QTest::newRow("only spaces") << QStringLiteral("  ") << 3.0 << QStringLiteral("");
        QTest::newRow("newline and UTF-8") << QStringLiteral("Grüße, ✓ done\n") << 3.0 << QStringLiteral("Grüße, ✓ done");
    }

    void segmentsJoinedAndTrimmed()
    {
        QFETCH(QString, phrase);
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        const QString model = makeModel(QDir(m_dir.path()), "segments.bin", phraseModel(phrase.toStdString()));
        WhisperTranscriber transcriber(kWorkers);
        QCOMPARE(settle(transcriber.transcribe(voice(seconds), model, LanguageSelection::fixed("en"))), text(expected));
    }

    // The generator's variants are models whisper.cpp loads and decodes as scripted.
    void generatedModelVariantsDecode_data()
    {
        QTest::addColumn<TestModelSpec>("spec");
        TestModelSpec f32 = phraseModel("Hello world.");
        f32.weights = WeightType::f32;
        TestModelSpec mels = phraseModel("Hello world.");
        mels.mels = 128;
        TestModelSpec deeper = phraseModel("Hello world.");
        deeper.audioLayers = deeper.textLayers = 2;
        deeper.heads = 4;
        TestModelSpec englishF32 = phraseModel("Hello world.", false);
        englishF32.weights = WeightType::f32;
        QTest::newRow("f32") << f32;
        QTest::newRow("128 mel bands") << mels;
        QTest::newRow("two layers, four heads") << deeper;
        QTest::newRow("English-only, f32") << englishF32;
    }

    void generatedModelVariantsDecode()
    {
        QFETCH(TestModelSpec, spec);
        const QString model = makeModel(QDir(m_dir.path()), "variant.bin", spec);
        WhisperTranscriber transcriber(kWorkers);
        QCOMPARE(settle(transcriber.transcribe(m_voice, model, LanguageSelection::autoDetect())),
                 text("Hello world."));
    }
};

QTEST_GUILESS_MAIN(TestWhisperTranscriber)
#include "TestWhisperTranscriber.moc"
