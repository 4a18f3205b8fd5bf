#include "PulseAudioInput.h"

#include <pulse/pulseaudio.h>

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
Answer<SourceRecord> querySource(PulseConnection &connection, const QByteArray &name)
{
    std::vector<SourceRecord> records;
    Answer<SourceRecord> answer;
    if (!connection.isReady())
        return answer;
    answer.answered = connection.finish(
        pa_context_get_source_info_by_name(connection.context(), name.constData(), &collectSource, &records));
    if (!records.empty())
        answer.value = records.front();
    return answer;
}

Answer<SourceRecord> querySource(PulseConnection &connection, quint32 index)
{
    std::vector<SourceRecord> records;
    Answer<SourceRecord> answer;
    if (!connection.isReady())
        return answer;
    answer.answered =
        connection.finish(pa_context_get_source_info_by_index(connection.context(), index, &collectSource, &records));
    if (!records.empty())
        answer.value = records.front();
    return answer;
}

// Lock held. The name of the server's default source.
Answer<QByteArray> queryDefaultSource(PulseConnection &connection)
{
    Answer<QByteArray> answer;
    if (!connection.isReady())
        return answer;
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
    explicit PulseAudioCapture(PulseConnection &connection) : m_connection(&connection) {}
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

    PulseConnection *m_connection;
    std::optional<int> m_listener;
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
    PulseConnection::Lock lock(*m_connection);
    m_running = false;
    if (m_listener)
        m_connection->removeListener(*m_listener);
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
}

AudioFormat PulseAudioCapture::inputFormat()
{
    PulseConnection::Lock lock(*m_connection);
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
    PulseConnection::Lock lock(*m_connection);
    pa_sample_spec spec = m_source->spec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    m_frameBytes = pa_frame_size(&spec);
    m_tap = std::move(tap);
    m_changed = std::move(onChanged);
    // Lost after it was ready: the input is gone (the stream fails too; one report).
    m_listener = m_connection->addListener({{}, [this] { changed(); }, {}});
    if (!m_connection->isReady())
        return m_failure = m_connection->failure();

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
    PulseConnection::Lock lock(m_connection);
    if (!m_connection.waitUntilReady()) {
        failure = m_connection.failure();
        return nullptr;
    }
    return std::make_unique<PulseAudioCapture>(m_connection);
}

// The source list, kept on the shared connection: the server's events keep it current, and
// a server that goes away shows as no list until the connection is back. The list is read
// without ever waiting on the server.
struct PulseAudioSources::Monitor
{
    explicit Monitor(PulseConnection &connection) : connection(connection) {}

    PulseConnection &connection;
    int listener = -1;
    pa_operation *listing = nullptr; // a list request on its way
    bool listAgain = false;          // something changed while it was
    std::vector<AudioSource> collecting;

    // Shared with the callers' threads.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::vector<AudioSource>> list;
    bool settled = false; // the first attempt has ended, with a list or without

    void publish(std::optional<std::vector<AudioSource>> sources)
    {
        {
            std::lock_guard lock(mutex);
            list = std::move(sources);
            settled = true;
        }
        changed.notify_all();
    }

    // Lock held, from here on.
    void ready()
    {
        if (pa_operation *op = pa_context_subscribe(connection.context(), PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
            pa_operation_unref(op);
        requestList();
    }

    void down()
    {
        dropRequest();
        publish(std::nullopt);
    }

    void dropRequest()
    {
        if (listing) {
            pa_operation_cancel(listing);
            pa_operation_unref(std::exchange(listing, nullptr));
        }
        listAgain = false;
        collecting.clear();
    }

    void requestList()
    {
        if (listing) {
            listAgain = true;
            return;
        }
        listing = pa_context_get_source_info_list(
            connection.context(),
            [](pa_context *, const pa_source_info *info, int eol, void *data) {
                auto *self = static_cast<Monitor *>(data);
                if (eol == 0 && info) {
                    self->collecting.push_back(toRecord(*info).source);
                    return;
                }
                pa_operation_unref(std::exchange(self->listing, nullptr));
                std::vector<AudioSource> done = std::exchange(self->collecting, {});
                if (eol > 0)
                    self->publish(std::move(done));
                if (std::exchange(self->listAgain, false))
                    self->requestList();
            },
            this);
    }
};

PulseAudioSources::PulseAudioSources(PulseConnection &connection) : m_monitor(std::make_unique<Monitor>(connection))
{
    Monitor &m = *m_monitor;
    PulseConnection::Lock lock(connection);
    m.listener = connection.addListener({[&m] { m.ready(); }, [&m] { m.down(); },
                                         [&m](pa_subscription_event_type_t, uint32_t) { m.requestList(); }});
    if (connection.isReady())
        m.ready();
    else if (!connection.isConnecting())
        m.publish(std::nullopt); // no server now; the list comes with the next attempt
}

PulseAudioSources::~PulseAudioSources()
{
    Monitor &m = *m_monitor;
    PulseConnection::Lock lock(m.connection);
    m.connection.removeListener(m.listener);
    m.dropRequest();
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
