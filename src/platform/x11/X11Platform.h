#pragma once
// The Linux (X11, AT-SPI, PulseAudio, logind) implementations of every platform service,
// created together once by the application.

#include "platform/SessionPlatform.h"

#include <memory>

class X11Platform : public SessionPlatform
{
public:
    X11Platform();
    ~X11Platform() override;
    X11Platform(const X11Platform &) = delete;
    X11Platform &operator=(const X11Platform &) = delete;

    PlatformServices services() override;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};
