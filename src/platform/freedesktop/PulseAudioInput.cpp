#include "PulseAudioInput.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

using namespace pulse_input;

namespace {

// The server's own description of an error code.
QString describe(int error)
{
    return QString::fromUtf8(pa_strerror(error));
}

// A source as the server describes it, with what a record stream on it needs.
struct SourceRecord
{
    AudioSource source;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

SourceRecord toRecord(const pa_source_info &info)
{
    SourceRecord record;
    record.source.id = info.index;
    record.source.uid = QString::fromUtf8(info.name ? info.name : "");
    record.source.name = QString::fromUtf8(info.description ? info.description : "");
    record.source.channels = info.sample_spec.channels;
    record.source.monitor = info.monitor_of_sink != PA_INVALID_INDEX;
    record.spec = info.sample_spec;
    record.map = info.channel_map;
    if (!pa_channel_map_valid(&record.map) || record.map.channels != record.spec.channels)
        pa_channel_map_init_extend(&record.map, record.spec.channels, PA_CHANNEL_MAP_DEFAULT);
    return record;
}

// One connection to the server, served by its own thread (libpulse's threaded main loop).
// Every libpulse call and every callback runs with the loop's lock held.
class Connection
{
public:
    class Lock
    {
    public:
        explicit Lock(Connection &connection) : m_loop(connection.m_loop) { pa_threaded_mainloop_lock(m_loop); }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };

    // Connects to the server; null with failure set when it cannot be reached in time.
    static std::unique_ptr<Connection> open(const QByteArray &server, QString &failure);
    // Disconnects and ends the thread. Never call it on that thread.
    ~Connection();

    pa_context *context() const { return m_context; }

    // Lock held: waits until done() holds or the server took too long; answers done().
    bool waitUntil(const std::function<bool()> &done);
    // Lock held: waits for the request to be answered, cancelling it (its callback will not
    // run) when the server takes too long. Answers whether it was answered.
    bool finish(pa_operation *operation);
    // Lock held, after a failed request: why it failed, in the server's words.
    QString failure() const;
    // Lock held: whether the last wait ran out of time.
    bool timedOut() const { return m_timedOut; }
    // Lock held, on the loop's thread: wakes a waitUntil() to look again.
    void signal() { pa_threaded_mainloop_signal(m_loop, 0); }
    // Lock held: called on the loop's thread if the connection breaks after it was made.
    void setLostHandler(std::function<void()> handler) { m_lost = std::move(handler); }

private:
    Connection() = default;
    static void onState(pa_context *context, void *data);

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    bool m_wasReady = false;
    bool m_timedOut = false;
    std::function<void()> m_lost;
};

std::unique_ptr<Connection> Connection::open(const QByteArray &server, QString &failure)
{
    std::unique_ptr<Connection> connection(new Connection);
    connection->m_loop = pa_threaded_mainloop_new();
    if (!connection->m_loop) {
        failure = QStringLiteral("The sound server could not be reached.");
        return nullptr;
    }
    connection->m_context = pa_context_new(pa_threaded_mainloop_get_api(connection->m_loop), "Parlo");
    if (!connection->m_context || pa_threaded_mainloop_start(connection->m_loop) < 0) {
        failure = QStringLiteral("The sound server could not be reached.");
        return nullptr;
    }
    bool ready = false;
    {
        Lock lock(*connection);
        pa_context *context = connection->m_context;
        pa_context_set_state_callback(context, &Connection::onState, connection.get());
        // Never start a server: Parlo uses the one the desktop runs, or reports it missing.
        if (pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr)
            >= 0) {
            connection->waitUntil([context] {
                const pa_context_state_t state = pa_context_get_state(context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            });
            ready = pa_context_get_state(context) == PA_CONTEXT_READY;
        }
        if (!ready)
            failure = connection->failure();
    }
    return ready ? std::move(connection) : nullptr;
}

Connection::~Connection()
{
    if (m_context) {
        Lock lock(*this);
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop) {
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
}

void Connection::onState(pa_context *context, void *data)
{
    auto *self = static_cast<Connection *>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY)
        self->m_wasReady = true;
    else if (!PA_CONTEXT_IS_GOOD(state) && self->m_wasReady && self->m_lost)
        self->m_lost();
    pa_threaded_mainloop_signal(self->m_loop, 0);
}

bool Connection::waitUntil(const std::function<bool()> &done)
{
    m_timedOut = false;
    if (done())
        return true;
    struct Timer
    {
        pa_threaded_mainloop *loop;
        bool expired = false;
    } timer{m_loop};
    const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(kServerTimeout).count();
    pa_time_event *event = pa_context_rttime_new(
        m_context, pa_rtclock_now() + pa_usec_t(timeout),
        [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data) {
            auto *timer = static_cast<Timer *>(data);
            timer->expired = true;
            pa_threaded_mainloop_signal(timer->loop, 0);
        },
        &timer);
    if (!event) {
        m_timedOut = true;
        return false;
    }
    while (!done() && !timer.expired)
        pa_threaded_mainloop_wait(m_loop);
    pa_threaded_mainloop_get_api(m_loop)->time_free(event);
    const bool result = done();
    m_timedOut = !result && timer.expired;
    return result;
}

bool Connection::finish(pa_operation *operation)
{
    if (!operation)
        return false;
    pa_operation_set_state_callback(
        operation, [](pa_operation *, void *loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0); },
        m_loop);
    if (!waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }))
        pa_operation_cancel(operation);
    const bool answered = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return answered;
}

QString Connection::failure() const
{
    if (m_timedOut)
        return QStringLiteral("The sound server did not answer in time.");
    const QString reason = describe(pa_context_errno(m_context));
    if (!m_wasReady)
        return QStringLiteral("The sound server could not be reached (%1).").arg(reason);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        return QStringLiteral("The connection to the sound server was lost (%1).").arg(reason);
    return QStringLiteral("The sound server refused the request (%1).").arg(reason);
}

void collectSource(pa_context *, const pa_source_info *info, int eol, void *data)
{
    if (eol == 0 && info)
        static_cast<std::vector<SourceRecord> *>(data)->push_back(toRecord(*info));
}

// A question to the server about one thing, which may not exist.
template <typename T> struct Answer
{
    bool answered = false;
    std::optional<T> value;
};

// Lock held. The source with this name or index.
Answer<SourceRecord> querySource(Connection &connection, const QByteArray &name)
{
    std::vector<SourceRecord> records;
    Answer<SourceRecord> answer;
    answer.answered = connection.finish(
        pa_context_get_source_info_by_name(connection.context(), name.constData(), &collectSource, &records));
    if (!records.empty())
        answer.value = records.front();
    return answer;
}

Answer<SourceRecord> querySource(Connection &connection, quint32 index)
{
    std::vector<SourceRecord> records;
    Answer<SourceRecord> answer;
    answer.answered =
        connection.finish(pa_context_get_source_info_by_index(connection.context(), index, &collectSource, &records));
    if (!records.empty())
        answer.value = records.front();
    return answer;
}

// Lock held. The name of the server's default source.
Answer<QByteArray> queryDefaultSource(Connection &connection)
{
    Answer<QByteArray> answer;
    answer.answered = connection.finish(pa_context_get_server_info(
        connection.context(),
        [](pa_context *, const pa_server_info *info, void *data) {
            if (info && info->default_source_name && *info->default_source_name)
                *static_cast<std::optional<QByteArray> *>(data) = QByteArray(info->default_source_name);
        },
        &answer.value));
    return answer;
}

// A record stream on one source, delivering float frames in the source's own rate and
// channel layout, so the first channel reaches the tap untouched.
class PulseAudioCapture : public AudioCapture
{
public:
    explicit PulseAudioCapture(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
    ~PulseAudioCapture() override;

    void setInputDevice(quint32 deviceID) override { m_device = deviceID; }
    AudioFormat inputFormat() override;
    QString start(Tap tap, ChangeHandler onChanged) override;
    QString failure() const override { return m_failure; }

private:
    static void onStreamState(pa_stream *stream, void *data);
    static void onRead(pa_stream *stream, size_t bytes, void *data);
    static void onMoved(pa_stream *stream, void *data);
    void changed();

    std::unique_ptr<Connection> m_connection;
    std::optional<quint32> m_device;
    std::optional<SourceRecord> m_source;
    bool m_chosenDevice = false; // recording from m_device rather than following the default
    QString m_failure;

    // Used on the loop's thread, under its lock.
    pa_stream *m_stream = nullptr;
    Tap m_tap;
    ChangeHandler m_changed;
    bool m_running = false;
    bool m_reported = false;
    size_t m_frameBytes = 0;
    std::vector<float> m_aligned;
};

PulseAudioCapture::~PulseAudioCapture()
{
    {
        Connection::Lock lock(*m_connection);
        m_running = false;
        m_connection->setLostHandler(nullptr);
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
    }
    m_connection.reset();
}

AudioFormat PulseAudioCapture::inputFormat()
{
    Connection::Lock lock(*m_connection);
    m_source.reset();
    m_chosenDevice = false;
    if (m_device) {
        const auto chosen = querySource(*m_connection, *m_device);
        if (!chosen.answered) {
            m_failure = m_connection->failure();
            return {};
        }
        // Gone since it was looked up: the default input stays in place.
        if (chosen.value && !chosen.value->source.monitor) {
            m_source = chosen.value;
            m_chosenDevice = true;
        }
    }
    if (!m_source) {
        const auto name = queryDefaultSource(*m_connection);
        if (!name.answered) {
            m_failure = m_connection->failure();
            return {};
        }
        if (!name.value)
            return {};
        const auto fallback = querySource(*m_connection, *name.value);
        if (!fallback.answered) {
            m_failure = m_connection->failure();
            return {};
        }
        // With no microphone at all the server offers an output's monitor as the default;
        // that records what is played, not the user.
        if (!fallback.value || fallback.value->source.monitor)
            return {};
        m_source = fallback.value;
    }
    return {double(m_source->spec.rate), int(m_source->spec.channels)};
}

QString PulseAudioCapture::start(Tap tap, ChangeHandler onChanged)
{
    if (!m_source)
        return m_failure = QStringLiteral("The sound server has no input to record from.");
    Connection::Lock lock(*m_connection);
    pa_sample_spec spec = m_source->spec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    m_frameBytes = pa_frame_size(&spec);
    m_tap = std::move(tap);
    m_changed = std::move(onChanged);
    m_connection->setLostHandler([this] { changed(); });

    m_stream = pa_stream_new(m_connection->context(), "Dictation", &spec, &m_source->map);
    if (!m_stream)
        return m_failure = QStringLiteral("The sound server could not start recording (%1).")
                               .arg(describe(pa_context_errno(m_connection->context())));
    pa_stream_set_state_callback(m_stream, &PulseAudioCapture::onStreamState, this);
    pa_stream_set_read_callback(m_stream, &PulseAudioCapture::onRead, this);
    pa_stream_set_moved_callback(m_stream, &PulseAudioCapture::onMoved, this);

    // Fragments of 4096 frames, the block size the level meter is tuned to.
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(4096 * m_frameBytes);
    // Without a chosen device the stream follows the server's default input.
    const QByteArray device = m_chosenDevice ? m_source->source.uid.toUtf8() : QByteArray();
    pa_stream *stream = m_stream;
    if (pa_stream_connect_record(stream, m_chosenDevice ? device.constData() : nullptr, &attributes,
                                 PA_STREAM_ADJUST_LATENCY)
        < 0)
        return m_failure = QStringLiteral("The sound server could not start recording (%1).")
                               .arg(describe(pa_context_errno(m_connection->context())));
    const bool ready = m_connection->waitUntil([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!ready && m_connection->timedOut())
        return m_failure = m_connection->failure();
    if (pa_stream_get_state(stream) != PA_STREAM_READY)
        return m_failure = QStringLiteral("The sound server could not start recording (%1).")
                               .arg(describe(pa_context_errno(m_connection->context())));
    return {};
}

void PulseAudioCapture::changed()
{
    // One report per capture: a lost connection also fails the stream.
    if (m_running && !m_reported && m_changed) {
        m_reported = true;
        m_changed();
    }
}

void PulseAudioCapture::onStreamState(pa_stream *stream, void *data)
{
    auto *self = static_cast<PulseAudioCapture *>(data);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        self->m_running = true;
    } else if (!PA_STREAM_IS_GOOD(state)) {
        // Killed by the server, or failed after it ran: the input is gone.
        self->changed();
    }
    self->m_connection->signal();
}

void PulseAudioCapture::onRead(pa_stream *stream, size_t, void *data)
{
    auto *self = static_cast<PulseAudioCapture *>(data);
    for (;;) {
        const void *bytes = nullptr;
        size_t length = 0;
        if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0)
            return;
        // bytes is null for a hole in the stream: nothing to deliver, only to drop.
        const size_t frames = self->m_frameBytes ? length / self->m_frameBytes : 0;
        if (bytes && frames && self->m_tap) {
            const float *samples = static_cast<const float *>(bytes);
            if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(float)) {
                self->m_aligned.resize(length / sizeof(float));
                std::memcpy(self->m_aligned.data(), bytes, self->m_aligned.size() * sizeof(float));
                samples = self->m_aligned.data();
            }
            self->m_tap(samples, frames);
        }
        pa_stream_drop(stream);
    }
}

void PulseAudioCapture::onMoved(pa_stream *, void *data)
{
    // The server moves the stream when its source disappears or the default input changes.
    static_cast<PulseAudioCapture *>(data)->changed();
}

} // namespace

std::unique_ptr<AudioCapture> PulseAudioEngine::createCapture(QString &failure)
{
    auto connection = Connection::open(m_server, failure);
    if (!connection)
        return nullptr;
    return std::make_unique<PulseAudioCapture>(std::move(connection));
}

// The source list, kept by one connection that lives as long as Parlo: the server's events
// keep it current, and a server that goes away is looked for again every few seconds. The
// list is read without ever waiting on the server.
struct PulseAudioSources::Monitor
{
    static constexpr auto kRetry = std::chrono::seconds(2);

    QByteArray server;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_time_event *timer = nullptr;
    bool listing = false;     // a list request is on its way
    bool listAgain = false;   // something changed while it was

    // Shared with the callers' threads.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::vector<AudioSource>> list;
    bool settled = false; // the first attempt has ended, with a list or without

    pa_mainloop_api *api() const { return pa_threaded_mainloop_get_api(loop); }

    void publish(std::optional<std::vector<AudioSource>> sources)
    {
        {
            std::lock_guard lock(mutex);
            list = std::move(sources);
            settled = true;
        }
        changed.notify_all();
    }

    // Loop thread, lock held: after `delay`, run `step`.
    void schedule(std::chrono::milliseconds delay, void (*step)(Monitor *))
    {
        if (timer)
            api()->time_free(timer);
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(delay.count()) * 1000);
        struct Call
        {
            static void run(pa_mainloop_api *, pa_time_event *, const timeval *, void *data)
            {
                auto *self = static_cast<Monitor *>(data);
                self->api()->time_free(self->timer);
                self->timer = nullptr;
                self->pending(self);
            }
        };
        pending = step;
        timer = api()->time_new(api(), &when, &Call::run, this);
    }
    void (*pending)(Monitor *) = nullptr;

    void connect()
    {
        dropContext();
        context = pa_context_new(api(), "Parlo devices");
        if (!context) {
            schedule(kRetry, [](Monitor *self) { self->connect(); });
            return;
        }
        pa_context_set_state_callback(context, &Monitor::onState, this);
        pa_context_set_subscribe_callback(context, &Monitor::onEvent, this);
        if (pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr)
            < 0) {
            lost();
            return;
        }
        // A server that accepts the connection but never answers (stopped) counts as gone.
        schedule(kServerTimeout, [](Monitor *self) {
            if (pa_context_get_state(self->context) != PA_CONTEXT_READY)
                self->lost();
        });
    }

    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
        listing = listAgain = false;
    }

    void lost()
    {
        dropContext();
        publish(std::nullopt);
        schedule(kRetry, [](Monitor *self) { self->connect(); });
    }

    void requestList()
    {
        if (listing) {
            listAgain = true;
            return;
        }
        auto *collected = new std::vector<AudioSource>;
        pa_operation *op = pa_context_get_source_info_list(
            context,
            [](pa_context *, const pa_source_info *info, int eol, void *data) {
                auto *self = static_cast<Monitor *>(data);
                if (eol == 0 && info) {
                    self->collecting->push_back(toRecord(*info).source);
                    return;
                }
                std::unique_ptr<std::vector<AudioSource>> done(std::exchange(self->collecting, nullptr));
                self->listing = false;
                if (eol > 0)
                    self->publish(std::move(*done));
                if (std::exchange(self->listAgain, false))
                    self->requestList();
            },
            this);
        if (!op) {
            delete collected;
            return;
        }
        collecting = collected;
        listing = true;
        pa_operation_unref(op);
    }
    std::vector<AudioSource> *collecting = nullptr;

    static void onState(pa_context *context, void *data)
    {
        auto *self = static_cast<Monitor *>(data);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            if (self->timer) {
                self->api()->time_free(self->timer);
                self->timer = nullptr;
            }
            if (pa_operation *op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
                pa_operation_unref(op);
            self->requestList();
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            self->lost();
        }
    }

    static void onEvent(pa_context *, pa_subscription_event_type_t, uint32_t, void *data)
    {
        static_cast<Monitor *>(data)->requestList();
    }
};

PulseAudioSources::PulseAudioSources(QByteArray server) : m_monitor(std::make_unique<Monitor>())
{
    Monitor &m = *m_monitor;
    m.server = std::move(server);
    m.loop = pa_threaded_mainloop_new();
    if (!m.loop || pa_threaded_mainloop_start(m.loop) < 0) {
        m.publish(std::nullopt);
        return;
    }
    pa_threaded_mainloop_set_name(m.loop, "parlo-devices");
    pa_threaded_mainloop_lock(m.loop);
    m.connect();
    pa_threaded_mainloop_unlock(m.loop);
}

PulseAudioSources::~PulseAudioSources()
{
    Monitor &m = *m_monitor;
    if (!m.loop)
        return;
    pa_threaded_mainloop_lock(m.loop);
    m.dropContext();
    if (m.timer)
        m.api()->time_free(m.timer);
    delete m.collecting;
    pa_threaded_mainloop_unlock(m.loop);
    pa_threaded_mainloop_stop(m.loop);
    pa_threaded_mainloop_free(m.loop);
}

std::optional<std::vector<AudioSource>> PulseAudioSources::sources()
{
    std::lock_guard lock(m_monitor->mutex);
    return m_monitor->list;
}

std::optional<AudioSource> PulseAudioSources::source(const QString &uid)
{
    std::unique_lock lock(m_monitor->mutex);
    // Just started: the first answer is close.
    m_monitor->changed.wait_for(lock, kServerTimeout, [this] { return m_monitor->settled; });
    if (!m_monitor->list)
        return std::nullopt;
    for (const AudioSource &source : *m_monitor->list)
        if (source.uid == uid)
            return source;
    return std::nullopt;
}
