// Damaged files against the model check and the sound-file reader: a few thousand seeded
// mutations of a model's and a WAV file's headers. Nothing may crash (this process would die),
// a model the check accepts must load and decode in whisper.cpp, and a WAV file whose header
// contradicts itself must be refused.
#include "SpeechTestSupport.h"
#include "audio/AudioFileReader.h"
#include "speech/ParakeetModelFile.h"
#include "speech/SpeechTranscriber.h"
#include "speech/WhisperModelFile.h"
#include "speech/WhisperTranscriber.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <climits>

using namespace SpeechTest;

namespace {

// xorshift64*: the same mutations on every run and machine.
class Mutator
{
public:
    explicit Mutator(quint64 seed) : m_state(seed) {}

    quint64 next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1Dull;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<quint64>(n)); }

    // A new value for a 32-bit field: a flipped bit, a neighbour, a boundary or anything.
    qint32 mutate(qint32 v)
    {
        switch (below(5)) {
        case 0: return static_cast<qint32>(static_cast<quint32>(v) ^ (1u << below(32)));
        case 1: return static_cast<qint32>(static_cast<quint32>(v) + (below(2) ? 1u : ~0u)); // wraps, no overflow
        case 2: {
            static const qint32 edges[] = {0, 1, 2, 3, 4, 5, -1, INT_MAX, INT_MIN, 0x10000, 1000, 2001, 30};
            return edges[below(static_cast<int>(std::size(edges)))];
        }
        case 3: return static_cast<qint32>(static_cast<quint32>(v) << 1);
        default: return static_cast<qint32>(next());
        }
    }

private:
    quint64 m_state;
};

qint32 fieldAt(const QByteArray &bytes, qint64 at) { return qFromLittleEndian<qint32>(bytes.constData() + at); }

// The offsets of the model file's 32-bit structural fields: hyper-parameters, filter and
// vocabulary counts, every token length and every tensor record's header.
QList<qint64> modelFields(const QByteArray &model)
{
    QList<qint64> fields;
    for (qint64 at = 0; at < 4 + 11 * 4 + 8; at += 4)
        fields << at;
    qint64 at = 4 + 11 * 4;
    at += 8 + qint64(fieldAt(model, at)) * fieldAt(model, at + 4) * 4;
    const qint32 words = fieldAt(model, at);
    fields << at;
    at += 4;
    for (qint32 i = 0; i < words; ++i) {
        if (i % 97 == 0 || i == 220) // a sample of the token lengths, and the single space
            fields << at;
        at += 4 + qFromLittleEndian<quint32>(model.constData() + at);
    }
    // Tensor records: n_dims, name length, type, dimensions, name, then the data, whose size
    // follows from a whisper.cpp model's rules (f32 vectors and f16 matrices in these models).
    while (at < model.size()) {
        const qint32 dims = fieldAt(model, at), nameLength = fieldAt(model, at + 4), type = fieldAt(model, at + 8);
        qint64 elements = 1;
        for (qint32 d = 0; d < dims; ++d) {
            fields << at + 12 + 4 * d;
            elements *= fieldAt(model, at + 12 + 4 * d);
        }
        fields << at << at + 4 << at + 8;
        at += 12 + 4 * dims + nameLength + elements * (type == 0 ? 4 : 2);
    }
    return fields;
}

// A quarter second of a tone in the canonical 44-byte layout.
QByteArray wav(int tag, int channels, int rate, int bits)
{
    const int bytes = bits / 8, frames = rate / 4;
    QByteArray data;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double x = 0.4 * std::sin(2 * M_PI * 440 * f / rate);
            char raw[4];
            if (tag == 3)
                qToLittleEndian<float>(static_cast<float>(x), raw);
            else
                qToLittleEndian<qint16>(static_cast<qint16>(x * 32767), raw);
            data.append(raw, bytes);
        }
    const QByteArray format = le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bytes)
                              + le16(channels * bytes) + le16(bits);
    const QByteArray body = "WAVEfmt " + le32(16) + format + "data" + le32(data.size()) + data;
    return "RIFF" + le32(body.size()) + body;
}

// The offsets of a Parakeet file's 32-bit structural fields: hyper-parameters, filter, window
// and vocabulary counts, the durations, a sample of token lengths and every tensor record's
// header (the generator's files are f32 apart from one i32 counter).
QList<qint64> parakeetFields(const QByteArray &model)
{
    QList<qint64> fields;
    for (qint64 at = 4; at < 4 + 15 * 4 + 8; at += 4)
        fields << at;
    const qint32 durations = fieldAt(model, 4 + 13 * 4);
    qint64 at = 4 + 15 * 4;
    at += 8 + qint64(fieldAt(model, at)) * fieldAt(model, at + 4) * 4;
    fields << at;
    at += 4 + qint64(fieldAt(model, at)) * 4;
    for (qint32 i = 0; i < durations; ++i, at += 4)
        fields << at;
    const qint32 words = fieldAt(model, at);
    fields << at;
    at += 4;
    for (qint32 i = 0; i < words; ++i) {
        if (i % 7 == 0)
            fields << at;
        at += 4 + qFromLittleEndian<quint32>(model.constData() + at);
    }
    while (at < model.size()) {
        const qint32 dims = fieldAt(model, at), nameLength = fieldAt(model, at + 4);
        qint64 elements = 1;
        for (qint32 d = 0; d < dims; ++d) {
            fields << at + 12 + 4 * d;
            elements *= fieldAt(model, at + 12 + 4 * d);
        }
        fields << at << at + 4 << at + 8;
        at += 12 + 4 * dims + nameLength + elements * 4;
    }
    return fields;
}

// Offsets in the canonical layout.
constexpr int kTag = 20, kChannels = 22, kRate = 24, kAlign = 32, kBits = 34;

} // namespace

class TestMutatedFiles : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void modelHeaders()
    {
        TestModelSpec spec = TestModelSpec::smallest();
        spec.multilingual = true;
        spec.heads = 2;
        spec.phrase = "Hi.";
        const QString original = makeModel(QDir(m_dir.path()), QStringLiteral("original.bin"), spec);
        QByteArray model = readFile(original);
        QVERIFY(WhisperModelFile::isWellFormed(reinterpret_cast<const uchar *>(model.constData()), model.size()));
        const QList<qint64> fields = modelFields(model);
        QVERIFY(fields.size() > 100);

        WhisperTranscriber transcriber(kWorkers);
        const QString accepted = QDir(m_dir.path()).filePath(QStringLiteral("accepted.bin"));
        const Samples second = voice(1.0);
        Mutator mutator(20261217);
        int acceptedCount = 0;
        for (int i = 0; i < 3000; ++i) {
            // One or two fields changed, or the file cut short after a changed field.
            QList<QPair<qint64, qint32>> saved;
            for (int n = 1 + mutator.below(2); n > 0; --n) {
                const qint64 at = fields[mutator.below(static_cast<int>(fields.size()))];
                saved.append({at, fieldAt(model, at)});
                qToLittleEndian<qint32>(mutator.mutate(saved.last().second), model.data() + at);
            }
            const qint64 size = mutator.below(8) == 0 ? saved.first().first + mutator.below(64) : model.size();
            if (WhisperModelFile::isWellFormed(reinterpret_cast<const uchar *>(model.constData()), size)) {
                ++acceptedCount;
                writeFile(accepted, model.left(size));
                try {
                    transcriber.transcribe(second, accepted, LanguageSelection::autoDetect()).result();
                } catch (const TranscriberError &e) {
                    QFAIL(qPrintable(QStringLiteral("mutant %1 passed the check, then: %2").arg(i).arg(e.what())));
                }
                transcriber.unload(); // the next accepted file has the same path
            }
            for (auto it = saved.crbegin(); it != saved.crend(); ++it)
                qToLittleEndian<qint32>(it->second, model.data() + it->first);
        }
        // The check is not simply refusing everything: head counts and the quantisation
        // version change nothing a loader relies on.
        QVERIFY2(acceptedCount > 0 && acceptedCount < 300, qPrintable(QString::number(acceptedCount)));
    }

    // The same for Parakeet files, through the transcriber that picks the engine by the header:
    // a mutant may stop looking like Parakeet and go to the Whisper engine, which must refuse it.
    void parakeetHeaders()
    {
        if (!ParakeetTranscriber::available())
            QSKIP("this build's whisper.cpp has no Parakeet engine");
        ParakeetModelSpec spec = ParakeetModelSpec::tiny();
        spec.phrase = "Hi there.";
        const QString original = QDir(m_dir.path()).filePath(QStringLiteral("parakeet.bin"));
        QVERIFY(writeParakeetTestModel(original.toStdString(), spec).empty());
        QByteArray model = readFile(original);
        QVERIFY(ParakeetModelFile::isWellFormed(reinterpret_cast<const uchar *>(model.constData()), model.size()));
        const QList<qint64> fields = parakeetFields(model);
        QVERIFY(fields.size() > 200);

        SpeechTranscriber transcriber(kWorkers);
        transcriber.parakeet().setWarmUp(false);
        const QString mutant = QDir(m_dir.path()).filePath(QStringLiteral("parakeet-mutant.bin"));
        const Samples second = voice(1.0);
        Mutator mutator(20261218);
        int acceptedCount = 0;
        for (int i = 0; i < 2000; ++i) {
            QList<QPair<qint64, qint32>> saved;
            for (int n = 1 + mutator.below(2); n > 0; --n) {
                const qint64 at = fields[mutator.below(static_cast<int>(fields.size()))];
                saved.append({at, fieldAt(model, at)});
                qToLittleEndian<qint32>(mutator.mutate(saved.last().second), model.data() + at);
            }
            const qint64 size = mutator.below(8) == 0 ? saved.first().first + mutator.below(64) : model.size();
            const bool wellFormed =
                ParakeetModelFile::isWellFormed(reinterpret_cast<const uchar *>(model.constData()), size);
            acceptedCount += wellFormed ? 1 : 0;
            // Every mutant goes to the engines: the refused ones must fail to load, not crash.
            writeFile(mutant, model.left(size));
            try {
                settled(transcriber.transcribe(second, mutant, LanguageSelection::autoDetect()));
                QVERIFY2(wellFormed, qPrintable(QStringLiteral("mutant %1 was refused, yet decoded").arg(i)));
            } catch (const TranscriberError &e) {
                // A mutant that passes may still decode nonsense (its weights are intact, its
                // counts not): the transcription must end, with a reason.
                if (!wellFormed)
                    QVERIFY2(e.kind() == TranscriberError::Kind::modelLoadFailed,
                             qPrintable(QStringLiteral("mutant %1: %2").arg(i).arg(e.what())));
            }
            transcriber.unload();
            for (auto it = saved.crbegin(); it != saved.crend(); ++it)
                qToLittleEndian<qint32>(it->second, model.data() + it->first);
        }
        QVERIFY2(acceptedCount > 0 && acceptedCount < 400, qPrintable(QString::number(acceptedCount)));
    }

    void wavHeaders()
    {
        const QList<QByteArray> originals{wav(1, 2, 44100, 16), wav(3, 1, 16000, 32), wav(1, 1, 8000, 16)};
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("mutant.wav"));
        Mutator mutator(4711);
        int acceptedCount = 0;
        for (int i = 0; i < 3000; ++i) {
            QByteArray bytes = originals[mutator.below(static_cast<int>(originals.size()))];
            // Fields of 2 or 4 bytes in the header, or a 16-bit field of the format chunk.
            const int at = mutator.below(11) * 4;
            if (mutator.below(2)) {
                qToLittleEndian<qint32>(mutator.mutate(fieldAt(bytes, at)), bytes.data() + at);
            } else {
                const int field = kTag + 2 * mutator.below(8);
                const qint32 v = mutator.mutate(qFromLittleEndian<quint16>(bytes.constData() + field));
                qToLittleEndian<quint16>(static_cast<quint16>(v), bytes.data() + field);
            }
            if (mutator.below(8) == 0)
                bytes.truncate(mutator.below(static_cast<int>(bytes.size())));
            writeFile(path, bytes);

            QString error;
            const auto samples = readSamples(path, &error);
            if (!samples) {
                QVERIFY2(!error.isEmpty() && error.endsWith(u'.'), qPrintable(error));
                continue;
            }
            ++acceptedCount;
            const auto u16 = [&bytes](int offset) { return qFromLittleEndian<quint16>(bytes.constData() + offset); };
            const auto describe = [&] { return qPrintable(QStringLiteral("mutant %1: %2").arg(i).arg(QString::fromLatin1(bytes.left(44).toHex()))); };
            if (bytes.size() >= 44 && bytes.mid(12, 4) == "fmt " && (u16(kTag) == 1 || u16(kTag) == 3)) {
                const quint32 rate = qFromLittleEndian<quint32>(bytes.constData() + kRate);
                QVERIFY2(rate >= quint32(AudioFileReader::kMinRate) && rate <= quint32(AudioFileReader::kMaxRate), describe());
                QVERIFY2(u16(kAlign) == u16(kChannels) * ((u16(kBits) + 7) / 8), describe());
            }
            // Never more than the file can hold at the lowest accepted rate.
            QVERIFY2(samples->size() <= size_t(bytes.size()) * 16000 / AudioFileReader::kMinRate + 64, describe());
            for (float v : *samples)
                QVERIFY2(std::isfinite(v) && std::abs(v) <= 2.0f, describe());
        }
        QVERIFY2(acceptedCount > 0, "every mutant was refused");
    }
};

QTEST_GUILESS_MAIN(TestMutatedFiles)
#include "TestMutatedFiles.moc"
