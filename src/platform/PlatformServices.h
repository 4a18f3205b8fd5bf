#pragma once
// Every outside service the application uses, as the narrow interfaces the services take.
// The application passes the Linux implementations; tests pass fakes.

class AccessibilityTrust;
class AudioEngine;
class AudioSources;
class DesktopNotifying;
class FocusedElementSource;
class FrontmostApplication;
class GlobalHotKeys;
class KeyEventMonitoring;
class KeyboardLayout;
class MicrophoneAuthorization;
class OverlayWindows;
class Pasteboarding;
class PrivacySettingsOpening;
class SleepNotifying;
class SoundPlaying;
class SyntheticKeyboard;
class WindowRaising;

#include "platform/ShortcutMechanism.h"

#include <functional>

struct PlatformServices
{
    FrontmostApplication &frontmost;
    AccessibilityTrust &trust;
    FocusedElementSource &focusedElements;
    SyntheticKeyboard &keyboard;
    Pasteboarding &pasteboard;
    SoundPlaying &sounds;
    MicrophoneAuthorization &microphone;
    PrivacySettingsOpening &privacy;
    AudioEngine &audioEngine;
    AudioSources &audioSources;
    SleepNotifying &sleep;
    GlobalHotKeys &hotKeys;
    KeyEventMonitoring &keyMonitoring;
    // The desktop's wish for less motion, asked each time the recording HUD appears.
    std::function<bool()> reduceMotion = {};
    // The recording HUD's window; none: no compositor, the primary screen, no restacking.
    OverlayWindows *overlay = nullptr;
    // Brings Parlo's own windows in front; none: Qt's raise and activate alone.
    WindowRaising *windowRaising = nullptr;
    // What the keyboard layout prints on each key; none: shortcuts use the key table's names.
    KeyboardLayout *keyboardLayout = nullptr;
    // The desktop's notifications; none: nothing is shown outside Parlo's own windows.
    DesktopNotifying *notifications = nullptr;
    // How the shortcut reaches Parlo in this session.
    ShortcutMechanism shortcutMechanism = {};
};
