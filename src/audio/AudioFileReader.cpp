#include "AudioFileReader.h"

#include "audio/SampleConverter.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// About a quarter of a second of 48 kHz stereo per read.
constexpr sf_count_t kSamplesPerBlock = 1 << 15;

struct CloseSoundFile
{
    void operator()(SNDFILE *file) const { sf_close(file); }
};

// The value of a "Name : value" line of libsndfile's header log, or -1.
long logValue(const QByteArray &log, const char *name)
{
    for (const QByteArray &line : log.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith(name))
            continue;
        // The number may be followed by a remark ("0 (should be 2)").
        const qsizetype colon = trimmed.indexOf(':');
        const QByteArray value = colon < 0 ? QByteArray() : trimmed.mid(colon + 1).trimmed();
        char *end = nullptr;
        const long number = std::strtol(value.constData(), &end, 10);
        return end != value.constData() && number >= 0 ? number : -1;
    }
    return -1;
}

// libsndfile decodes a PCM WAV file by its channel count and sample width and ignores the
// block alignment the header gives; when the two disagree the header is damaged and either
// reading is a guess. The alignment is visible only in the header log libsndfile keeps.
bool blocksMatchSamples(SNDFILE *file, const SF_INFO &info)
{
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_RF64)
        return true;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        break;
    default:
        return true; // compressed blocks have sizes of their own
    }
    QByteArray log(8192, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    log.truncate(static_cast<qsizetype>(qstrnlen(log.constData(), static_cast<uint>(log.size()))));
    const long align = logValue(log, "Block Align"), bits = logValue(log, "Bit Width");
    if (align < 0 || bits < 0)
        return true;
    return align == static_cast<long>(info.channels) * ((bits + 7) / 8);
}

} // namespace

namespace AudioFileReader {

Expected<Samples, AudioFileError> readSamples(const QString &path)
{
    using Kind = AudioFileError::Kind;
    auto fail = [&path](Kind kind) { return Expected<Samples, AudioFileError>::failure({kind, path}); };

    if (!QFileInfo(path).isFile() || !QFile(path).open(QIODevice::ReadOnly))
        return fail(Kind::unreadable);
    SF_INFO info{};
    std::unique_ptr<SNDFILE, CloseSoundFile> file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file)
        return fail(Kind::notSound);
    if (info.channels < 1 || info.samplerate < kMinRate || info.samplerate > kMaxRate || info.frames < 0
        || !blocksMatchSamples(file.get(), info))
        return fail(Kind::damaged);
    // Checked before reading: a file is refused for its length, not after filling the memory.
    // libsndfile gives the largest count for a length it doesn't know (an Ogg, Opus or FLAC file
    // cut short): such a file is read, up to the bound below.
    const bool lengthKnown = info.frames != SF_COUNT_MAX;
    if (lengthKnown && info.frames / info.samplerate >= kMaxSeconds)
        return fail(Kind::tooLong);

    SampleConverter converter(info.samplerate, info.channels);
    if (!converter.isValid())
        return fail(Kind::rateNotConvertible);

    // The frame count of some formats is an estimate: the reading stops at the bound too.
    const size_t maxSamples = static_cast<size_t>(kMaxSeconds) * kSampleRate;
    const sf_count_t framesPerBlock = std::max<sf_count_t>(1, kSamplesPerBlock / info.channels);
    std::vector<float> block(static_cast<size_t>(framesPerBlock * info.channels));
    Samples out;
    if (lengthKnown)
        out.reserve(static_cast<size_t>(std::ceil(static_cast<double>(info.frames) * kSampleRate / info.samplerate)) + 64);
    for (;;) {
        const sf_count_t frames = sf_readf_float(file.get(), block.data(), framesPerBlock);
        if (frames <= 0)
            break;
        const size_t values = static_cast<size_t>(frames * info.channels);
        // A corrupt float file must not poison the decoder: full scale is the most a sample holds.
        for (size_t i = 0; i < values; ++i)
            block[i] = std::isfinite(block[i]) ? std::clamp(block[i], -1.0f, 1.0f) : 0.0f;
        if (!converter.process(block.data(), static_cast<size_t>(frames), out))
            return fail(Kind::conversionFailed);
        if (out.size() > maxSamples)
            return fail(Kind::tooLong);
    }
    // A file of unknown length that gives no sample at all is cut too short to be heard.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR || (!lengthKnown && out.empty()))
        return fail(Kind::damaged);
    converter.flush(out);
    return out;
}

} // namespace AudioFileReader
