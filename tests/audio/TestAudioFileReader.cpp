// Reading sound files for the command-line transcription: every PCM layout comes out exactly as
// the recorder's converter makes it from the first channel, the compressed formats come out
// as the sound they hold, and damaged or absurd headers are refused before anything is allocated.
#include "SpeechTestSupport.h"
#include "audio/AudioFileReader.h"
#include "audio/SampleConverter.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <sndfile.h>

using namespace SpeechTest;

enum class Encoding { unsigned8, int16, int24, int32, float32, float64 };
Q_DECLARE_METATYPE(Encoding)

namespace {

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
    switch (e) {
    case Encoding::unsigned8: return std::lround(x * 127) / 128.0f;
    case Encoding::int16: return std::lround(x * 32767) / 32768.0f;
    case Encoding::int24: return static_cast<float>(std::lround(x * 8388607) / 8388608.0);
    case Encoding::int32: return static_cast<float>(std::llround(x * 2147483647.0) / 2147483648.0);
    case Encoding::float32:
    case Encoding::float64: return x;
    }
    return 0;
}

void append(QByteArray &out, float x, Encoding e)
{
    char raw[8];
    switch (e) {
    case Encoding::unsigned8: raw[0] = static_cast<char>(std::lround(x * 127) + 128); break;
    case Encoding::int16: qToLittleEndian<qint16>(static_cast<qint16>(std::lround(x * 32767)), raw); break;
    case Encoding::int24: {
        const qint32 v = static_cast<qint32>(std::lround(x * 8388607));
        raw[0] = static_cast<char>(v & 0xff), raw[1] = static_cast<char>((v >> 8) & 0xff);
        raw[2] = static_cast<char>((v >> 16) & 0xff);
        break;
    }
    case Encoding::int32: qToLittleEndian<qint32>(static_cast<qint32>(std::llround(x * 2147483647.0)), raw); break;
    case Encoding::float32: qToLittleEndian<float>(x, raw); break;
    case Encoding::float64: qToLittleEndian<double>(x, raw); break;
    }
    out.append(raw, bytesOf(e));
}

QByteArray chunk(const QByteArray &id, const QByteArray &body, std::optional<quint32> size = std::nullopt)
{
    QByteArray c = id + le32(size.value_or(static_cast<quint32>(body.size()))) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

QByteArray formatChunk(int tag, int channels, int rate, Encoding e, bool extensible)
{
    const int bytes = bytesOf(e);
    QByteArray body = le16(extensible ? 0xFFFE : tag) + le16(channels) + le32(rate) + le32(rate * channels * bytes)
                      + le16(channels * bytes) + le16(bytes * 8);
    if (extensible) {
        body += le16(22) + le16(bytes * 8) + le32(0);
        // KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT: the format tag, then a fixed tail.
        body += le16(tag) + QByteArray::fromHex("000000001000800000aa00389b71");
    }
    return chunk("fmt ", body);
}

QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + le32(static_cast<quint32>(4 + chunks.size())) + "WAVE" + chunks;
}

// The first channel: a 440 Hz tone; the others: something else, so mixing would show.
float signal(int channel, int frame, int rate)
{
    const double t = static_cast<double>(frame) / rate;
    return channel == 0 ? static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * t))
                        : static_cast<float>(0.9 * std::sin(2 * M_PI * 97 * t + channel));
}

// Writes 1.5 s of the two-channel test signal at 48 kHz through libsndfile in `format`.
bool writeEncoded(const QString &path, int format)
{
    const int rate = 48000, frames = rate * 3 / 2;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> frames2(static_cast<size_t>(frames) * 2);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c)
            frames2[static_cast<size_t>(f) * 2 + c] = signal(c, f, rate);
    const bool written = sf_writef_float(file, frames2.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

// Root mean square of the middle second (lossy coders blur the edges).
double middleRms(const Samples &s)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 4000; i < 20000 && i < s.size(); ++i, ++n)
        sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / n) : 0;
}

} // namespace

class TestAudioFileReader : public QObject
{
    Q_OBJECT

private:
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
        const int frames = rate * 3 / 2;
        QByteArray data;
        std::vector<float> firstChannel;
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) {
                const float x = signal(c, f, rate);
                append(data, x, encoding);
                if (c == 0)
                    firstChannel.push_back(quantized(x, encoding));
            }
        const int tag = encoding == Encoding::float32 || encoding == Encoding::float64 ? 3 : 1;
        QByteArray chunks = formatChunk(tag, channels, rate, encoding, extensible);
        if (variant == "odd chunk")
            chunks.prepend(chunk("LIST", "odd"));
        chunks += variant == "streamed" ? chunk("data", data, 0xFFFFFFFFu) : chunk("data", data);

        QString error;
        const auto samples = readSamples(write(riff(chunks)), &error);
        QVERIFY2(samples, qPrintable(error));

        SampleConverter reference(rate, 1);
        Samples expected;
        reference.process(firstChannel.data(), firstChannel.size(), expected);
        reference.flush(expected);
        QVERIFY(std::abs(static_cast<double>(samples->size()) - 24000) < 100);
        QVERIFY(*samples == expected);
    }

    // What people have besides WAV: the sound comes through, at 16 kHz, from the first channel.
    void compressedFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("FLAC") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << QStringLiteral("in.flac");
        QTest::newRow("Ogg Vorbis") << (SF_FORMAT_OGG | SF_FORMAT_VORBIS) << QStringLiteral("in.ogg");
        QTest::newRow("Opus") << (SF_FORMAT_OGG | SF_FORMAT_OPUS) << QStringLiteral("in.opus");
        QTest::newRow("MP3") << (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) << QStringLiteral("in.mp3");
        QTest::newRow("WAV, µ-law") << (SF_FORMAT_WAV | SF_FORMAT_ULAW) << QStringLiteral("in.wav");
    }

    void compressedFormats()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        const QString path = QDir(m_dir.path()).filePath(name);
        QVERIFY(writeEncoded(path, format));
        QString error;
        const auto samples = readSamples(path, &error);
        QVERIFY2(samples, qPrintable(error));
        // 1.5 s; coders add a little padding at either end.
        QVERIFY2(samples->size() >= 23900 && samples->size() < 26000, qPrintable(QString::number(samples->size())));
        // The first channel's 440 Hz tone of amplitude 0.5 (RMS 0.354), not the louder second channel.
        const double rms = middleRms(*samples);
        QVERIFY2(rms > 0.3 && rms < 0.4, qPrintable(QString::number(rms)));
    }

    // A compressed file cut short (a copy that stopped, a download that broke off) has no length
    // libsndfile knows: what is there is read, and it is not mistaken for an hour-long file.
    void truncatedCompressedFiles_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("share"); // of the file's bytes that are left
        QTest::addColumn<QString>("error"); // empty: the samples up to the cut
        QTest::newRow("FLAC, two thirds") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << QStringLiteral("cut.flac") << 0.67
                                          << QString();
        QTest::newRow("Opus, two thirds") << (SF_FORMAT_OGG | SF_FORMAT_OPUS) << QStringLiteral("cut.opus") << 0.67
                                          << QString();
        // libsndfile reads no sample of a Vorbis stream cut short.
        QTest::newRow("Ogg Vorbis, two thirds") << (SF_FORMAT_OGG | SF_FORMAT_VORBIS) << QStringLiteral("cut.ogg")
                                                << 0.67 << QStringLiteral("“cut.ogg” is a damaged sound file.");
    }
    void truncatedCompressedFiles()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        QFETCH(double, share);
        QFETCH(QString, error);
        const QString path = QDir(m_dir.path()).filePath(name);
        QVERIFY(writeEncoded(path, format));
        QFile file(path);
        QVERIFY(file.resize(static_cast<qint64>(file.size() * share)));
        QString said;
        const auto samples = readSamples(path, &said);
        if (!error.isEmpty()) {
            QVERIFY(!samples);
            QCOMPARE(said, error);
            return;
        }
        QVERIFY2(samples, qPrintable(said));
        // Some of the 1.5 s, and no more.
        QVERIFY2(samples->size() > 8000 && samples->size() < 24000, qPrintable(QString::number(samples->size())));
        const double rms = middleRms(*samples);
        QVERIFY2(rms > 0.3 && rms < 0.4, qPrintable(QString::number(rms)));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("message");
        const QByteArray pcm = formatChunk(1, 1, 16000, Encoding::int16, false);
        const QByteArray data = chunk("data", QByteArray(3200, '\0'));
        const QString unreadable = QStringLiteral("“in.wav” is not a sound file Parlo can read (WAV, FLAC, Ogg, Opus or MP3).");
        const QString damaged = QStringLiteral("“in.wav” is a damaged sound file.");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("Cannot read “in.wav”.");
        QTest::newRow("empty") << QByteArray("") << unreadable;
        QTest::newRow("text") << QByteArray("just some text, long enough") << unreadable;
        QTest::newRow("RIFF but not WAVE") << QByteArray("RIFF\4\0\0\0AVI ", 12) << unreadable;
        QTest::newRow("no format chunk") << riff(data) << unreadable;
        QTest::newRow("short format chunk") << riff(chunk("fmt ", pcm.mid(8, 10)) + data) << unreadable;
        QByteArray noChannels = pcm;
        noChannels[8 + 2] = 0;
        QTest::newRow("no channels") << riff(noChannels + data) << unreadable;
        QTest::newRow("cut in the format chunk") << riff(pcm).left(30) << unreadable;
        // A rate of a few hertz, resampled to 16 kHz, would turn a small file into gigabytes.
        for (int rate : {1, 4, 999}) {
            QByteArray slow = formatChunk(1, 1, rate, Encoding::int16, false);
            QTest::addRow("rate of %d Hz", rate) << riff(slow + data) << damaged;
        }
        // Frames whose declared size does not match the samples they hold would be misread.
        QByteArray wideBlocks = pcm;
        qToLittleEndian<quint16>(4, wideBlocks.data() + 8 + 12);
        QTest::newRow("block alignment of two samples for one channel") << riff(wideBlocks + data) << damaged;
        QByteArray moreChannels = pcm;
        qToLittleEndian<quint16>(2, moreChannels.data() + 8 + 2);
        QTest::newRow("two channels in one sample's block") << riff(moreChannels + data) << damaged;
    }

    void refusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("in.wav"));
        QFile::remove(path);
        if (!content.isNull())
            write(content);
        QString error;
        QVERIFY(!readSamples(path, &error));
        QCOMPARE(error, message);
    }

    // A file longer than the bound is refused from its header, before any sample is read: the
    // data here is a hole of 60 MB that takes no room on disk.
    void overLongFileRefusedUpFront()
    {
        const qint64 frames = 8000LL * (AudioFileReader::kMaxSeconds + 1);
        const QString path = write(riff(formatChunk(1, 1, 8000, Encoding::int16, false))
                                   + "data" + le32(static_cast<quint32>(frames * 2)));
        QFile file(path);
        QVERIFY(file.resize(file.size() + frames * 2));
        QString error;
        QVERIFY(!readSamples(path, &error));
        QCOMPARE(error, QStringLiteral("“in.wav” is longer than an hour, too long to transcribe at once."));
    }

    void noFramesIsNoSamples()
    {
        QString error;
        const auto samples = readSamples(
            write(riff(formatChunk(1, 2, 44100, Encoding::int16, false) + chunk("data", {}))), &error);
        QVERIFY2(samples, qPrintable(error));
        QVERIFY(samples->empty());
    }
};

QTEST_GUILESS_MAIN(TestAudioFileReader)
#include "TestAudioFileReader.moc"
