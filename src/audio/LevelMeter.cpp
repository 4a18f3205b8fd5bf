/*
 * Computes a block's loudness on a 0…1 scale and keeps a smoothed value of it under a lock, for
 * display.
 */
#include "LevelMeter.h"

#include <algorithm>
#include <cmath>

float LevelMeter::levelOf(const float *samples, size_t count)
{
    if (count == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(count));
    // Worked numbers: an RMS of 0.1 is −20 dB, giving (−20 + 50) / 40 = 0.75. The 0.00001 floor
    // (−100 dB) keeps silence from taking log10 of zero, and the clamp then sends it to 0.
    const double level = (20 * std::log10(std::max(rms, 0.00001)) + 50) / 40;
    return float(std::clamp(level, 0.0, 1.0));
}

void LevelMeter::update(const float *samples, size_t count)
{
    if (count == 0)
        return;
    const float level = levelOf(samples, count);
    std::lock_guard guard(m_lock);
    if (m_smoothed < level)
        m_smoothed = level;
    else
        m_smoothed = 0.8f * m_smoothed + 0.2f * level;
}

void LevelMeter::reset()
{
    std::lock_guard guard(m_lock);
    m_smoothed = 0;
}

float LevelMeter::value() const
{
    std::lock_guard guard(m_lock);
    return m_smoothed;
}
