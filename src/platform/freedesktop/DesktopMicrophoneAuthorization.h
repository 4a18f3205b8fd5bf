#pragma once

#include "platform/MicrophoneAuthorization.h"

// A plain Linux desktop has no per-application microphone permission: every process that can
// reach the sound server may record.
class DesktopMicrophoneAuthorization : public MicrophoneAuthorization
{
public:
    Status status() override { return Status::authorized; }
    QFuture<bool> requestAccess() override { return QtFuture::makeReadyFuture(true); }
};
