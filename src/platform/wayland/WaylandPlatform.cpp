#include "WaylandPlatform.h"

#include "DataControlClipboard.h"
#include "LayerShellOverlay.h"
#include "SwayFocusedWindow.h"
#include "SwayIpc.h"
#include "SwayShortcuts.h"
#include "VirtualKeyboard.h"
#include "VirtualKeyboardPaste.h"
#include "platform/linux/AtspiActiveWindow.h"
#include "platform/linux/AtspiFocusedElements.h"
#include "platform/linux/DesktopMicrophoneAuthorization.h"
#include "platform/linux/DesktopMotionPreference.h"
#include "platform/linux/DesktopPrivacySettings.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/LinuxAccessibilityTrust.h"
#include "platform/linux/LogindSleepMonitor.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/linux/PulseSoundPlayer.h"
#include "platform/linux/SystemPasteboard.h"

struct WaylandPlatform::Parts
{
    SwayIpc sway;
    SwayFocusedWindow frontmost{sway};
    VirtualKeyboard virtualKeyboard;
    VirtualKeyboardPaste keyboard{virtualKeyboard, [this] {
                                      if (!sway.isConnected())
                                          return activeWindow.frontmostName();
                                      const auto window = frontmost.focusedWindow();
                                      return window ? window->appID : QString();
                                  }};
    LinuxAccessibilityTrust trust{[this] { return virtualKeyboard.isAvailable(); }};
    AtspiFocusedElements focusedElements;
    // Where the compositor does not say which window is in front.
    AtspiActiveWindow activeWindow{focusedElements};
    FrontmostApplication &front = sway.isConnected() ? static_cast<FrontmostApplication &>(frontmost) : activeWindow;
    DataControlClipboard dataControl;
    // Qt's clipboard is the window system's (XWayland's for Parlo's X11 windows): only where
    // the compositor offers no data control.
    SystemPasteboard windowClipboard;
    Pasteboarding &pasteboard = dataControl.isAvailable() ? static_cast<Pasteboarding &>(dataControl) : windowClipboard;
    PulseSoundPlayer sounds;
    DesktopMicrophoneAuthorization microphone;
    DesktopPrivacySettings privacy;
    PulseAudioEngine audioEngine;
    PulseAudioSources audioSources;
    LogindSleepMonitor sleep;
    SwayShortcuts shortcuts{sway};
    DesktopMotionPreference motion;
    LayerShellOverlay overlay;
    FreedesktopNotifications notifications;
};

WaylandPlatform::WaylandPlatform() : d(std::make_unique<Parts>()) {}

WaylandPlatform::~WaylandPlatform() = default;

PlatformServices WaylandPlatform::services()
{
    return PlatformServices{d->front,       d->trust,      d->focusedElements, d->keyboard, d->pasteboard,
                            d->sounds,      d->microphone, d->privacy,         d->audioEngine, d->audioSources,
                            d->sleep,       d->shortcuts,  d->shortcuts,
                            [motion = &d->motion] { return motion->reduceMotion(); },
                            d->overlay.isAvailable() ? &d->overlay : nullptr,
                            nullptr,
                            nullptr,
                            &d->notifications,
                            d->sway.isConnected()
                                ? ShortcutMechanism{ShortcutMechanism::Kind::swayBinding, true}
                                : ShortcutMechanism{ShortcutMechanism::Kind::desktopCommand, false}};
}
