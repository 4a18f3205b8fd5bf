// Reading WAV files for the command-line transcription: every PCM layout comes out exactly as
// the recorder's converter makes it from the first channel.
#include "SpeechTestSupport.h"
#include "audio/WavReader.h"
#include "audio/SampleConverter.h"

#include <QTemporaryDir>
#include <QtEndian>

using namespace SpeechTest;

enum class Encoding { unsigned8, int16, int24, int32, float32, float64 };
Q_DECLARE_METATYPE(Encoding)

namespace {

// Bytes one sample of one channel takes in the file. formatChunk derives the block align, byte
// rate and bits per sample from it, and int32 and float32 both take 4.
int bytesOf(Encoding e)
{
    switch (e) {
    case Encoding::unsigned8: return 1;
    case Encoding::int16: return 2;
    case Encoding::int24: return 3;
    case Encoding::int32:
    case Encoding::float32: return 4;
    case Encoding::float64: return 8;
    }
    return 0;
}

// The value a sample of this encoding holds for x, as the reader decodes it.
float quantized(float x, Encoding e)
{
    // Integer encodings are written scaled by 2^(n-1)-1 and decoded over 2^(n-1), so a value comes
    // back a little smaller. For example, 0.9 in 16 bits is lround(29490.3) = 29490, read as
    // 29490/32768 ≈ 0.89996. Float encodings hold x exactly.
    switch (e) {
    case Encoding::unsigned8: return std::lround(x * 127) / 128.0f;
    case Encoding::int16: return std::lround(x * 32767) / 32768.0f;
    // The 24- and 32-bit cases round and divide in double and narrow to float only once at the
    // end.
    case Encoding::int24: return static_cast<float>(std::lround(x * 8388607) / 8388608.0);
    case Encoding::int32: return static_cast<float>(std::llround(x * 2147483647.0) / 2147483648.0);
    case Encoding::float32:
    case Encoding::float64: return x;
    }
    return 0;
}

// Appends one sample of x in the file's little-endian layout, scaled exactly as quantized assumes.
void append(QByteArray &out, float x, Encoding e)
{
    char raw[8];
    switch (e) {
    // 8-bit WAV samples are unsigned with 128 as the midpoint: -0.9 becomes lround(-114.3) + 128 =
    // 14.
    case Encoding::unsigned8: raw[0] = static_cast<char>(std::lround(x * 127) + 128); break;
    case Encoding::int16: qToLittleEndian<qint16>(static_cast<qint16>(std::lround(x * 32767)), raw); break;
    case Encoding::int24: {
        const qint32 v = static_cast<qint32>(std::lround(x * 8388607));
        // Keeps the three low bytes of the two's-complement value, least significant first, so a
        // negative sample keeps its sign bit in the third byte.
        raw[0] = static_cast<char>(v & 0xff), raw[1] = static_cast<char>((v >> 8) & 0xff);
        raw[2] = static_cast<char>((v >> 16) & 0xff);
        break;
    }
    case Encoding::int32: qToLittleEndian<qint32>(static_cast<qint32>(std::llround(x * 2147483647.0)), raw); break;
    case Encoding::float32: qToLittleEndian<float>(x, raw); break;
    case Encoding::float64: qToLittleEndian<double>(x, raw); break;
    }
    // Only the encoding's own width of raw is appended; the rest of the 8-byte buffer is never
    // read.
    out.append(raw, bytesOf(e));
}

QByteArray le16(int v)
{
    QByteArray b(2, 0);
    qToLittleEndian<quint16>(static_cast<quint16>(v), b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

// Builds a chunk: four-byte id, little-endian size, then the body. size replaces the declared
// length, as the streamed row does with 0xFFFFFFFF, while the real body is still appended in full.
QByteArray chunk(const QByteArray &id, const QByteArray &body, std::optional<quint32> size = std::nullopt)
{
    QByteArray c = id + le32(size.value_or(static_cast<quint32>(body.size()))) + body;
    // Chunks start on even offsets, so an odd body gets a pad byte that the declared size leaves
    // out; the three-byte "odd" chunk depends on this.
    if (body.size() % 2)
        c += '\0';
    return c;
}

QByteArray formatChunk(int tag, int channels, int rate, Encoding e, bool extensible)
{
    const int bytes = bytesOf(e);
    // Byte rate and block align follow from the other fields: 16-bit stereo at 44100 Hz gives
    // 44100 * 2 * 2 = 176400 bytes per second and 2 * 2 = 4 bytes per frame.
    QByteArray body = le16(extensible ? 0xFFFE : tag) + le16(channels) + le32(rate) + le32(rate * channels * bytes)
                      + le16(channels * bytes) + le16(bytes * 8);
    if (extensible) {
        // Extension size 22, valid bits equal to the container width, and channel mask 0; the real
        // format tag then moves into the subformat that follows.
        body += le16(22) + le16(bytes * 8) + le32(0);
        // KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT: the format tag, then a fixed tail.
        body += le16(tag) + QByteArray::fromHex("000000001000800000aa00389b71");
    }
    return chunk("fmt ", body);
}

QByteArray riff(const QByteArray &chunks)
{
    // The RIFF size counts the four bytes of "WAVE" plus every chunk after it.
    return "RIFF" + le32(static_cast<quint32>(4 + chunks.size())) + "WAVE" + chunks;
}

// The first channel: a 440 Hz tone; the others: something else, so mixing would show.
float signal(int channel, int frame, int rate)
{
    // Time in seconds at this frame, so the tone keeps its pitch at every sample rate.
    const double t = static_cast<double>(frame) / rate;
    return channel == 0 ? static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * t))
                        : static_cast<float>(0.9 * std::sin(2 * M_PI * 97 * t + channel));
}

} // namespace

class TestWavReader : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run; write puts every case into the same in.wav, replacing the one
    // before.
    QTemporaryDir m_dir;

    QString write(const QByteArray &bytes)
    {
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("in.wav"));
        writeFile(path, bytes);
        return path;
    }

private Q_SLOTS:
    void layouts_data()
    {
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("extensible");
        QTest::addColumn<QString>("variant");
        QTest::newRow("16-bit mono at 16 kHz") << Encoding::int16 << 16000 << 1 << false << QString();
        QTest::newRow("8-bit stereo at 8 kHz") << Encoding::unsigned8 << 8000 << 2 << false << QString();
        QTest::newRow("24-bit stereo at 44.1 kHz") << Encoding::int24 << 44100 << 2 << false << QString();
        QTest::newRow("32-bit at 48 kHz") << Encoding::int32 << 48000 << 1 << false << QString();
        QTest::newRow("float stereo at 22.05 kHz") << Encoding::float32 << 22050 << 2 << false << QString();
        QTest::newRow("double at 16 kHz") << Encoding::float64 << 16000 << 1 << false << QString();
        QTest::newRow("extensible, 6 channels") << Encoding::int16 << 48000 << 6 << true << QString();
        QTest::newRow("streamed: data size unset") << Encoding::int16 << 44100 << 2 << false << QStringLiteral("streamed");
        QTest::newRow("odd chunk before the format") << Encoding::int16 << 16000 << 1 << false << QStringLiteral("odd chunk");
    }

    void layouts()
    {
        QFETCH(Encoding, encoding);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(bool, extensible);
        QFETCH(QString, variant);
        // Frames for 1.5 seconds at the row's rate, interleaved frame by frame, channel by
        // channel, into data.
        const int frames = rate * 3 / 2;
        QByteArray data;
        std::vector<float> firstChannel;
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) {
                const float x = signal(c, f, rate);
                append(data, x, encoding);
                // Only channel 0 is kept for the expectation, as the value the reader decodes
                // rather than the value written.
                if (c == 0)
                    firstChannel.push_back(quantized(x, encoding));
            }
        // Format tag 3 marks IEEE float and 1 integer PCM; in the extensible row it ends up in the
        // subformat.
        const int tag = encoding == Encoding::float32 || encoding == Encoding::float64 ? 3 : 1;
        QByteArray chunks = formatChunk(tag, channels, rate, encoding, extensible);
        // A LIST chunk with an odd, padded body ahead of "fmt " makes the reader step over chunks
        // by their padded length and find the format wherever it lies.
        if (variant == "odd chunk")
            chunks.prepend(chunk("LIST", "odd"));
        chunks += variant == "streamed" ? chunk("data", data, 0xFFFFFFFFu) : chunk("data", data);

        // QByteArray() is null and so writes no file, while QByteArray("") in the "empty" row is
        // non-null and writes an empty one.
        QString error;
        const auto samples = WavReader::readSamples(write(riff(chunks)), &error);
        QVERIFY2(samples, qPrintable(error));

        // The expected samples come from a mono converter at the file's rate fed with channel 0
        // alone, so mixing in any other channel would break the equality below.
        SampleConverter reference(rate, 1);
        Samples expected;
        reference.process(firstChannel.data(), firstChannel.size(), expected);
        reference.flush(expected);
        // 1.5 seconds of input must come out near 24000 samples, that is at 16 kHz, whatever the
        // file's rate.
        QVERIFY(std::abs(static_cast<double>(samples->size()) - 24000) < 100);
        QVERIFY(*samples == expected);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("message");
        const QByteArray pcm = formatChunk(1, 1, 16000, Encoding::int16, false);
        const QByteArray data = chunk("data", QByteArray(3200, '\0'));
        QTest::newRow("missing") << QByteArray() << QStringLiteral("Cannot read “in.wav”.");
        QTest::newRow("empty") << QByteArray("") << QStringLiteral("“in.wav” is not a WAV file.");
        QTest::newRow("text") << QByteArray("just some text, long enough") << QStringLiteral("“in.wav” is not a WAV file.");
        // Twelve bytes: a RIFF header whose form type is "AVI " rather than "WAVE".
        QTest::newRow("RIFF but not WAVE") << QByteArray("RIFF\4\0\0\0AVI ", 12) << QStringLiteral("“in.wav” is not a WAV file.");
        const QString notPcm = QStringLiteral("“in.wav” is not PCM audio; only PCM and floating-point WAV files can be read.");
        QTest::newRow("A-law") << riff(formatChunk(6, 1, 8000, Encoding::unsigned8, false) + data) << notPcm;
        QByteArray foreignSubtype = formatChunk(1, 1, 16000, Encoding::int16, true);
        // Offset 8 skips the chunk header and 24 the basic and extension fields, reaching the
        // subformat; +5 lands inside the fixed tail after the two tag bytes, so the subtype
        // matches neither PCM nor float.
        foreignSubtype[8 + 24 + 5] = 0x7f;
        QTest::newRow("extensible, other subtype") << riff(foreignSubtype + data) << notPcm;
        const QString damaged = QStringLiteral("“in.wav” is a damaged WAV file.");
        QTest::newRow("no format chunk") << riff(data) << damaged;
        QTest::newRow("no data chunk") << riff(pcm) << damaged;
        // Only the first 10 body bytes, a format chunk shorter than its basic fields.
        QTest::newRow("short format chunk") << riff(chunk("fmt ", pcm.mid(8, 10)) + data) << damaged;
        QByteArray noChannels = pcm;
        // Body byte 2 is the low byte of the channel count, here 1, so the file declares zero
        // channels.
        noChannels[8 + 2] = 0;
        QTest::newRow("no channels") << riff(noChannels + data) << damaged;
        // 30 bytes keep the 12-byte RIFF header, the 8-byte chunk header and just 10 bytes of a
        // body declared as 16.
        QTest::newRow("cut in the format chunk") << riff(pcm).left(30) << damaged;
    }

    void refusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("in.wav"));
        // Removes the previous row's file so that the "missing" row really finds nothing.
        QFile::remove(path);
        if (!content.isNull())
            write(content);
        QString error;
        QVERIFY(!WavReader::readSamples(path, &error));
        QCOMPARE(error, message);
    }

    // A valid header with an empty data chunk must succeed with no samples rather than fail.
    void noFramesIsNoSamples()
    {
        QString error;
        const auto samples = WavReader::readSamples(
            write(riff(formatChunk(1, 2, 44100, Encoding::int16, false) + chunk("data", {}))), &error);
        QVERIFY2(samples, qPrintable(error));
        QVERIFY(samples->empty());
    }
};

QTEST_GUILESS_MAIN(TestWavReader)
#include "TestWavReader.moc"
