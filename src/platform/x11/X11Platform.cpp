#include "X11Platform.h"

#include "platform/freedesktop/DesktopAccessibilityTrust.h"
#include "platform/freedesktop/DesktopServices.h"
#include "platform/freedesktop/SystemPasteboard.h"
#include "X11ActiveWindow.h"
#include "X11HotKeys.h"
#include "X11OverlayWindows.h"
#include "X11WindowRaiser.h"
#include "XTestKeyboard.h"

struct X11Platform::Parts
{
    DesktopServices desktop;
    X11ActiveWindow activeWindow;
    XTestKeyboard keyboard{activeWindow};
    DesktopAccessibilityTrust trust{[this] { return keyboard.isAvailable(); }};
    SystemPasteboard pasteboard;
    X11HotKeys hotKeys;
    X11OverlayWindows overlay;
    X11WindowRaiser windowRaiser;
};

X11Platform::X11Platform() : d(std::make_unique<Parts>()) {}

X11Platform::~X11Platform() = default;

PlatformServices X11Platform::services()
{
    // The key grabs also watch lone modifiers and know what the layout prints on each key.
    PlatformServices services =
        d->desktop.with(d->activeWindow, d->trust, d->keyboard, d->pasteboard, d->hotKeys, d->hotKeys);
    services.overlay = &d->overlay;
    services.windowRaising = &d->windowRaiser;
    services.keyboardLayout = &d->hotKeys;
    return services;
}
