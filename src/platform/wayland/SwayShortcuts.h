#pragma once
// Global shortcuts on sway: each one is a pair of key bindings added at run time over sway's
// IPC, one for the press and a --release twin, each running a `nop` command tagged for Parlo;
// the binding events tell which ran. A single modifier key (Right Super) is bound the same
// way, so sway delivers it too. Keys the user's own configuration binds already are refused,
// never bound over: sway would replace the user's binding without a word, and removing
// Parlo's would leave the keys bound to nothing. Only the configuration's main file is known
// (sway tells no more): bindings in the files it includes, bindcode bindings and those other
// programs add at run time go unseen. Bindings are removed when unregistered and when Parlo
// quits.
// Keys typed into Parlo's own windows are watched by the application-wide key monitor.
// Outside sway no client can hold a key: a shortcut is kept as the user's choice and nothing
// is delivered (the desktop's own shortcut settings run `parlo --toggle`).

#include "platform/GlobalHotKeys.h"
#include "platform/KeyEventMonitoring.h"

#include <QObject>

#include <map>
#include <memory>

class ApplicationKeyMonitor;
class SwayIpc;

class SwayShortcuts : public QObject, public GlobalHotKeys, public KeyEventMonitoring
{
    Q_OBJECT

public:
    // sway must outlive the service. Without a connection to sway nothing global registers.
    explicit SwayShortcuts(SwayIpc &sway, QObject *parent = nullptr);
    ~SwayShortcuts() override;

    // The key as sway's bindsym names it ("Ctrl+Mod1+space", "Super_R"), or none for a key
    // without a keysym.
    static std::optional<QString> bindingKeys(quint32 keyCode, quint32 modifiers);
    // Whether sway's configuration text binds keys (as bindingKeys names them) in its default
    // mode, pressed or released, whatever names and order it writes them in.
    static bool configBinds(const QString &config, const QString &keys);

    void installHandler(Handler handler) override;
    std::optional<HotKeyRef> registerHotKey(quint32 keyCode, quint32 modifiers) override;
    void unregisterHotKey(HotKeyRef ref) override;
    // sway answers each binding (a hot key's and a key monitor's) a moment later.
    bool answersLater() const override { return !m_outsideSway; }
    void installAnswerHandler(AnswerHandler handler) override { m_answer = std::move(handler); }
    void installMonitorAnswerHandler(MonitorAnswerHandler handler) override { m_monitorAnswer = std::move(handler); }

    bool listenAccessGranted() const override { return true; }
    void requestListenAccess() override {}
    // sway hands out single keys, never the keyboard stream: only key monitors exist.
    std::optional<MonitorToken> addGlobalMonitor(quint32, GlobalHandler) override { return std::nullopt; }
    std::optional<MonitorToken> addGlobalKeyMonitor(quint16 keyCode, quint32 mask, GlobalHandler handler) override;
    std::optional<MonitorToken> addLocalMonitor(quint32 mask, LocalHandler handler) override;
    void removeMonitor(MonitorToken token) override;

private:
    struct Binding
    {
        QString keys;
        std::function<void(bool down)> onEvent;
        int unanswered = 0; // of the two bindsym commands
        bool sent = false;  // asked of sway (after its configuration was read)
        bool keyMonitor = false; // a key monitor's rather than a hot key's
    };

    // Hot keys, key monitors and local monitors count from one counter: removeMonitor tells a
    // key monitor's binding from a local monitor by it.
    std::optional<quint64> bind(const QString &keys, bool keyMonitor, std::function<void(bool down)> onEvent);
    void answer(quint64 id, bool keyMonitor, bool inForce);
    void unbind(quint64 id);
    void bindingRan(const QString &command);
    void configAnswered(quint64 id, const std::optional<QString> &config);
    void bindAnswered(quint64 id, bool added);

    SwayIpc &m_sway;
    const bool m_outsideSway;
    Handler m_handler;
    AnswerHandler m_answer;
    MonitorAnswerHandler m_monitorAnswer;
    std::map<quint64, Binding> m_bindings;
    quint64 m_nextID = 0;
    std::unique_ptr<ApplicationKeyMonitor> m_local;
};
