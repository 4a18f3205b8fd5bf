// The Parakeet engine end to end with real compute on generated models: the phrase a model
// decodes, the language rules, the bounds that end a transcription, a damaged model, and the
// transcriber that picks the engine by the model file.
#include "SpeechTestSupport.h"
#include "models/ModelStore.h"
#include "speech/ParakeetModelFile.h"
#include "speech/SpeechTranscriber.h"

#include <QTemporaryDir>

using namespace SpeechTest;

namespace {

QString makeParakeet(const QDir &dir, const QString &name, const ParakeetModelSpec &spec)
{
    const QString path = dir.filePath(name);
    const std::string error = writeParakeetTestModel(path.toStdString(), spec);
    if (!error.empty())
        qFatal("cannot write Parakeet test model %s: %s", qPrintable(path), error.c_str());
    return path;
}

ParakeetModelSpec phrase(const std::string &text, int vocabulary = 64)
{
    ParakeetModelSpec spec = ParakeetModelSpec::tiny();
    spec.phrase = text;
    spec.vocabulary = vocabulary;
    return spec;
}

} // namespace

class TestParakeetTranscriber : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_english;  // a v2-like vocabulary: English only
    QString m_european; // a v3-like vocabulary: 25 languages

private Q_SLOTS:
    void initTestCase()
    {
        if (!ParakeetTranscriber::available())
            QSKIP("this build's whisper.cpp has no Parakeet engine");
        m_english = makeParakeet(QDir(m_dir.path()), QStringLiteral("english.bin"), phrase("Hello from Parakeet.", 1024));
        m_european = makeParakeet(QDir(m_dir.path()), QStringLiteral("european.bin"), phrase("Grüß Gott, world.", 8192));
    }

    void decodesThePhrase_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("a word") << 0.2;       // padded to a second
        QTest::newRow("a sentence") << 3.0;
        QTest::newRow("a paragraph") << 40.0; // beyond the frames the engine sized itself for
    }

    void decodesThePhrase()
    {
        QFETCH(double, seconds);
        ParakeetTranscriber transcriber(kWorkers);
        QCOMPARE(settled(transcriber.transcribe(voice(seconds), m_european, LanguageSelection::autoDetect())),
                 QStringLiteral("Grüß Gott, world."));
        QCOMPARE(transcriber.loadedPath(), std::optional<QString>(m_european));
        // Nothing recorded: nothing to say.
        QCOMPARE(settled(transcriber.transcribe({}, m_european, LanguageSelection::autoDetect())), QString());
    }

    void languageRules_data()
    {
        QTest::addColumn<bool>("european");
        QTest::addColumn<LanguageSelection>("language");
        QTest::addColumn<QString>("refused"); // the code in the error; none: transcribed
        QTest::newRow("v3, automatic") << true << LanguageSelection::autoDetect() << QString();
        QTest::newRow("v3, German") << true << LanguageSelection::fixed("de") << QString();
        QTest::newRow("v3, Ukrainian") << true << LanguageSelection::fixed("uk") << QString();
        QTest::newRow("v3, Japanese") << true << LanguageSelection::fixed("ja") << QStringLiteral("ja");
        QTest::newRow("v3, Japanese or Polish") << true << LanguageSelection::allowed({"ja", "pl"}) << QString();
        QTest::newRow("v3, Japanese or Korean") << true << LanguageSelection::allowed({"ja", "ko"}) << QStringLiteral("ja");
        QTest::newRow("v3, any allowed") << true << LanguageSelection::allowed({}) << QString();
        QTest::newRow("v2, English") << false << LanguageSelection::fixed("en") << QString();
        QTest::newRow("v2, German") << false << LanguageSelection::fixed("de") << QStringLiteral("de");
        QTest::newRow("v2, German or English") << false << LanguageSelection::allowed({"de", "en"}) << QString();
    }

    void languageRules()
    {
        QFETCH(bool, european);
        QFETCH(LanguageSelection, language);
        QFETCH(QString, refused);
        ParakeetTranscriber transcriber(kWorkers);
        try {
            QVERIFY(!settled(transcriber.transcribe(voice(1.0), european ? m_european : m_english, language)).isEmpty());
            QVERIFY2(refused.isEmpty(), "a language outside the model was accepted");
        } catch (const TranscriberError &e) {
            QCOMPARE(e, TranscriberError::languageOutsideModel(refused));
        }
    }

    // A transcription ends: at its time bound, on a cancel, and with a damaged model.
    void ends()
    {
        ParakeetTranscriber transcriber(kWorkers);
        transcriber.setTimeBound(std::chrono::milliseconds(0), 0.0);
        try {
            settled(transcriber.transcribe(voice(2.0), m_english, LanguageSelection::autoDetect()));
            QFAIL("a transcription past its time bound went on");
        } catch (const TranscriberError &e) {
            QCOMPARE(e.kind(), TranscriberError::Kind::tookTooLong);
        }

        ParakeetModelSpec broken = ParakeetModelSpec::tiny();
        broken.nanWeights = true;
        const QString nan = makeParakeet(QDir(m_dir.path()), QStringLiteral("nan.bin"), broken);
        ParakeetTranscriber plain(kWorkers);
        try {
            settled(plain.transcribe(voice(2.0), nan, LanguageSelection::autoDetect()));
            QFAIL("a model of NaN weights gave text");
        } catch (const TranscriberError &e) {
            QCOMPARE(e.kind(), TranscriberError::Kind::noUsableText);
        }
        // What a download without a published digest must pass.
        QVERIFY(!ParakeetTranscriber::decodesCleanly(nan));
        QVERIFY(ParakeetTranscriber::decodesCleanly(m_english));
    }

    void cancelAndUnload()
    {
        ParakeetTranscriber transcriber(kWorkers);
        std::atomic<bool> warmingUp{false};
        transcriber.setPreparedHook([&warmingUp](bool warming) { warmingUp = warming; });
        transcriber.prepare(m_english);
        QCOMPARE(transcriber.loadedPath(), std::optional<QString>(m_english));
        QVERIFY(warmingUp); // nothing was waiting: the fresh model ran once
        // A cancel before a transcription belongs to an earlier dictation.
        transcriber.cancel();
        QCOMPARE(settled(transcriber.transcribe(voice(1.0), m_english, LanguageSelection::autoDetect())),
                 QStringLiteral("Hello from Parakeet."));
        transcriber.unload();
        QCOMPARE(transcriber.loadedPath(), std::nullopt);
    }

    // One transcriber for both engines, as the application has: each file goes to its own.
    void picksTheEngine()
    {
        const QString whisper = makeModel(QDir(m_dir.path()), QStringLiteral("whisper.bin"), phraseModel(" Whisper here."));
        SpeechTranscriber transcriber(kWorkers);
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(settled(transcriber.transcribe(voice(1.0), whisper, LanguageSelection::fixed("en"))),
                     QStringLiteral("Whisper here."));
            QCOMPARE(settled(transcriber.transcribe(voice(1.0), m_english, LanguageSelection::fixed("en"))),
                     QStringLiteral("Hello from Parakeet."));
            // The other engine gave its model back.
            QCOMPARE(transcriber.whisper().loadedPath(), std::nullopt);
        }
        QVERIFY(SpeechTranscriber::isParakeetModel(m_english));
        QVERIFY(!SpeechTranscriber::isParakeetModel(whisper));
        // A Parakeet file passes the store's cheap test too.
        QVERIFY(ModelStore::isValidModelFile(m_english, QFileInfo(m_english).size()));
    }
};

QTEST_GUILESS_MAIN(TestParakeetTranscriber)
#include "TestParakeetTranscriber.moc"
