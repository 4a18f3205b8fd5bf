#include "LevelHistory.h"

#include <algorithm>

const LevelHistory::Samples &LevelHistory::push(double seconds, float level)
{
    m_displayed = level;
    // The tolerance keeps a push exactly 0.05 s later from losing to rounding (0.15 − 0.1).
    if (seconds - m_lastPush >= kInterval - 1e-9) {
        std::rotate(m_samples.begin(), m_samples.begin() + 1, m_samples.end());
        m_samples.back() = m_displayed;
        m_lastPush = seconds;
    }
    return m_samples;
}
