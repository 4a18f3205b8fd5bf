#pragma once
// Parlo's one connection to the sound server through libpulse (PulseAudio, or PipeWire's
// PulseAudio service): one threaded main loop (the thread "parlo-pulse") and one context,
// shared by the recorder, the source list and the feedback sounds. It connects in the
// background at once; a server that is missing, never answers or goes away is tried again
// every few seconds, and at once when a recording or a sound needs it. Parlo never starts a
// server itself.
//
// Every libpulse call and every callback runs with the loop's lock held (Lock); callbacks
// run on the loop's thread.

#include <QByteArray>
#include <QString>

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <functional>
#include <map>

class PulseConnection
{
public:
    // The longest Parlo waits for one answer of the server.
    static constexpr std::chrono::milliseconds kServerTimeout{2000};
    // How long a missing or lost server is left alone before it is looked for again.
    static constexpr std::chrono::milliseconds kRetry{2000};

    // server: a libpulse server string; empty means libpulse's default (PULSE_SERVER, the
    // user's runtime folder…).
    explicit PulseConnection(QByteArray server = {});
    // Disconnects and ends the loop's thread. Never call it on that thread.
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    class Lock
    {
    public:
        explicit Lock(PulseConnection &connection) : m_loop(connection.m_loop) { pa_threaded_mainloop_lock(m_loop); }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };

    // What a user of the connection hears, with the lock held: on the loop's thread, or for
    // an attempt refused at once on the thread that asked for it. `down` follows a failed
    // attempt as well as the loss of a ready connection.
    struct Listener
    {
        std::function<void()> ready;
        std::function<void()> down;
        std::function<void(pa_subscription_event_type_t, uint32_t)> event;
    };
    // Lock held. The id is for removeListener().
    int addListener(Listener listener);
    void removeListener(int id);

    // Lock held. The context, while there is one (ready or connecting).
    pa_context *context() const { return m_context; }
    bool isReady() const;
    // Lock held: an attempt is on its way.
    bool isConnecting() const { return m_connecting; }
    // Lock held, from any thread: begins an attempt unless the connection is ready or one is
    // on its way.
    void connectNow();
    // Lock held, never on the loop's thread: connects at once if need be and waits (bounded)
    // for the attempt's end. Answers whether the connection is ready.
    bool waitUntilReady();

    // Lock held, never on the loop's thread: waits until done() holds or the server took too
    // long; answers done().
    bool waitUntil(const std::function<bool()> &done);
    // Lock held, never on the loop's thread: waits for the request to be answered, cancelling
    // it (its callback will not run) when the server takes too long. Answers whether it was
    // answered.
    bool finish(pa_operation *operation);
    // Lock held, after a failed attempt or request: why, in the server's words.
    QString failure() const;
    // Lock held: whether the last wait ran out of time.
    bool timedOut() const { return m_waitTimedOut; }
    // Lock held, on the loop's thread: wakes the waits to look again.
    void signal() { pa_threaded_mainloop_signal(m_loop, 0); }

private:
    static void onState(pa_context *context, void *data);
    static void onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *data);
    void connect();
    void attemptEnded();
    void dropContext();
    void schedule(std::chrono::milliseconds delay, void (*step)(PulseConnection *));
    pa_mainloop_api *api() const { return pa_threaded_mainloop_get_api(m_loop); }

    QByteArray m_server;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_time_event *m_timer = nullptr; // the attempt's bound, or the next attempt
    void (*m_pending)(PulseConnection *) = nullptr;
    bool m_running = false;        // the loop's thread is there
    bool m_connecting = false;
    bool m_wasReady = false;      // the current or last attempt got through
    bool m_attemptTimedOut = false; // the last attempt ended unanswered
    bool m_waitTimedOut = false;
    int m_error = 0;              // the server's error code when the last context ended
    std::map<int, Listener> m_listeners;
    int m_nextListener = 0;
};
