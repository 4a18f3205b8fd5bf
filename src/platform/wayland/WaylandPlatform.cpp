#include "WaylandPlatform.h"

#include "DataControlClipboard.h"
#include "KWinActiveWindow.h"
#include "LayerShellOverlay.h"
#include "PortalShortcuts.h"
#include "SwayFocusedWindow.h"
#include "SwayIpc.h"
#include "SwayShortcuts.h"
#include "VirtualKeyboard.h"
#include "VirtualKeyboardPaste.h"
#include "platform/freedesktop/AtspiActiveWindow.h"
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

namespace {

bool isKdeSession()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':').contains(QLatin1String("KDE"));
}

// The clipboard through the compositor's data control, the primary selection through
// XWayland's: the windows that paste the primary selection on a key (the xterm family) are X11
// windows, and read it from XWayland.
class SelectionsApart : public Pasteboarding
{
public:
    SelectionsApart(Pasteboarding &clipboard, Pasteboarding &primary) : m_clipboard(clipboard), m_primary(primary) {}

    qint64 changeCount(Selection selection) const override { return of(selection).changeCount(selection); }
    std::optional<QString> string() const override { return m_clipboard.string(); }
    qint64 setString(const QString &text, Selection selection) override { return of(selection).setString(text, selection); }
    QFuture<PasteboardContents> snapshot(Selection selection) override { return of(selection).snapshot(selection); }
    qint64 setContents(const PasteboardContents &contents, Selection selection) override
    {
        return of(selection).setContents(contents, selection);
    }
    std::optional<qint64> requestsServed(Selection selection) const override
    {
        return of(selection).requestsServed(selection);
    }

private:
    Pasteboarding &of(Selection selection) const { return selection == Selection::clipboard ? m_clipboard : m_primary; }

    Pasteboarding &m_clipboard;
    Pasteboarding &m_primary;
};

} // namespace

struct WaylandPlatform::Parts
{
    SwayIpc sway;
    SwayFocusedWindow swayWindow{sway};
    AtspiFocusedElements focusedElements;
    // Where the compositor does not say which window is in front.
    AtspiActiveWindow activeWindow{focusedElements};
    // Plasma's compositor is KWin.
    std::unique_ptr<KWinActiveWindow> kwinWindow =
        !sway.isConnected() && isKdeSession() ? std::make_unique<KWinActiveWindow>(activeWindow) : nullptr;
    FrontmostApplication &front = sway.isConnected() ? static_cast<FrontmostApplication &>(swayWindow)
                                  : kwinWindow       ? static_cast<FrontmostApplication &>(*kwinWindow)
                                                     : activeWindow;
    VirtualKeyboard virtualKeyboard;
    VirtualKeyboardPaste keyboard{virtualKeyboard, [this] {
                                      if (sway.isConnected()) {
                                          const auto window = swayWindow.focusedWindow();
                                          return window ? window->appID : QString();
                                      }
                                      if (kwinWindow && kwinWindow->hasReported()) {
                                          const auto &window = kwinWindow->activeWindow();
                                          return window ? window->appID : QString();
                                      }
                                      return activeWindow.frontmostName();
                                  }};
    // Fields are reached over the accessibility bus on every compositor, with or without a
    // way to type (GNOME gives none: the text is then left on the clipboard, and said so).
    DesktopAccessibilityTrust trust{[] { return true; }};
    DataControlClipboard dataControl;
    // Qt's clipboard is the window system's (XWayland's for Parlo's X11 windows): only where
    // the compositor offers no data control.
    SystemPasteboard windowClipboard;
    SelectionsApart dataControlAndWindowPrimary{dataControl, windowClipboard};
    Pasteboarding &pasteboard =
        dataControl.isAvailable() ? static_cast<Pasteboarding &>(dataControlAndWindowPrimary) : windowClipboard;
    // One connection to the sound server for the recorder, the input list and the sounds.
    PulseConnection pulse;
    PulseSoundPlayer sounds{pulse};
    DesktopMicrophoneAuthorization microphone;
    DesktopPrivacySettings privacy;
    PulseAudioEngine audioEngine{pulse};
    PulseAudioSources audioSources{pulse};
    LogindSleepMonitor sleep;
    // sway's own bindings; else the desktop portal's global shortcuts where the desktop has
    // them; else none (the user binds `parlo --toggle`).
    SwayShortcuts swayShortcuts{sway};
    std::unique_ptr<PortalShortcuts> portalShortcuts =
        !sway.isConnected() && PortalShortcuts::offeredFor(qEnvironmentVariable("XDG_CURRENT_DESKTOP"))
            ? std::make_unique<PortalShortcuts>()
            : nullptr;
    GlobalHotKeys &hotKeys = portalShortcuts ? static_cast<GlobalHotKeys &>(*portalShortcuts) : swayShortcuts;
    KeyEventMonitoring &keyMonitoring =
        portalShortcuts ? static_cast<KeyEventMonitoring &>(*portalShortcuts) : swayShortcuts;
    ShortcutMechanism mechanism = sway.isConnected() ? ShortcutMechanism{ShortcutMechanism::Kind::swayBinding, true}
                                  : portalShortcuts
                                      ? ShortcutMechanism{ShortcutMechanism::Kind::globalShortcutsPortal, false}
                                      : ShortcutMechanism{ShortcutMechanism::Kind::desktopCommand, false};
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
                            d->sleep,       d->hotKeys,    d->keyMonitoring,
                            [motion = &d->motion] { return motion->reduceMotion(); },
                            d->overlay.isAvailable() ? &d->overlay : nullptr,
                            nullptr,
                            nullptr,
                            &d->notifications,
                            d->mechanism};
}
