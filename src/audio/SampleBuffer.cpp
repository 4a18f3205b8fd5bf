#include "SampleBuffer.h"

bool SampleBuffer::append(const float *values, size_t count, size_t limit)
{
    std::lock_guard guard(m_lock);
    if (m_samples.size() + count > limit)
        return false;
    // Room for the whole limit at once: the pages are only committed as samples land in
    // them, and the capture thread never copies a growing recording.
    if (m_samples.capacity() < limit)
        m_samples.reserve(limit);
    m_samples.insert(m_samples.end(), values, values + count);
    return true;
}

Samples SampleBuffer::take()
{
    std::lock_guard guard(m_lock);
    Samples taken;
    taken.swap(m_samples);
    return taken;
}

void SampleBuffer::clear()
{
    std::lock_guard guard(m_lock);
    m_samples.clear();
}

size_t SampleBuffer::size() const
{
    std::lock_guard guard(m_lock);
    return m_samples.size();
}
