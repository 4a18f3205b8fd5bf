#pragma once
// System-wide key combinations: delivered while any application is in front.

#include <QHashFunctions>
#include <QtGlobal>

#include <compare>
#include <functional>
#include <optional>

class GlobalHotKeys
{
public:
    enum class EventKind {
        pressed = 5,  // repeats while the combination is held
        released = 6, // once per hold
    };
    using Handler = std::function<void(EventKind)>;
    // A registration's reference: a type of its own, so that a key monitor's token
    // (KeyEventMonitoring) is never taken for one.
    struct HotKeyRef
    {
        quint64 value = 0;
        friend auto operator<=>(const HotKeyRef &, const HotKeyRef &) = default;
        friend size_t qHash(HotKeyRef ref, size_t seed = 0) { return ::qHash(ref.value, seed); }
    };
    // The desktop's later word on a registration: true once it is in force, false when the
    // desktop refused it (nothing of it is left then).
    using AnswerHandler = std::function<void(HotKeyRef, bool inForce)>;

    virtual ~GlobalHotKeys() = default;

    // The one handler for every registered combination, called on the main thread.
    virtual void installHandler(Handler handler) = 0;
    // Registers the key with the modifier bits of KeyShortcut; none when the combination
    // cannot be had (another client holds it, or the key is not on this keyboard).
    // A failed registration leaves nothing behind. A combination registered already may give
    // back the reference it has.
    virtual std::optional<HotKeyRef> registerHotKey(quint32 keyCode, quint32 modifiers) = 0;
    virtual void unregisterHotKey(HotKeyRef ref) = 0;

    // Where the desktop answers only later (a portal, a compositor's IPC), registerHotKey
    // hands out a reference at once and the answer arrives through the answer handler, on the
    // main thread; nothing is answered for a reference unregistered before that. Elsewhere a
    // reference is in force when it is handed out.
    virtual bool answersLater() const { return false; }
    virtual void installAnswerHandler(AnswerHandler) {}
};
