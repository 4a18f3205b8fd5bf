#pragma once
// The smoothed input level shown by the recording HUD: written by the capture thread,
// read by the main thread, each under the meter's own lock.

#include <cstddef>
#include <mutex>

class LevelMeter
{
public:
    // The level of a block: its RMS in dBFS mapped linearly from −50…−10 dB to 0…1.
    static float levelOf(const float *samples, size_t count);

    // Rises at once to a louder block's level, decays by a fifth towards a quieter one.
    // An empty block changes nothing.
    void update(const float *samples, size_t count);
    void reset();
    float value() const;

private:
    mutable std::mutex m_lock;
    float m_smoothed = 0;
};
