#pragma once
// The samples of the recording in progress, shared between the capture thread (append) and
// the main thread (take, clear). Every access is under the buffer's own lock.

#include "core/DictationTypes.h"

#include <cstddef>
#include <mutex>

class SampleBuffer
{
public:
    // Appends all count values when the total stays within limit and answers true;
    // otherwise appends nothing and answers false.
    bool append(const float *values, size_t count, size_t limit);
    // All samples, leaving the buffer empty.
    Samples take();
    void clear();
    size_t size() const;

private:
    mutable std::mutex m_lock;
    Samples m_samples;
};
