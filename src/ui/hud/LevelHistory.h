#pragma once

#include <array>

// The waveform's last 1.4 s of input levels. Levels are handed in as often as the view
// redraws, but the history advances at most every 0.05 s, so the bars scroll at an even
// pace whatever the frame rate.
class LevelHistory
{
public:
    static constexpr int kCount = 28;
    static constexpr double kInterval = 0.05;
    using Samples = std::array<float, kCount>;

    // Hands in `level` at `seconds` (any steady clock) and returns the samples, oldest first.
    const Samples &push(double seconds, float level);

    const Samples &samples() const { return m_samples; }
    double lastPush() const { return m_lastPush; }
    float displayed() const { return m_displayed; }

private:
    Samples m_samples{};
    double m_lastPush = -1e300; // the distant past
    float m_displayed = 0.f;
};
