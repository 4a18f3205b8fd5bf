// The model files people download: every weight type the catalogue and whisper.cpp's quantiser
// produce, the shapes of the five catalogue models (narrowed), and headers that name what
// whisper.cpp cannot load, which must fail to load instead of ending the process.
#include "SpeechTestSupport.h"
#include "speech/WhisperModelFile.h"
#include "speech/WhisperTranscriber.h"

#include <QTemporaryDir>
#include <QtEndian>

using namespace SpeechTest;

Q_DECLARE_METATYPE(TestModelSpec)

namespace {

// The text of a finished transcription, or the name of its error.
QString outcome(QFuture<QString> future)
{
    try {
        return future.result();
    } catch (const TranscriberError &e) {
        return QStringLiteral("error: ") + QString::fromUtf8(e.what());
    }
}

const QString kModelLoadFailed = QStringLiteral("error: ") + QString::fromUtf8(TranscriberError::modelLoadFailed().what());

constexpr qint64 kFtypeOffset = 4 + 10 * 4;
constexpr qint64 kVocabOffset = 4;
constexpr qint64 kMelsOffset = 4 + 9 * 4;

// Offset of the first tensor record whose name is `name`, or -1.
qint64 tensorRecord(const QByteArray &model, const QByteArray &name)
{
    const qint64 at = model.indexOf(name);
    if (at < 0)
        return -1;
    // Layout before the name: n_dims, name length, type, then n_dims dimensions.
    for (qint32 n = 1; n <= 4; ++n) {
        const qint64 start = at - 4 * (3 + n);
        if (start >= 0 && qFromLittleEndian<qint32>(model.constData() + start) == n
            && qFromLittleEndian<qint32>(model.constData() + start + 4) == name.size())
            return start;
    }
    return -1;
}

} // namespace

class TestModelFormats : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    WhisperTranscriber m_transcriber{kWorkers};
    const Samples m_voice = voice(2.0);
    QString m_good; // the phrase model the damaged headers start from

    // A fixed language: detection would run the encoder once more and see nothing new of the format.
    QString decode(const QString &path, const LanguageSelection &language = LanguageSelection::fixed("en"))
    {
        return outcome(m_transcriber.transcribe(m_voice, path, language));
    }

    void checkLoadsAndDecodes(const TestModelSpec &spec)
    {
        const QString path = makeModel(QDir(m_dir.path()), QStringLiteral("model.bin"), spec);
        QVERIFY(WhisperModelFile::isWellFormed(path));
        QCOMPARE(decode(path), QString::fromStdString(spec.phrase));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_good = makeModel(QDir(m_dir.path()), QStringLiteral("good.bin"), phraseModel("Hello world."));
    }

    void weightTypes_data()
    {
        QTest::addColumn<TestModelSpec>("spec");
        // f32 and f16 are the transcriber tests' own models.
        for (const char *name : {"q4_0", "q4_1", "q5_0", "q5_1", "q8_0"}) {
            TestModelSpec spec = phraseModel("Hello world.");
            QVERIFY(weightTypeFromName(name, spec.weights));
            QTest::addRow("%s", name) << spec;
        }
    }

    void weightTypes()
    {
        QFETCH(TestModelSpec, spec);
        checkLoadsAndDecodes(spec);
    }

    // Layer and head counts, mel bands, vocabulary and weight type of each catalogue model, on a
    // narrow state; each family in its English-only and its multilingual vocabulary.
    void catalogShapes_data()
    {
        QTest::addColumn<TestModelSpec>("spec");
        for (const std::string &id : TestModelSpec::catalogIds()) {
            TestModelSpec spec;
            QVERIFY(TestModelSpec::catalogue(id, true, spec));
            spec.phrase = "Hello world.";
            QTest::addRow("%s", id.c_str()) << spec;
            // small and base have their English-only twins in the catalogue; large-v3 has none.
            if (spec.hundredLanguages) {
                spec.multilingual = false;
                QTest::addRow("%s, English-only vocabulary", id.c_str()) << spec;
            }
        }
    }

    void catalogShapes()
    {
        QFETCH(TestModelSpec, spec);
        checkLoadsAndDecodes(spec);
    }

    // The catalogue's recommended model speaks 100 languages: its vocabulary reaches Cantonese.
    void largeV3VocabularyDetectsItsHundredthLanguage()
    {
        TestModelSpec spec;
        QVERIFY(TestModelSpec::catalogue("large-v3-turbo-q5_0", true, spec));
        spec.weights = WeightType::f16; // the detection weights are finer than q5_0 keeps
        spec.state = 160;
        spec.audioLayers = 1; // the depth is the shapes' test; here the vocabulary is
        spec.echoLanguage = true;
        spec.languageWeights = {{"yue", 1.0f}};
        const QString path = makeModel(QDir(m_dir.path()), QStringLiteral("echo-yue.bin"), spec);
        QCOMPARE(decode(path, LanguageSelection::autoDetect()), QStringLiteral("yue"));
    }

    void refusedHeadersAndTypes_data()
    {
        QTest::addColumn<qint64>("offset"); // -1: the first tensor's type field
        QTest::addColumn<qint32>("value");
        // ggml aborts the process on the weight types it cannot map; 5 is f16 with one bit flipped.
        for (qint32 ftype : {4, 5, 6, 15, 24, 31, 1004, 2005, 3001, -1, -1000})
            QTest::addRow("weight type %d", ftype) << kFtypeOffset << ftype;
        QTest::newRow("vocabulary of 51 867") << kVocabOffset << 51867;
        QTest::newRow("mel bands 0") << kMelsOffset << 0;
        // BF16 has f16's width: whisper.cpp would read it as f16.
        QTest::newRow("a tensor relabelled BF16") << qint64(-1) << qint32(30);
        QTest::newRow("a tensor relabelled F32") << qint64(-1) << qint32(0);
        QTest::newRow("a tensor of an unknown type") << qint64(-1) << qint32(4);
    }

    // Such a file, even of a catalogue size, fails to load; the next good one loads.
    void refusedHeadersAndTypes()
    {
        QFETCH(qint64, offset);
        QFETCH(qint32, value);
        QByteArray bytes = readFile(m_good);
        if (offset < 0) {
            const qint64 record = tensorRecord(bytes, "decoder.token_embedding.weight");
            QVERIFY(record > 0);
            offset = record + 8;
        }
        qToLittleEndian<qint32>(value, bytes.data() + offset);
        const QString bad = QDir(m_dir.path()).filePath(QStringLiteral("bad.bin"));
        writeFile(bad, bytes);
        QVERIFY(!WhisperModelFile::isWellFormed(bad));
        QCOMPARE(decode(bad), kModelLoadFailed);
        QCOMPARE(decode(m_good), QStringLiteral("Hello world."));
    }
};

QTEST_GUILESS_MAIN(TestModelFormats)
#include "TestModelFormats.moc"
