#pragma once
// The Linux (X11, AT-SPI, PulseAudio, logind) implementations of every platform service,
// created together once by the application.

#include "platform/SessionPlatform.h"

#include <memory>

class LinuxPlatform : public SessionPlatform
{
public:
    LinuxPlatform();
    ~LinuxPlatform() override;
    LinuxPlatform(const LinuxPlatform &) = delete;
    LinuxPlatform &operator=(const LinuxPlatform &) = delete;

    PlatformServices services() override;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};
