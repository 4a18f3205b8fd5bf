#pragma once
// Whether this application may record the microphone.

#include <QFuture>

class MicrophoneAuthorization
{
public:
    enum class Status { authorized, notDetermined, denied };

    virtual ~MicrophoneAuthorization() = default;
    virtual Status microphoneStatus() const = 0;
    // Asks for access (the system may ask the user); the future gives the answer.
    virtual QFuture<bool> requestMicrophoneAccess() = 0;
};
