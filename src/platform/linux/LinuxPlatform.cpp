/*
 * Creates every Linux platform service once, inside one Parts struct owned through a unique_ptr,
 * and hands them out by reference from services(). The services live exactly as long as the
 * LinuxPlatform, so callers must not keep the references past its destruction.
 */
#include "LinuxPlatform.h"

#include "AtspiFocusedElements.h"
#include "DesktopMicrophoneAuthorization.h"
#include "DesktopMotionPreference.h"
#include "DesktopPrivacySettings.h"
#include "FreedesktopNotifications.h"
#include "LinuxAccessibilityTrust.h"
#include "LogindSleepMonitor.h"
#include "PulseAudioInput.h"
#include "PulseSoundPlayer.h"
#include "SystemPasteboard.h"
#include "X11ActiveWindow.h"
#include "X11Hotkeys.h"
#include "X11OverlayWindows.h"
#include "X11WindowRaiser.h"
#include "XTestKeyboard.h"

// Member order matters: each member is built after those above it and destroyed before them. So
// activeWindow outlives keyboard, and keyboard outlives trust, as their constructors require.
struct LinuxPlatform::Parts
{
    X11ActiveWindow activeWindow;
    XTestKeyboard keyboard{activeWindow};
    LinuxAccessibilityTrust trust{keyboard};
    AtspiFocusedElements focusedElements;
    SystemPasteboard pasteboard;
    PulseSoundPlayer sounds;
    DesktopMicrophoneAuthorization microphone;
    DesktopPrivacySettings privacy;
    PulseAudioEngine audioEngine;
    PulseAudioSources audioSources;
    LogindSleepMonitor sleep;
    X11Hotkeys hotkeys;
    DesktopMotionPreference motion;
    X11OverlayWindows overlay;
    X11WindowRaiser windowRaiser;
    FreedesktopNotifications notifications;
};

LinuxPlatform::LinuxPlatform() : d(std::make_unique<Parts>()) {}

LinuxPlatform::~LinuxPlatform() = default;

PlatformServices LinuxPlatform::services()
{
    // hotkeys fills three slots, once per interface it serves. The motion lambda captures a
    // pointer into Parts and is valid only while this platform lives.
    return PlatformServices{d->activeWindow, d->trust,     d->focusedElements, d->keyboard,     d->pasteboard,
                            d->sounds,       d->microphone, d->privacy,        d->audioEngine, d->audioSources,
                            d->sleep,        d->hotkeys,   d->hotkeys,
                            [motion = &d->motion] { return motion->reduceMotion(); }, &d->overlay,
                            &d->windowRaiser, &d->hotkeys, &d->notifications};
}
