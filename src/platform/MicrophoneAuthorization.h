#pragma once

#include <QFuture>

// Whether the desktop lets this process record from the microphone.
class MicrophoneAuthorization
{
public:
    enum class Status { authorized, notDetermined, denied, restricted };

    virtual ~MicrophoneAuthorization() = default;
    virtual Status status() = 0;
    // Asks for access, prompting when the desktop has not decided yet; the future gives the
    // answer.
    virtual QFuture<bool> requestAccess() = 0;
};
