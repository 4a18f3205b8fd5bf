#pragma once
// Streaming conversion of captured audio to the recogniser's format: the first channel
// only, resampled to 16 kHz, 32-bit float. The resampler keeps its state across buffers,
// so a recording converted buffer by buffer equals the same audio converted at once.

#include "core/DictationTypes.h"

#include <memory>

struct soxr;

class SampleConverter
{
public:
    // inputRate in Hz (> 0), channels ≥ 1. isValid() is false when the resampler refuses them.
    SampleConverter(double inputRate, int channels);
    ~SampleConverter();
    SampleConverter(const SampleConverter &) = delete;
    SampleConverter &operator=(const SampleConverter &) = delete;

    bool isValid() const { return m_soxr != nullptr; }
    double inputRate() const { return m_inputRate; }
    int channels() const { return m_channels; }

    // Room for the output of `frames` input frames: the whole part of
    // frames × 16000 / inputRate, plus 64 frames for what the resampler carries over.
    size_t outputCapacity(size_t frames) const;

    // Converts interleaved float frames and appends the output to `out`.
    // False when the resampler reports an error; `out` is then left as it was.
    bool process(const float *interleaved, size_t frames, Samples &out);
    // Drains what the resampler still holds (end of the recording).
    void flush(Samples &out);

private:
    double m_inputRate;
    int m_channels;
    soxr *m_soxr = nullptr;
    std::vector<float> m_firstChannel;
};
