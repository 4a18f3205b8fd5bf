#pragma once
// Watching key events without taking them: globally (events addressed to other
// applications) and locally (events addressed to Parlo's own windows).

#include "core/KeyEvent.h"

#include <QtGlobal>

#include <compare>
#include <functional>
#include <optional>

class KeyEventMonitoring
{
public:
    // A monitor's token: a type of its own, so that a hot key's reference (GlobalHotKeys) is
    // never taken for one.
    struct MonitorToken
    {
        quint64 value = 0;
        friend auto operator<=>(const MonitorToken &, const MonitorToken &) = default;
    };
    using GlobalHandler = std::function<void(const KeyEvent &)>;
    // Returns true to consume the event: it then reaches no window.
    using LocalHandler = std::function<bool(const KeyEvent &)>;

    virtual ~KeyEventMonitoring() = default;

    // Whether global monitors may see other applications' events, and a request for it
    // (the platform may ask the user; the answer is not waited for).
    virtual bool listenAccessGranted() const = 0;
    virtual void requestListenAccess() = 0;

    // Handlers run on the main thread for the event types in mask (KeyEventMask). A monitor
    // the platform cannot provide gives none. Monitors may be removed from inside a handler.
    virtual std::optional<MonitorToken> addGlobalMonitor(quint32 mask, GlobalHandler handler) = 0;
    virtual std::optional<MonitorToken> addLocalMonitor(quint32 mask, LocalHandler handler) = 0;
    // A global monitor for the events of one key. A platform that hands out single keys rather
    // than the keyboard's stream (a Wayland compositor's key bindings) provides this one where
    // it cannot provide addGlobalMonitor; elsewhere it is addGlobalMonitor.
    virtual std::optional<MonitorToken> addGlobalKeyMonitor(quint16 keyCode, quint32 mask, GlobalHandler handler)
    {
        Q_UNUSED(keyCode);
        return addGlobalMonitor(mask, std::move(handler));
    }
    virtual void removeMonitor(MonitorToken token) = 0;

    // Where the desktop answers for a global key monitor only later (a compositor's key
    // bindings): its word, on the main thread, false when it turned the monitor down (nothing
    // of it is left then). Elsewhere a monitor handed out is in place.
    using MonitorAnswerHandler = std::function<void(MonitorToken, bool inForce)>;
    virtual void installMonitorAnswerHandler(MonitorAnswerHandler) {}
};
