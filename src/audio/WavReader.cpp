/*
 * Reads a RIFF/WAVE file into 16 kHz mono float samples without a decoding library. It walks the
 * chunks to find the format and the data, then parses the format into a Format. It then reads the
 * data in blocks of kFramesPerBlock frames, turns each sample into a float and feeds the block
 * through a SampleConverter, flushing it at the end. Only integer PCM of one to four bytes and 32-
 * or 64-bit float are accepted, either directly or inside an extensible header. Every failure
 * returns an empty optional and, when the caller asks, a sentence naming the file.
 */
#include "WavReader.h"

#include "audio/SampleConverter.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;
// The tail shared by the KSDATAFORMAT_SUBTYPE GUIDs of PCM and IEEE float.
constexpr unsigned char kSubtypeTail[12] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38};
// Compared separately from kSubtypeTail: together they cover the GUID's bytes after its first two,
// and those first two hold the format tag itself.
constexpr unsigned char kSubtypeTailEnd[2] = {0x9B, 0x71};
// The number of frames read per pass, so the raw and float blocks stay the same size however long
// the file is.
constexpr qint64 kFramesPerBlock = 16384;

struct Format
{
    bool isFloat = false;
    int channels = 0;
    double rate = 0;
    int bytesPerSample = 0; // container size
};

QString quoted(const QString &path)
{
    return QStringLiteral("“%1”").arg(QFileInfo(path).fileName());
}

quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// Reads the format chunk; an empty optional when the encoding is not PCM or float.
std::optional<Format> parseFormat(const QByteArray &chunk, bool *unsupported)
{
    *unsupported = false;
    // 16 bytes is the smallest format chunk this reads; offset 8 is skipped and never read.
    if (chunk.size() < 16)
        return std::nullopt;
    const char *p = chunk.constData();
    quint16 tag = u16(p);
    const int channels = u16(p + 2);
    const quint32 rate = u32(p + 4);
    const int blockAlign = u16(p + 12);
    const int bits = u16(p + 14);
    if (tag == kFormatExtensible) {
        // An extensible header needs 40 bytes and a declared extension of at least 22. A shorter
        // one counts as damage, not as an unsupported encoding.
        if (chunk.size() < 40 || u16(p + 16) < 22)
            return std::nullopt;
        const char *guid = p + 24;
        if (std::memcmp(guid + 2, kSubtypeTail, sizeof kSubtypeTail) != 0
            || std::memcmp(guid + 14, kSubtypeTailEnd, sizeof kSubtypeTailEnd) != 0) {
            *unsupported = true;
            return std::nullopt;
        }
        // The real tag is the GUID's first two bytes, so an extensible PCM or float file goes
        // through the same checks below as a plain one.
        tag = u16(guid);
    }
    if (tag != kFormatPcm && tag != kFormatFloat) {
        *unsupported = true;
        return std::nullopt;
    }
    // Block align must split evenly among the channels, because the per-sample size comes from it:
    // 2 channels with a block align of 4 give 2 bytes each.
    if (channels < 1 || rate == 0 || blockAlign % channels != 0 || bits < 1)
        return std::nullopt;
    Format f;
    f.isFloat = tag == kFormatFloat;
    f.channels = channels;
    f.rate = rate;
    f.bytesPerSample = blockAlign / channels;
    // Float must be exactly 4 bytes of 32 bits or 8 bytes of 64. Integer samples take 1 to 4
    // bytes, with the valid bits fitting in the container, for example 20-bit audio in 3 bytes.
    const bool fits = f.isFloat ? (f.bytesPerSample == 4 && bits == 32) || (f.bytesPerSample == 8 && bits == 64)
                                : f.bytesPerSample >= 1 && f.bytesPerSample <= 4 && bits <= f.bytesPerSample * 8;
    if (!fits) {
        *unsupported = true;
        return std::nullopt;
    }
    return f;
}

float sampleAt(const char *p, const Format &f)
{
    if (f.isFloat) {
        if (f.bytesPerSample == 4) {
            const quint32 bits = u32(p);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        const quint64 bits = qFromLittleEndian<quint64>(p);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return static_cast<float>(v);
    }
    switch (f.bytesPerSample) {
    case 1:
        // 8-bit samples are unsigned, with 128 as silence: 0 gives −1 and 255 gives 127/128.
        return (static_cast<unsigned char>(p[0]) - 128) / 128.0f;
    case 2:
        return static_cast<qint16>(u16(p)) / 32768.0f;
    case 3: {
        // The three bytes go into the top of a 32-bit word so the sign bit lands at bit 31;
        // dividing by 2^31 then scales it the same way as the 4-byte case.
        const qint32 v = static_cast<qint32>(static_cast<quint32>(static_cast<unsigned char>(p[0])) << 8
                                             | static_cast<quint32>(static_cast<unsigned char>(p[1])) << 16
                                             | static_cast<quint32>(static_cast<unsigned char>(p[2])) << 24);
        return static_cast<float>(v / 2147483648.0);
    }
    default:
        return static_cast<float>(static_cast<qint32>(u32(p)) / 2147483648.0);
    }
}

} // namespace

namespace WavReader {

std::optional<Samples> readSamples(const QString &path, QString *error)
{
    // Stores the message only when the caller asked for one, and returns nullopt so that each
    // failure is a single return.
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return std::nullopt;
    };

    QFile file(path);
    // A directory or a missing path fails here, before anything is read.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1.").arg(quoted(path)));
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return fail(QStringLiteral("%1 is not a WAV file.").arg(quoted(path)));

    std::optional<Format> format;
    qint64 dataStart = -1, dataSize = 0;
    const qint64 fileSize = file.size();
    // The walk ends once both a format chunk and a data chunk are found, or when fewer than 8
    // bytes remain for a chunk header.
    for (qint64 pos = 12; pos + 8 <= fileSize && !(format && dataStart >= 0);) {
        if (!file.seek(pos))
            break;
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            break;
        const qint64 start = pos + 8;
        const quint32 size = u32(header.constData() + 4);
        // Writers that stream often leave a size unset or too large: take what is there.
        const qint64 available = qMin<qint64>(size, fileSize - start);
        if (header.startsWith("fmt ")) {
            // A second format chunk, one over 4096 bytes, or one cut short by the end of the file
            // counts as damage.
            if (format || size > 4096 || size > available)
                return fail(QStringLiteral("%1 is a damaged WAV file.").arg(quoted(path)));
            bool unsupported = false;
            format = parseFormat(file.read(size), &unsupported);
            // unsupported separates a well-formed file in a refused encoding from a malformed one.
            if (!format && unsupported)
                return fail(QStringLiteral("%1 is not PCM audio; only PCM and floating-point WAV files can be read.")
                                .arg(quoted(path)));
            if (!format)
                return fail(QStringLiteral("%1 is a damaged WAV file.").arg(quoted(path)));
        } else if (header.startsWith("data") && dataStart < 0) {
            // Only the first data chunk is kept; a later one is skipped like any other chunk.
            dataStart = start;
            dataSize = available;
        }
        // Chunks are padded to an even length, so an odd size skips one more byte.
        pos = start + available + (available & 1);
    }
    // Both chunks are required, in either order, since the walk goes on until it has both.
    if (!format || dataStart < 0)
        return fail(QStringLiteral("%1 is a damaged WAV file.").arg(quoted(path)));

    SampleConverter converter(format->rate, format->channels);
    if (!converter.isValid())
        return fail(QStringLiteral("%1 has a sample rate that cannot be converted.").arg(quoted(path)));
    // At least 1, since parseFormat guarantees at least one channel and at least one byte per
    // sample.
    const qint64 frameBytes = static_cast<qint64>(format->bytesPerSample) * format->channels;
    // The division drops a trailing partial frame.
    qint64 frames = dataSize / frameBytes;
    if (!file.seek(dataStart))
        return fail(QStringLiteral("Cannot read %1.").arg(quoted(path)));

    Samples out;
    std::vector<float> block;
    while (frames > 0) {
        const qint64 n = qMin(frames, kFramesPerBlock);
        const QByteArray raw = file.read(n * frameBytes);
        // Each block must arrive whole; a short read fails the whole file rather than truncating
        // it.
        if (raw.size() != n * frameBytes)
            return fail(QStringLiteral("Cannot read %1.").arg(quoted(path)));
        block.resize(static_cast<size_t>(n * format->channels));
        for (size_t i = 0; i < block.size(); ++i) {
            const float v = sampleAt(raw.constData() + i * format->bytesPerSample, *format);
            block[i] = std::isfinite(v) ? v : 0.0f; // a corrupt float file must not poison the decoder
        }
        if (!converter.process(block.data(), static_cast<size_t>(n), out))
            return fail(QStringLiteral("%1 could not be converted to 16 kHz.").arg(quoted(path)));
        // Checked after each block, so the read stops once the output passes INT_MAX samples.
        if (out.size() > static_cast<size_t>(INT_MAX))
            return fail(QStringLiteral("%1 is too long to transcribe.").arg(quoted(path)));
        frames -= n;
    }
    // Appends the tail that the resampler still holds after the last block.
    converter.flush(out);
    return out;
}

} // namespace WavReader
