/*
 * Captures key events meant for Parlo's own windows through one local monitor while the recorder
 * is active: update() stores the newest callback and starts or stops the monitor, handle() turns
 * modifier changes and key presses into a shortcut, and report() passes it to the callback.
 */
#include "KeyCatcherCoordinator.h"

#include <QPointer>

namespace {
constexpr quint16 kEscapeKeyCode = 53;
}

KeyCatcherCoordinator::KeyCatcherCoordinator(KeyEventMonitoring &monitoring, QObject *parent)
    : QObject(parent), m_monitoring(monitoring)
{
}

KeyCatcherCoordinator::~KeyCatcherCoordinator()
{
    stop();
}

// Stored before start(), so a capture already running reports to the newest callback.
void KeyCatcherCoordinator::update(bool active, OnKey onKey)
{
    m_onKey = std::move(onKey);
    if (active)
        start();
    else
        stop();
}

void KeyCatcherCoordinator::start()
{
    // Called on every redraw; a second monitor would report each key twice.
    if (m_monitor)
        return;
    m_monitor = m_monitoring.addLocalMonitor(KeyEventMask::keyDown | KeyEventMask::flagsChanged,
                                             [self = QPointer<KeyCatcherCoordinator>(this)](const KeyEvent &event) {
                                                 return self ? self->handle(event) : false;
                                             });
}

void KeyCatcherCoordinator::stop()
{
    if (m_monitor)
        m_monitoring.removeMonitor(*m_monitor);
    m_monitor.reset();
    // A later capture starts with no half-done tap.
    m_pendingModifier.reset();
}

bool KeyCatcherCoordinator::handle(const KeyEvent &event)
{
    switch (event.type) {
    case KeyEvent::Type::flagsChanged:
        // Down stores the key and its next change completes the tap: Super down then up reports
        // {Super's code, 0}.
        if (KeyShortcut::modifierKey(event.keyCode)) {
            if (!m_pendingModifier)
                m_pendingModifier = event.keyCode;
            else if (*m_pendingModifier == event.keyCode) {
                m_pendingModifier.reset();
                report(KeyShortcut{event.keyCode, 0});
            }
            // Another modifier while one is pending (Alt while Super is held) is not a tap.
        }
        // True takes the event from Parlo's windows; key releases pass through.
        return true;
    case KeyEvent::Type::keyDown:
        m_pendingModifier.reset();
        if (event.keyCode == kEscapeKeyCode)
            report(std::nullopt);
        else
            report(KeyShortcut::fromKeyEvent(event.keyCode, event.modifierFlags));
        return true;
    case KeyEvent::Type::keyUp:
        break;
    }
    return false;
}

void KeyCatcherCoordinator::report(const std::optional<KeyShortcut> &shortcut)
{
    // The owner usually ends capture from inside the callback; keep our copy alive.
    const OnKey onKey = m_onKey;
    if (onKey)
        onKey(shortcut);
}
