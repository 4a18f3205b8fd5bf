#pragma once
// Watching key events without taking them: globally (events addressed to other
// applications) and locally (events addressed to Parlo's own windows).

#include "core/KeyEvent.h"

#include <functional>
#include <optional>

class KeyEventMonitoring
{
public:
    using MonitorToken = quint64;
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
};
