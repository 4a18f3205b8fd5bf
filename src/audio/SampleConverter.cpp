/*
 * Wraps a soxr resampler with a single channel. The constructor either builds it or leaves it
 * null. process() picks out the first channel and feeds it in passes until all the input is used,
 * and flush() drains the tail. With a null resampler, process() fails and flush() does nothing.
 */
#include "SampleConverter.h"

#include <soxr.h>

#include <cmath>

SampleConverter::SampleConverter(double inputRate, int channels) : m_inputRate(inputRate), m_channels(channels)
{
    // soxr accepts an infinite rate and then never returns from its set-up.
    if (!(inputRate > 0) || !std::isfinite(inputRate) || channels < 1)
        return;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // Always one channel, whatever the input has: process() strips the other channels before soxr
    // sees the frames.
    soxr_t s = soxr_create(inputRate, kSampleRate, 1, &error, &io, &quality, nullptr);
    if (error) {
        soxr_delete(s);
        return;
    }
    m_soxr = s;
}

SampleConverter::~SampleConverter()
{
    soxr_delete(m_soxr);
}

size_t SampleConverter::outputCapacity(size_t frames) const
{
    // Example: 4096 frames at 48 kHz give floor(4096 × 16000 / 48000) = 1365, plus 64, so 1429.
    return static_cast<size_t>(std::floor(static_cast<double>(frames) * kSampleRate / m_inputRate)) + 64;
}

bool SampleConverter::process(const float *interleaved, size_t frames, Samples &out)
{
    if (!m_soxr)
        return false;
    if (frames == 0)
        return true;
    const float *input = interleaved;
    if (m_channels > 1) {
        m_firstChannel.resize(frames);
        for (size_t i = 0; i < frames; ++i)
            m_firstChannel[i] = interleaved[i * static_cast<size_t>(m_channels)];
        input = m_firstChannel.data();
    }
    const size_t before = out.size();
    size_t consumed = 0;
    while (consumed < frames) {
        const size_t start = out.size();
        // The vector grows by the largest output the remaining input can give, then shrinks to
        // what soxr actually produced.
        out.resize(start + outputCapacity(frames - consumed));
        size_t used = 0, produced = 0;
        if (soxr_process(m_soxr, input + consumed, frames - consumed, &used, out.data() + start,
                         out.size() - start, &produced)) {
            // On error, everything appended during this call is dropped, not just this pass, so
            // out is left as it was.
            out.resize(before);
            return false;
        }
        out.resize(start + produced);
        consumed += used;
        // Stops the loop when soxr neither takes input nor gives output, which would otherwise
        // repeat forever.
        if (used == 0 && produced == 0)
            break;
    }
    return true;
}

void SampleConverter::flush(Samples &out)
{
    if (!m_soxr)
        return;
    for (;;) {
        const size_t start = out.size();
        out.resize(start + 4096);
        size_t produced = 0;
        // A null input tells soxr the input has ended; it is called, 4096 samples at a time, until
        // it yields nothing more.
        soxr_process(m_soxr, nullptr, 0, nullptr, out.data() + start, 4096, &produced);
        out.resize(start + produced);
        if (produced == 0)
            break;
    }
}
