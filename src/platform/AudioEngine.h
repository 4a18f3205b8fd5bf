#pragma once
// The sound system's capture side, as the recorder needs it: one engine object per recording
// that picks an input, tells its format, and delivers float buffers to a tap on its own thread.

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>

// The sample rate and channel count of an input. A rate that is not above 0 or no channels
// means there is no usable input.
struct AudioFormat
{
    double sampleRate = 0;
    int channels = 0;

    bool isUsable() const { return sampleRate > 0 && channels > 0; }
};

// One capture, from creation to tear-down. Destroying it removes the tap and stops capture;
// once the destructor has returned, neither the tap nor the change handler runs again.
class AudioCapture
{
public:
    // Interleaved float frames in the input format, called on the capture thread.
    using Tap = std::function<void(const float *interleaved, size_t frames)>;
    // The input changed under the capture (device switched or gone, stream lost, server gone).
    // Called on the capture thread; may be called more than once.
    using ChangeHandler = std::function<void()>;

    virtual ~AudioCapture() = default;

    // Records from this device instead of the default input. An id the system does not know
    // leaves the default input in place; there is no result.
    virtual void setInputDevice(quint32 deviceID) = 0;
    // The format buffers will have. Not usable when there is no input; when the sound
    // system itself failed, failure() says why.
    virtual AudioFormat inputFormat() = 0;
    // Starts delivering buffers to tap. Answers the sound system's description of the
    // failure, or an empty string on success.
    virtual QString start(Tap tap, ChangeHandler changed) = 0;
    // The sound system's description of the last failure, empty when there was none.
    virtual QString failure() const = 0;
};

class AudioEngine
{
public:
    virtual ~AudioEngine() = default;
    // A new capture object. Null when the sound system cannot be used at all; failure then
    // holds its description.
    virtual std::unique_ptr<AudioCapture> createCapture(QString &failure) = 0;
};
