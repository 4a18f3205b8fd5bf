#include "X11Platform.h"

#include "platform/freedesktop/AtspiFocusedElements.h"
#include "platform/freedesktop/DesktopMicrophoneAuthorization.h"
#include "platform/freedesktop/DesktopMotionPreference.h"
#include "platform/freedesktop/DesktopPrivacySettings.h"
#include "platform/freedesktop/FreedesktopNotifications.h"
#include "platform/freedesktop/DesktopAccessibilityTrust.h"
#include "platform/freedesktop/LogindSleepMonitor.h"
#include "platform/freedesktop/PulseAudioInput.h"
#include "platform/freedesktop/PulseConnection.h"
#include "platform/freedesktop/PulseSoundPlayer.h"
#include "platform/freedesktop/SystemPasteboard.h"
#include "X11ActiveWindow.h"
#include "X11HotKeys.h"
#include "X11OverlayWindows.h"
#include "X11WindowRaiser.h"
#include "XTestKeyboard.h"

struct X11Platform::Parts
{
    X11ActiveWindow activeWindow;
    XTestKeyboard keyboard{activeWindow};
    DesktopAccessibilityTrust trust{[this] { return keyboard.isAvailable(); }};
    AtspiFocusedElements focusedElements;
    SystemPasteboard pasteboard;
    // One connection to the sound server for the recorder, the input list and the sounds.
    PulseConnection pulse;
    PulseSoundPlayer sounds{pulse};
    DesktopMicrophoneAuthorization microphone;
    DesktopPrivacySettings privacy;
    PulseAudioEngine audioEngine{pulse};
    PulseAudioSources audioSources{pulse};
    LogindSleepMonitor sleep;
    X11HotKeys hotKeys;
    DesktopMotionPreference motion;
    X11OverlayWindows overlay;
    X11WindowRaiser windowRaiser;
    FreedesktopNotifications notifications;
};

X11Platform::X11Platform() : d(std::make_unique<Parts>()) {}

X11Platform::~X11Platform() = default;

PlatformServices X11Platform::services()
{
    return PlatformServices{
        .frontmost = d->activeWindow,
        .trust = d->trust,
        .focusedElements = d->focusedElements,
        .keyboard = d->keyboard,
        .pasteboard = d->pasteboard,
        .sounds = d->sounds,
        .microphone = d->microphone,
        .privacy = d->privacy,
        .audioEngine = d->audioEngine,
        .audioSources = d->audioSources,
        .sleep = d->sleep,
        .hotKeys = d->hotKeys,
        .keyMonitoring = d->hotKeys,
        .reduceMotion = [motion = &d->motion] { return motion->reduceMotion(); },
        .overlay = &d->overlay,
        .windowRaising = &d->windowRaiser,
        .keyboardLayout = &d->hotKeys,
        .notifications = &d->notifications,
    };
}
