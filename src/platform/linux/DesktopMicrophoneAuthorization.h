#pragma once
// A plain Linux desktop has no per-application microphone permission: any application the
// user runs may record.

#include "platform/MicrophoneAuthorization.h"

#include <QFuture>

class DesktopMicrophoneAuthorization : public MicrophoneAuthorization
{
public:
    Status microphoneStatus() const override { return Status::authorized; }
    QFuture<bool> requestMicrophoneAccess() override { return QtFuture::makeReadyFuture(true); }
};
