#pragma once
// The local key monitors: an application-wide event filter that sees the key events of
// Parlo's own windows, in the stored key numbering, before any widget does. A handler that
// returns true consumes the event.

#include "ModifierKeyTracker.h"
#include "platform/KeyEventMonitoring.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

class ApplicationKeyMonitor : public QObject
{
    Q_OBJECT

public:
    // Maps a Qt key event's native key code and keysym to a stored key code.
    using KeyTranslator = std::function<std::optional<quint16>(quint32 nativeScanCode, quint32 nativeVirtualKey)>;

    // Maps a Qt key event's native modifier state (the modifiers held just before the
    // event) to KeyEventFlag bits.
    using StateTranslator = std::function<quint64(quint32 nativeModifiers)>;

    // Without a translator the event's keysym is looked up in KeysymTable; without a state
    // translator the usual X masks are assumed (Shift, Lock, Control, Mod1 Alt, Mod4 Super).
    explicit ApplicationKeyMonitor(KeyTranslator translator = {}, StateTranslator stateTranslator = {},
                                   QObject *parent = nullptr);
    ~ApplicationKeyMonitor() override;

    void add(KeyEventMonitoring::MonitorToken token, quint32 mask, KeyEventMonitoring::LocalHandler handler);
    // Returns whether the token was one of ours.
    bool remove(KeyEventMonitoring::MonitorToken token);
    // Whether a monitor takes key-downs (the shortcut recorder listens).
    bool takesKeyDowns() const;

    // Runs before a window's key event reaches monitors that take key-downs: the window system
    // delivers what it saw earlier on another connection (a press it kept from every window)
    // through dispatch first, so the monitors see the keys in the order they were pressed.
    void setCatchUp(std::function<void()> catchUp) { m_catchUp = std::move(catchUp); }
    // Hands the event to the monitors, newest first, as if a window had received it; true
    // when one of them consumed it.
    bool dispatch(const KeyEvent &event);

    // Qt's keyboard modifiers as KeyEventFlag bits (Meta is Super on X11).
    static quint64 flagsFromQt(Qt::KeyboardModifiers modifiers);
    // The event as the monitors see it: flags-changed for a modifier key (counted in
    // tracker), key-down or key-up otherwise; none for a key without a stored code.
    static std::optional<KeyEvent> convert(const QKeyEvent &event, const KeyTranslator &translator,
                                           const StateTranslator &stateTranslator, ModifierKeyTracker &tracker);
    // The usual X modifier masks as KeyEventFlag bits.
    static quint64 flagsFromXState(quint32 state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Monitor
    {
        KeyEventMonitoring::MonitorToken token;
        quint32 mask;
        KeyEventMonitoring::LocalHandler handler;
    };

    void updateFilter();

    KeyTranslator m_translator;
    StateTranslator m_stateTranslator;
    std::function<void()> m_catchUp;
    ModifierKeyTracker m_tracker;
    std::vector<Monitor> m_monitors;
    bool m_filtering = false;
};
