/*
 * Builds every service of a Wayland session once, in Parts, whose field order is the construction
 * order. The probes (sway IPC, data control, layer shell) come first, chooseWaylandServices turns
 * their answers into choices, and each service is then bound by reference to one of the
 * alternatives built. services() passes those references to DesktopServices and adds the overlay
 * and the shortcut mechanism. SelectionsApart sends clipboard requests to data control and
 * primary-selection requests to the X11 clipboard.
 */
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
#include "WaylandChoices.h"
#include "platform/freedesktop/AtspiActiveWindow.h"
#include "platform/freedesktop/DesktopAccessibilityTrust.h"
#include "platform/freedesktop/DesktopServices.h"
#include "platform/freedesktop/SystemPasteboard.h"

namespace {

// The clipboard through the compositor's data control, the primary selection through
// XWayland's: the windows that paste the primary selection on a key (the xterm family) are X11
// windows, and read it from XWayland.
class SelectionsApart : public Pasteboarding
{
public:
    // Holds references and owns neither; in Parts both are fields declared earlier, so they
    // outlive it.
    SelectionsApart(Pasteboarding &clipboard, Pasteboarding &primary) : m_clipboard(clipboard), m_primary(primary) {}

    qint64 changeCount(Selection selection) const override { return of(selection).changeCount(selection); }
    // string() takes no selection and reads the clipboard side only.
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
    // Every selection other than the clipboard goes to the primary side.
    Pasteboarding &of(Selection selection) const { return selection == Selection::clipboard ? m_clipboard : m_primary; }

    Pasteboarding &m_clipboard;
    Pasteboarding &m_primary;
};

} // namespace

// Members are initialized in declaration order, so each initializer may only use fields above it:
// choices reads sway, dataControl and overlay, and front reads swayWindow, kwinWindow and
// activeWindow. Moving a field below its user would read it before construction.
struct WaylandPlatform::Parts
{
    // First what the session offers, then the choices made from it, then the services as chosen.
    SwayIpc sway;
    DataControlClipboard dataControl;
    LayerShellOverlay overlay;
    // XDG_CURRENT_DESKTOP is read twice, once for the Plasma test and once for the portal's offer.
    const WaylandChoices choices = chooseWaylandServices({
        .swayIpc = sway.isConnected(),
        .kdeSession = isKdeDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP")),
        .portalShortcuts = PortalShortcuts::offeredFor(qEnvironmentVariable("XDG_CURRENT_DESKTOP")),
        .dataControl = dataControl.isAvailable(),
        .layerShell = overlay.isAvailable(),
    });
    using WindowInFront = WaylandChoices::WindowInFront;

    DesktopServices desktop;
    SwayFocusedWindow swayWindow{sway};
    AtspiActiveWindow activeWindow{desktop.focusedElements};
    // Built only when the choices pick the KWin script, and given the accessibility-bus tracker.
    std::unique_ptr<KWinActiveWindow> kwinWindow = choices.windowInFront == WindowInFront::kwinScript
                                                       ? std::make_unique<KWinActiveWindow>(activeWindow)
                                                       : nullptr;
    // Sway tree if chosen, else the KWin script if it was built, else the accessibility bus;
    // swayWindow and activeWindow exist even when not picked.
    FrontmostApplication &front = choices.windowInFront == WindowInFront::swayTree ? static_cast<FrontmostApplication &>(swayWindow)
                                  : kwinWindow ? static_cast<FrontmostApplication &>(*kwinWindow)
                                               : activeWindow;
    VirtualKeyboard virtualKeyboard;
    // The lambda captures this and runs only when a paste is made, after Parts is fully built,
    // because frontAppID reads choices and the window trackers.
    VirtualKeyboardPaste keyboard{virtualKeyboard, [this] { return frontAppID(); }};
    // Fields are reached over the accessibility bus on every compositor, with or without a
    // way to type (GNOME gives none: the text is then left on the clipboard, and said so).
    DesktopAccessibilityTrust trust{[] { return true; }};
    SystemPasteboard windowClipboard;
    SelectionsApart dataControlAndWindowPrimary{dataControl, windowClipboard};
    // Without data control both selections go through the X11 clipboard.
    Pasteboarding &pasteboard = choices.dataControlClipboard ? static_cast<Pasteboarding &>(dataControlAndWindowPrimary)
                                                             : windowClipboard;
    SwayShortcuts swayShortcuts{sway};
    // The portal exists only when its kind is chosen; otherwise swayShortcuts serves both global
    // hot keys and key monitoring.
    std::unique_ptr<PortalShortcuts> portalShortcuts =
        choices.shortcuts.kind == ShortcutMechanism::Kind::globalShortcutsPortal ? std::make_unique<PortalShortcuts>()
                                                                                 : nullptr;
    GlobalHotKeys &hotKeys = portalShortcuts ? static_cast<GlobalHotKeys &>(*portalShortcuts) : swayShortcuts;
    KeyEventMonitoring &keyMonitoring =
        portalShortcuts ? static_cast<KeyEventMonitoring &>(*portalShortcuts) : swayShortcuts;

    // The app id of the window in front, which picks the paste keystroke.
    QString frontAppID()
    {
        if (choices.windowInFront == WindowInFront::swayTree) {
            const auto window = swayWindow.focusedWindow();
            return window ? window->appID : QString();
        }
        // Until the KWin script has reported a window, the accessibility bus's frontmost name
        // stands in.
        if (kwinWindow && kwinWindow->hasReported()) {
            const auto &window = kwinWindow->activeWindow();
            return window ? window->appID : QString();
        }
        return activeWindow.frontmostName();
    }
};

// Every probe and service runs its constructor here, in field order.
WaylandPlatform::WaylandPlatform() : d(std::make_unique<Parts>()) {}

WaylandPlatform::~WaylandPlatform() = default;

PlatformServices WaylandPlatform::services()
{
    PlatformServices services =
        d->desktop.with(d->front, d->trust, d->keyboard, d->pasteboard, d->hotKeys, d->keyMonitoring);
    // Null when layer shell is not chosen, so the HUD is an ordinary window.
    services.overlay = d->choices.layerShellOverlay ? &d->overlay : nullptr;
    services.shortcutMechanism = d->choices.shortcuts;
    return services;
}
