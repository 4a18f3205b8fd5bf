#pragma once
// The services an X11 and a Wayland session share, created once by either: the focused field
// over AT-SPI, the sound server (one connection for the recorder, the input list and the
// sounds), logind's sleep notices, the desktop's privacy settings, its reduce-motion wish and
// its notifications.

#include "AtspiFocusedElements.h"
#include "DesktopMicrophoneAuthorization.h"
#include "DesktopMotionPreference.h"
#include "DesktopPrivacySettings.h"
#include "FreedesktopNotifications.h"
#include "LogindSleepMonitor.h"
#include "PulseAudioInput.h"
#include "PulseConnection.h"
#include "PulseSoundPlayer.h"
#include "platform/PlatformServices.h"

struct DesktopServices
{
    AtspiFocusedElements focusedElements;
    PulseConnection pulse;
    PulseSoundPlayer sounds{pulse};
    DesktopMicrophoneAuthorization microphone;
    DesktopPrivacySettings privacy;
    PulseAudioEngine audioEngine{pulse};
    PulseAudioSources audioSources{pulse};
    LogindSleepMonitor sleep;
    DesktopMotionPreference motion;
    FreedesktopNotifications notifications;

    // Every platform service: these shared ones with what the session itself provides (each of
    // a type of its own, so none can take another's place). The session adds its optional
    // ones (overlay, window raising, keyboard layout, shortcut mechanism) to the result.
    PlatformServices with(FrontmostApplication &frontmost, AccessibilityTrust &trust, SyntheticKeyboard &keyboard,
                          Pasteboarding &pasteboard, GlobalHotKeys &hotKeys, KeyEventMonitoring &keyMonitoring);
};
