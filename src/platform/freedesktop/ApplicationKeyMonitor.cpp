#include "ApplicationKeyMonitor.h"

#include "KeysymTable.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

ApplicationKeyMonitor::ApplicationKeyMonitor(KeyTranslator translator, StateTranslator stateTranslator,
                                             QObject *parent)
    : QObject(parent), m_translator(std::move(translator)), m_stateTranslator(std::move(stateTranslator))
{
    if (!m_translator)
        m_translator = [](quint32, quint32 keysym) { return KeysymTable::keyCodeForKeysym(keysym); };
    if (!m_stateTranslator)
        m_stateTranslator = flagsFromXState;
}

ApplicationKeyMonitor::~ApplicationKeyMonitor()
{
    m_monitors.clear();
    updateFilter();
}

void ApplicationKeyMonitor::add(KeyEventMonitoring::MonitorToken token, quint32 mask,
                                KeyEventMonitoring::LocalHandler handler)
{
    m_monitors.push_back({token, mask, std::move(handler)});
    updateFilter();
}

bool ApplicationKeyMonitor::remove(KeyEventMonitoring::MonitorToken token)
{
    const auto it = std::find_if(m_monitors.begin(), m_monitors.end(), [token](const Monitor &m) { return m.token == token; });
    if (it == m_monitors.end())
        return false;
    m_monitors.erase(it);
    updateFilter();
    return true;
}

bool ApplicationKeyMonitor::takesKeyDowns() const
{
    return std::any_of(m_monitors.begin(), m_monitors.end(), [](const Monitor &m) { return m.mask & KeyEventMask::keyDown; });
}

quint64 ApplicationKeyMonitor::flagsFromQt(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= KeyEventFlag::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= KeyEventFlag::control;
    if (modifiers & Qt::AltModifier)
        flags |= KeyEventFlag::option;
    if (modifiers & Qt::MetaModifier)
        flags |= KeyEventFlag::command;
    return flags;
}

quint64 ApplicationKeyMonitor::flagsFromXState(quint32 state)
{
    quint64 flags = 0;
    if (state & 0x01) // ShiftMask
        flags |= KeyEventFlag::shift;
    if (state & 0x02) // LockMask
        flags |= KeyEventFlag::capsLock;
    if (state & 0x04) // ControlMask
        flags |= KeyEventFlag::control;
    if (state & 0x08) // Mod1Mask
        flags |= KeyEventFlag::option;
    if (state & 0x40) // Mod4Mask
        flags |= KeyEventFlag::command;
    return flags;
}

std::optional<KeyEvent> ApplicationKeyMonitor::convert(const QKeyEvent &event, const KeyTranslator &translator,
                                                       const StateTranslator &stateTranslator, ModifierKeyTracker &tracker)
{
    const bool down = event.type() == QEvent::KeyPress;
    const auto keyCode = translator(event.nativeScanCode(), event.nativeVirtualKey());
    if (!keyCode)
        return std::nullopt;
    if (ModifierKeyTracker::isModifierKey(*keyCode)) {
        // Qt's own modifiers for a modifier key are those after the event, and wrong for the
        // second key of a pair; the native state before the event is what can be trusted.
        tracker.reconcile(stateTranslator(event.nativeModifiers()));
        return tracker.keyChanged(*keyCode, down);
    }
    // Qt reports the modifiers held when the key went down, which is what a combination needs.
    return KeyEvent{down ? KeyEvent::Type::keyDown : KeyEvent::Type::keyUp, *keyCode, flagsFromQt(event.modifiers())};
}

bool ApplicationKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // A monitor that takes key-downs (the shortcut recorder) must get them before any
        // menu or window shortcut fires: claiming the override lets the key press through.
        if (takesKeyDowns()) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A key event goes to the window first and is then passed on to widgets, each pass
        // through this filter: take it once, at the window.
        if (!watched->isWindowType())
            return false;
        if (m_catchUp && takesKeyDowns())
            m_catchUp();
        const auto keyEvent = convert(*static_cast<QKeyEvent *>(event), m_translator, m_stateTranslator, m_tracker);
        return keyEvent && dispatch(*keyEvent);
    }
    default:
        return false;
    }
}

bool ApplicationKeyMonitor::dispatch(const KeyEvent &event)
{
    const quint32 bit = 1u << static_cast<int>(event.type);
    // Newest first, so a capture started later sees the key before older watchers; a
    // handler may remove monitors, so work on a copy and skip the ones gone meanwhile.
    const std::vector<Monitor> monitors(m_monitors.rbegin(), m_monitors.rend());
    for (const Monitor &monitor : monitors) {
        if (!(monitor.mask & bit))
            continue;
        const bool present = std::any_of(m_monitors.begin(), m_monitors.end(),
                                         [&](const Monitor &m) { return m.token == monitor.token; });
        if (present && monitor.handler(event))
            return true;
    }
    return false;
}

void ApplicationKeyMonitor::updateFilter()
{
    QCoreApplication *app = QCoreApplication::instance();
    const bool wanted = app && !m_monitors.empty();
    if (wanted == m_filtering)
        return;
    if (wanted)
        app->installEventFilter(this);
    else if (app)
        app->removeEventFilter(this);
    m_filtering = wanted;
}
