/*
 * Drives the one libpulse context on a threaded main loop. The constructor starts the loop and the
 * first attempt. connect() builds a context and arms a timer as the attempt's bound, and the state
 * callback either tells the listeners the connection is ready or hands over to attemptEnded(),
 * which records the error, drops the context and arms the same timer for a retry. One timer slot
 * (m_timer with m_pending) serves both the bound and the retry, so arming one cancels the other.
 * Waits from other threads sleep on the loop's condition until signal() or their own deadline
 * wakes them.
 */
#include "PulseConnection.h"

#include <pulse/error.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

#include <vector>

namespace {

// An absolute wall-clock deadline for libpulse timers: the delay is turned into microseconds, so
// 2000 ms adds 2,000,000 µs to now.
timeval after(std::chrono::milliseconds delay)
{
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(delay.count()) * 1000);
    return when;
}

} // namespace

PulseConnection::PulseConnection(QByteArray server) : m_server(std::move(server))
{
    m_loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(m_loop, "parlo-pulse");
    // Without a thread there is no connection: every attempt then ends at once.
    m_running = pa_threaded_mainloop_start(m_loop) >= 0;
    if (!m_running) {
        m_error = PA_ERR_INTERNAL;
        return;
    }
    // The loop's thread already runs here, so the first attempt is started under its lock like
    // every other libpulse call.
    Lock lock(*this);
    connect();
}

PulseConnection::~PulseConnection()
{
    {
        // Listeners are cleared first, so dropping the context reaches no user; the timer is freed
        // under the lock before the thread stops.
        Lock lock(*this);
        m_listeners.clear();
        dropContext();
        if (m_timer)
            api()->time_free(m_timer);
        m_timer = nullptr;
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

int PulseConnection::addListener(Listener listener)
{
    // Ids only grow, so a removed listener's id is not handed out again.
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void PulseConnection::removeListener(int id) { m_listeners.erase(id); }

bool PulseConnection::isReady() const { return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY; }

void PulseConnection::connectNow()
{
    // With m_running false every call does nothing; m_connecting keeps a second attempt from
    // replacing a context still on its way.
    if (m_running && !m_connecting && !isReady())
        connect();
}

void PulseConnection::connect()
{
    // The old context and any armed timer go first, so a pending retry or bound cannot fire
    // against the new attempt.
    dropContext();
    if (m_timer) {
        api()->time_free(m_timer);
        m_timer = nullptr;
    }
    m_connecting = true;
    // These flags describe only the current attempt, which failure() relies on.
    m_wasReady = m_attemptTimedOut = false;
    m_error = 0;
    m_context = pa_context_new(api(), "Parlo");
    if (!m_context) {
        m_error = PA_ERR_INTERNAL;
        // Treated like any failed attempt: listeners hear down and a retry is armed.
        attemptEnded();
        return;
    }
    pa_context_set_state_callback(m_context, &PulseConnection::onState, this);
    pa_context_set_subscribe_callback(m_context, &PulseConnection::onEvent, this);
    // Never start a server: Parlo uses the one the desktop runs, or reports it missing.
    if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : m_server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr)
        < 0) {
        // A connect refused at once ends the attempt on the calling thread, which is why a
        // Listener's down may run there.
        attemptEnded();
        return;
    }
    // A server that accepts the connection but never answers (stopped) counts as missing.
    schedule(kServerTimeout, [](PulseConnection *self) {
        // m_connecting is already false once the attempt became ready or failed, so a bound firing
        // then does nothing.
        if (self->m_connecting) {
            self->m_attemptTimedOut = true;
            self->attemptEnded();
        }
    });
}

// The attempt failed, or the ready connection broke: tell the users, then look again later.
void PulseConnection::attemptEnded()
{
    // The errno is read before the context goes; with no context the code the caller set stays.
    if (m_context)
        m_error = pa_context_errno(m_context);
    dropContext();
    m_connecting = false;
    // Arming the retry replaces the attempt's bound if it is still armed.
    schedule(kRetry, [](PulseConnection *self) { self->connectNow(); });
    std::vector<int> ids;
    for (const auto &[id, listener] : m_listeners)
        ids.push_back(id);
    for (int id : ids) // a listener may leave while the others hear it
        if (auto it = m_listeners.find(id); it != m_listeners.end() && it->second.down)
            it->second.down();
    // Wakes waitUntilReady(), whose condition !m_connecting now holds.
    signal();
}

void PulseConnection::dropContext()
{
    if (!m_context)
        return;
    // Callbacks are cleared before disconnecting, so the move to terminated cannot re-enter
    // attemptEnded().
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseConnection::schedule(std::chrono::milliseconds delay, void (*step)(PulseConnection *))
{
    // Only one step can be pending: a new one replaces the old timer and its step.
    if (m_timer)
        api()->time_free(m_timer);
    const timeval when = after(delay);
    m_pending = step;
    m_timer = api()->time_new(
        api(), &when,
        [](pa_mainloop_api *api, pa_time_event *, const timeval *, void *data) {
            auto *self = static_cast<PulseConnection *>(data);
            // The timer is freed and cleared before the step runs, since the step may itself call
            // schedule() or connect().
            api->time_free(self->m_timer);
            self->m_timer = nullptr;
            self->m_pending(self);
        },
        this);
}

void PulseConnection::onState(pa_context *context, void *data)
{
    auto *self = static_cast<PulseConnection *>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        // Ready cancels the attempt's bound.
        if (self->m_timer) {
            self->api()->time_free(self->m_timer);
            self->m_timer = nullptr;
        }
        self->m_connecting = false;
        self->m_wasReady = true;
        std::vector<int> ids;
        for (const auto &[id, listener] : self->m_listeners)
            ids.push_back(id);
        for (int id : ids)
            if (auto it = self->m_listeners.find(id); it != self->m_listeners.end() && it->second.ready)
                it->second.ready();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // Failed or terminated; the states on the way (connecting, authorizing, setting the name)
        // only reach signal() below.
        self->attemptEnded();
        return;
    }
    self->signal();
}

void PulseConnection::onEvent(pa_context *, pa_subscription_event_type_t type, uint32_t index, void *data)
{
    auto *self = static_cast<PulseConnection *>(data);
    for (const auto &[id, listener] : self->m_listeners)
        if (listener.event)
            listener.event(type, index);
}

bool PulseConnection::waitUntilReady()
{
    // A ready connection returns at once; otherwise an attempt starts unless one runs, and the
    // wait ends at ready or when that attempt gives up.
    if (isReady())
        return true;
    connectNow();
    // The attempt has its own bound; this one only keeps the caller from waiting longer.
    waitUntil([this] { return isReady() || !m_connecting; });
    return isReady();
}

bool PulseConnection::waitUntil(const std::function<bool()> &done)
{
    // Reset first so timedOut() tells about this wait alone, even one satisfied at once.
    m_waitTimedOut = false;
    if (done())
        return true;
    // The deadline flag lives in this stack frame; the timer is freed before returning, so its
    // callback cannot outlive it.
    struct Timer
    {
        pa_threaded_mainloop *loop;
        bool expired = false;
    } timer{m_loop};
    const timeval when = after(kServerTimeout);
    pa_time_event *event = api()->time_new(
        api(), &when,
        [](pa_mainloop_api *, pa_time_event *, const timeval *, void *data) {
            auto *timer = static_cast<Timer *>(data);
            timer->expired = true;
            pa_threaded_mainloop_signal(timer->loop, 0);
        },
        &timer);
    if (!event) {
        // Without a timer there is no bound, so nothing is waited for and the wait counts as timed
        // out.
        m_waitTimedOut = true;
        return false;
    }
    while (!done() && !timer.expired)
        pa_threaded_mainloop_wait(m_loop);
    api()->time_free(event);
    const bool result = done();
    // A timeout counts only when done() still fails; done() turning true on the deadline's own
    // wake gives true and no timeout.
    m_waitTimedOut = !result && timer.expired;
    return result;
}

bool PulseConnection::finish(pa_operation *operation)
{
    if (!operation)
        return false;
    // Each state change of the operation signals the loop, so waitUntil() checks again.
    pa_operation_set_state_callback(
        operation, [](pa_operation *, void *loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0); },
        m_loop);
    if (!waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }))
        pa_operation_cancel(operation);
    // A cancelled or failed operation counts as unanswered.
    const bool answered = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return answered;
}

QString PulseConnection::failure() const
{
    // Checked in order: a wait that ran out of time, or an attempt that never got ready and hit
    // its bound, reports "did not answer"; otherwise unreached, lost, then refused, each with the
    // server's reason.
    if (m_waitTimedOut || (!m_wasReady && m_attemptTimedOut))
        return QStringLiteral("The sound server did not answer in time.");
    // A live context has the latest errno; otherwise the code stored when the last context ended.
    const QString reason = QString::fromUtf8(pa_strerror(m_context ? pa_context_errno(m_context) : m_error));
    if (!m_wasReady)
        return QStringLiteral("The sound server could not be reached (%1).").arg(reason);
    if (!isReady())
        return QStringLiteral("The connection to the sound server was lost (%1).").arg(reason);
    return QStringLiteral("The sound server refused the request (%1).").arg(reason);
}
