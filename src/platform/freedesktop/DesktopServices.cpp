/*
 * Bundles this object's shared members with the session's own services into one PlatformServices
 * holding references to them, so the result stays valid only while this DesktopServices lives.
 * reduceMotion is a lambda that reads the motion preference anew on each call.
 */
#include "DesktopServices.h"

PlatformServices DesktopServices::with(FrontmostApplication &frontmost, AccessibilityTrust &trust,
                                       SyntheticKeyboard &keyboard, Pasteboarding &pasteboard, GlobalHotKeys &hotKeys,
                                       KeyEventMonitoring &keyMonitoring)
{
    return PlatformServices{
        .frontmost = frontmost,
        .trust = trust,
        .focusedElements = focusedElements,
        .keyboard = keyboard,
        .pasteboard = pasteboard,
        .sounds = sounds,
        .microphone = microphone,
        .privacy = privacy,
        .audioEngine = audioEngine,
        .audioSources = audioSources,
        .sleep = sleep,
        .hotKeys = hotKeys,
        .keyMonitoring = keyMonitoring,
        .reduceMotion = [this] { return motion.reduceMotion(); },
        .notifications = &notifications,
    };
}
