#pragma once
// Every outside service the application uses, as the narrow interfaces the services take.
// The application passes the Linux implementations; tests pass fakes.

class AccessibilityTrust;
class AudioEngine;
class AudioSources;
class FocusedElementSource;
class FrontmostApplication;
class GlobalHotKeys;
class KeyEventMonitoring;
class MicrophoneAuthorization;
class Pasteboarding;
class PrivacySettings;
class SleepNotifying;
class SoundPlaying;
class SyntheticKeyboard;

struct PlatformServices
{
    FrontmostApplication &frontmost;
    AccessibilityTrust &trust;
    FocusedElementSource &focusedElements;
    SyntheticKeyboard &keyboard;
    Pasteboarding &pasteboard;
    SoundPlaying &sounds;
    MicrophoneAuthorization &microphone;
    PrivacySettings &privacy;
    AudioEngine &audioEngine;
    AudioSources &audioSources;
    SleepNotifying &sleep;
    GlobalHotKeys &hotKeys;
    KeyEventMonitoring &keyMonitoring;
};
