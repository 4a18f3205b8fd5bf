#pragma once
// Global shortcuts on an X11 display, on a connection of its own:
// - a key combination is a passive grab of the key on the root window, once for every
//   combination of the lock modifiers (Caps Lock, Num Lock), so it works whatever their state;
//   detectable auto-repeat makes a held key give repeated presses and one release;
// - the global monitor reads XInput 2 raw key events: no grab, the focused application
//   still gets the key; listen access is always granted on X11; while the X input focus is
//   on one of Parlo's own windows, their keys are left to the local monitors;
// - the local monitors are an application-wide Qt event filter (ApplicationKeyMonitor);
//   while one takes key-downs, raw key events are read as well: a press the server keeps
//   from every window (Ctrl+Alt+F1, the switch to a text console) reaches it from there;
// - stored key codes are physical keys, found by their XKB names (AC01, RWIN…), so a
//   shortcut means the same key under every layout; the layout only decides its label, and
//   XKB's notifications of a new keymap or another layout group say when that changes.
// The connection's events are read on the main thread when its socket becomes readable.

#include "platform/GlobalHotKeys.h"
#include "platform/KeyEventMonitoring.h"
#include "platform/KeyboardLayout.h"

#include <QObject>

#include <memory>

class X11HotKeys : public QObject, public GlobalHotKeys, public KeyEventMonitoring, public KeyboardLayout
{
    Q_OBJECT

public:
    // Connects to the display named by $DISPLAY. Without one, nothing global can be
    // registered (registrations fail, global monitors are not created); local monitors work.
    explicit X11HotKeys(QObject *parent = nullptr);
    ~X11HotKeys() override;

    bool isConnected() const;

    void installHandler(Handler handler) override;
    std::optional<HotKeyRef> registerHotKey(quint32 keyCode, quint32 modifiers) override;
    void unregisterHotKey(HotKeyRef ref) override;

    bool listenAccessGranted() const override { return true; }
    void requestListenAccess() override {}
    std::optional<MonitorToken> addGlobalMonitor(quint32 mask, GlobalHandler handler) override;
    std::optional<MonitorToken> addLocalMonitor(quint32 mask, LocalHandler handler) override;
    void removeMonitor(MonitorToken token) override;

    std::optional<KeyShortcut::KeyCap> keyCap(quint32 keyCode) override;
    void setChangeHandler(std::function<void()> handler) override;
    // The X key code of the physical key with the stored code; none when absent.
    std::optional<unsigned> xKeycode(quint32 keyCode) const;

private:
    struct Private;

    // The stored code of the physical key with this X key code (for the keys typed into
    // Parlo's own windows); none when absent.
    std::optional<quint16> storedKeyCode(unsigned xKeycode) const;
    void processEvents();
    void scheduleProcessEvents();
    // A request that waits for its reply reads the events that came before the reply into
    // Xlib's queue, where the socket notifier never sees them: a key release would wait
    // there for the next key press. Called after every such request outside processEvents.
    void processQueuedEventsSoon() const;

    std::unique_ptr<Private> d;
};
