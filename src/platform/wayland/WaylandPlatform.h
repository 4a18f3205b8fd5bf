#pragma once
// The platform services in a Wayland session. Wayland gives a client no global keys, no
// other windows and no clipboard in the background, so each service uses what the compositor
// offers beside the core protocol: on sway its IPC for the shortcut and the window in front;
// on KWin the desktop portal's global shortcuts and a KWin script for the window in front;
// the virtual-keyboard protocol (KWin's fake input) for the paste keystroke; the data-control
// protocol for the clipboard. AT-SPI (the focused field), PulseAudio, logind and the desktop
// portal's settings are the same as in an X11 session.

#include "platform/SessionPlatform.h"

#include <memory>

class WaylandPlatform : public SessionPlatform
{
public:
    WaylandPlatform();
    ~WaylandPlatform() override;

    PlatformServices services() override;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};
