#pragma once
// The keyboard capture behind the shortcut recorder: while active it takes every key event
// addressed to Parlo's own windows and reports the next shortcut, or nothing when the user
// cancels with Escape.
//
// A single modifier counts when the same modifier key changes twice (down, then up) with no
// key pressed in between; a modifier held while a key goes down makes a combination; a key
// without modifiers is reported as it is (the owner's validation rejects it).

#include "core/KeyShortcut.h"
#include "platform/KeyEventMonitoring.h"

#include <QObject>

#include <functional>
#include <optional>

class KeyCatcherCoordinator : public QObject
{
    Q_OBJECT

public:
    // Nothing (std::nullopt) means the user cancelled.
    using OnKey = std::function<void(const std::optional<KeyShortcut> &)>;

    // The monitoring service must outlive the coordinator.
    explicit KeyCatcherCoordinator(KeyEventMonitoring &monitoring, QObject *parent = nullptr);
    // Stops capture.
    ~KeyCatcherCoordinator() override;

    // Called on every redraw of the catcher with the recorder's state and latest callback:
    // starts capture when active, stops it (forgetting a pending modifier) when not.
    void update(bool active, OnKey onKey);

    bool isCapturing() const { return m_monitor.has_value(); }
    std::optional<quint16> pendingModifier() const { return m_pendingModifier; }

private:
    void start();
    void stop();
    bool handle(const KeyEvent &event);
    void report(const std::optional<KeyShortcut> &shortcut);

    KeyEventMonitoring &m_monitoring;
    OnKey m_onKey;
    std::optional<KeyEventMonitoring::MonitorToken> m_monitor;
    std::optional<quint16> m_pendingModifier;
};
