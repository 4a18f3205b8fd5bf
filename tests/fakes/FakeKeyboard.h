#pragma once
// Hot keys and key monitors without a window system: tests register, then play the events
// the platform would deliver. Every platform call is logged in order.

#include "platform/GlobalHotKeys.h"
#include "platform/KeyEventMonitoring.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

class FakeKeyboard : public GlobalHotKeys, public KeyEventMonitoring
{
public:
    // Combinations (key code, modifiers) another application holds.
    std::set<std::pair<quint32, quint32>> taken;
    bool listenGranted = true;
    bool globalMonitorsAvailable = true;
    int listenRequests = 0;
    QStringList log;

    struct Monitor
    {
        MonitorToken token;
        quint32 mask;
        bool global;
        GlobalHandler globalHandler;
        LocalHandler localHandler;
    };
    std::map<HotKeyRef, std::pair<quint32, quint32>> hotKeys;
    std::vector<Monitor> monitors;
    Handler handler;

    // A desktop that answers registrations later: the test answers with desktopAnswers.
    bool answersLaterToo = false;
    // Gives back the reference a combination has when it is registered again.
    bool reusesRefs = false;
    AnswerHandler answerHandler;
    MonitorAnswerHandler monitorAnswerHandler;

    void installHandler(Handler h) override { handler = std::move(h); }
    bool answersLater() const override { return answersLaterToo; }
    void installAnswerHandler(AnswerHandler h) override { answerHandler = std::move(h); }
    void installMonitorAnswerHandler(MonitorAnswerHandler h) override { monitorAnswerHandler = std::move(h); }
    // A refusal leaves nothing registered, as on a real desktop.
    void desktopAnswers(HotKeyRef ref, bool inForce)
    {
        if (!inForce)
            hotKeys.erase(ref);
        if (answerHandler)
            answerHandler(ref, inForce);
    }
    void desktopAnswers(MonitorToken token, bool inForce)
    {
        if (monitorAnswerHandler)
            monitorAnswerHandler(token, inForce);
    }
    std::optional<HotKeyRef> registerHotKey(quint32 keyCode, quint32 modifiers) override
    {
        log << QStringLiteral("register %1/%2").arg(keyCode).arg(modifiers, 0, 16);
        if (taken.contains({keyCode, modifiers}))
            return std::nullopt;
        if (reusesRefs)
            for (const auto &[ref, keys] : hotKeys)
                if (keys == std::pair(keyCode, modifiers))
                    return ref;
        const HotKeyRef ref{++m_nextRef};
        hotKeys[ref] = {keyCode, modifiers};
        return ref;
    }
    void unregisterHotKey(HotKeyRef ref) override
    {
        log << QStringLiteral("unregister %1/%2").arg(hotKeys[ref].first).arg(hotKeys[ref].second, 0, 16);
        hotKeys.erase(ref);
    }

    bool listenAccessGranted() const override { return listenGranted; }
    void requestListenAccess() override { ++listenRequests; }
    std::optional<MonitorToken> addGlobalMonitor(quint32 mask, GlobalHandler h) override
    {
        log << QStringLiteral("add global");
        if (!globalMonitorsAvailable)
            return std::nullopt;
        const MonitorToken token{++m_nextToken};
        monitors.push_back({token, mask, true, std::move(h), {}});
        return token;
    }
    std::optional<MonitorToken> addLocalMonitor(quint32 mask, LocalHandler h) override
    {
        log << QStringLiteral("add local");
        const MonitorToken token{++m_nextToken};
        monitors.push_back({token, mask, false, {}, std::move(h)});
        return token;
    }
    void removeMonitor(MonitorToken token) override
    {
        log << QStringLiteral("remove monitor");
        monitors.erase(std::remove_if(monitors.begin(), monitors.end(), [token](const Monitor &m) { return m.token == token; }),
                       monitors.end());
    }

    void hotKey(EventKind kind)
    {
        if (handler)
            handler(kind);
    }
    int monitorCount(bool global) const
    {
        return int(std::count_if(monitors.begin(), monitors.end(), [global](const Monitor &m) { return m.global == global; }));
    }
    // Delivers to the global monitors (another application's event).
    void sendGlobal(const KeyEvent &event)
    {
        for (const Monitor &m : snapshot(event, true))
            if (present(m.token))
                m.globalHandler(event);
    }
    // Delivers to the local monitors, newest first; true when one consumed it.
    bool sendLocal(const KeyEvent &event)
    {
        auto local = snapshot(event, false);
        std::reverse(local.begin(), local.end());
        for (const Monitor &m : local)
            if (present(m.token) && m.localHandler(event))
                return true;
        return false;
    }

private:
    std::vector<Monitor> snapshot(const KeyEvent &event, bool global) const
    {
        std::vector<Monitor> result;
        for (const Monitor &m : monitors)
            if (m.global == global && (m.mask & (1u << static_cast<int>(event.type))))
                result.push_back(m);
        return result;
    }
    bool present(MonitorToken token) const
    {
        return std::any_of(monitors.begin(), monitors.end(), [token](const Monitor &m) { return m.token == token; });
    }

    // Counted apart, as on X11: a reference and a token may be the same number.
    quint64 m_nextRef = 0;
    quint64 m_nextToken = 0;
};
