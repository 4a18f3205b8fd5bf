#pragma once
// The Linux (X11, AT-SPI, PulseAudio, logind) implementations of every platform service,
// created together once by the application.

#include "platform/PlatformServices.h"

#include <memory>

class LinuxPlatform
{
public:
    LinuxPlatform();
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform &) = delete;
    LinuxPlatform &operator=(const LinuxPlatform &) = delete;

    PlatformServices services();

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};
