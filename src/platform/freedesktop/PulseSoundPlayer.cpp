#include "PulseSoundPlayer.h"

#include <QByteArray>
#include <QFile>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/scache.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
// A sound asked for while the connection is still being made plays once it is ready, but
// only if that is soon enough to still belong to what the user did.
constexpr auto kPendingLifetime = std::chrono::milliseconds(1000);

constexpr SoundPlaying::Sound kSounds[] = {SoundPlaying::Sound::pop, SoundPlaying::Sound::tink};

struct Pcm
{
    pa_sample_spec spec{};
    QByteArray data;
};

quint32 le32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
        | quint32(quint8(p[3])) << 24;
}
quint16 le16(const char *p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }

// Our own 16-bit PCM WAV files from the resources.
std::optional<Pcm> loadWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    Pcm pcm;
    bool haveFormat = false;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = le32(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        if (body + size > bytes.size())
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            const char *f = bytes.constData() + body;
            if (le16(f) != 1 || le16(f + 14) != 16)
                return std::nullopt;
            pcm.spec.format = PA_SAMPLE_S16LE;
            pcm.spec.channels = quint8(le16(f + 2));
            pcm.spec.rate = le32(f + 4);
            haveFormat = true;
        } else if (id == "data") {
            pcm.data = bytes.mid(body, size);
        }
        at = body + size + (size & 1);
    }
    if (!haveFormat || pcm.data.isEmpty() || !pa_sample_spec_valid(&pcm.spec))
        return std::nullopt;
    return pcm;
}

} // namespace

// Everything here runs either on the sound client's thread (callbacks) or under its lock.
struct PulseSoundPlayer::Connection
{
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    Pcm pcm[2];
    bool loaded[2] = {false, false};
    bool uploaded[2] = {false, false};
    std::optional<std::pair<Sound, Clock::time_point>> pending;

    static int index(Sound sound) { return sound == Sound::pop ? 0 : 1; }

    void connect()
    {
        dropContext();
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Parlo");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Parlo sounds", props);
        pa_proplist_free(props);
        if (!context)
            return;
        pa_context_set_state_callback(context, &Connection::contextState, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            dropContext();
    }

    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
        uploaded[0] = uploaded[1] = false;
    }

    bool ready() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    void playNow(Sound sound)
    {
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
        if (pa_operation *op = pa_context_play_sample_with_proplist(context, sampleName(sound), nullptr,
                                                                    PA_VOLUME_INVALID, props, nullptr, nullptr))
            pa_operation_unref(op);
        pa_proplist_free(props);
    }

    void playPendingIfReady()
    {
        if (!pending || !ready() || !uploaded[index(pending->first)])
            return;
        if (Clock::now() - pending->second <= kPendingLifetime)
            playNow(pending->first);
        pending.reset();
    }

    void upload(Sound sound)
    {
        const int i = index(sound);
        if (!loaded[i])
            return;
        pa_stream *stream = pa_stream_new(context, sampleName(sound), &pcm[i].spec, nullptr);
        if (!stream)
            return;
        auto *job = new Upload{this, sound};
        pa_stream_set_state_callback(stream, &Connection::uploadState, job);
        pa_stream_set_write_callback(stream, &Connection::uploadWrite, job);
        if (pa_stream_connect_upload(stream, size_t(pcm[i].data.size())) < 0)
            endUpload(stream, job);
    }

    struct Upload
    {
        Connection *connection;
        Sound sound;
    };

    static void endUpload(pa_stream *stream, Upload *job)
    {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        delete job;
    }

    static void contextState(pa_context *context, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            for (Sound sound : kSounds)
                self->upload(sound);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Silence until the next sound tries again.
            self->uploaded[0] = self->uploaded[1] = false;
            break;
        default:
            break;
        }
    }

    static void uploadWrite(pa_stream *stream, size_t, void *userdata)
    {
        const auto *job = static_cast<Upload *>(userdata);
        const Pcm &pcm = job->connection->pcm[index(job->sound)];
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        if (pa_stream_write(stream, pcm.data.constData(), size_t(pcm.data.size()), nullptr, 0, PA_SEEK_RELATIVE) < 0
            || pa_stream_finish_upload(stream) < 0)
            pa_stream_disconnect(stream);
    }

    static void uploadState(pa_stream *stream, void *userdata)
    {
        auto *job = static_cast<Upload *>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state != PA_STREAM_TERMINATED && state != PA_STREAM_FAILED)
            return;
        // A finished upload ends its stream as terminated; a refused one as failed.
        if (state == PA_STREAM_TERMINATED) {
            job->connection->uploaded[index(job->sound)] = true;
            job->connection->playPendingIfReady();
        }
        endUpload(stream, job);
    }
};

PulseSoundPlayer::PulseSoundPlayer() : m_connection(std::make_unique<Connection>())
{
    Connection &c = *m_connection;
    for (Sound sound : kSounds) {
        const int i = Connection::index(sound);
        const QString path = sound == Sound::pop ? QStringLiteral(":/sounds/pop.wav") : QStringLiteral(":/sounds/tink.wav");
        if (auto pcm = loadWav(path)) {
            c.pcm[i] = std::move(*pcm);
            c.loaded[i] = true;
        }
    }
    c.loop = pa_threaded_mainloop_new();
    if (!c.loop)
        return;
    pa_threaded_mainloop_set_name(c.loop, "parlo-sounds");
    if (pa_threaded_mainloop_start(c.loop) < 0) {
        pa_threaded_mainloop_free(c.loop);
        c.loop = nullptr;
        return;
    }
    pa_threaded_mainloop_lock(c.loop);
    c.connect();
    pa_threaded_mainloop_unlock(c.loop);
}

PulseSoundPlayer::~PulseSoundPlayer()
{
    Connection &c = *m_connection;
    if (!c.loop)
        return;
    pa_threaded_mainloop_lock(c.loop);
    c.dropContext();
    pa_threaded_mainloop_unlock(c.loop);
    pa_threaded_mainloop_stop(c.loop);
    pa_threaded_mainloop_free(c.loop);
}

const char *PulseSoundPlayer::sampleName(Sound sound)
{
    return sound == Sound::pop ? "parlo-pop" : "parlo-tink";
}

void PulseSoundPlayer::play(Sound sound)
{
    Connection &c = *m_connection;
    if (!c.loop || !c.loaded[Connection::index(sound)])
        return;
    pa_threaded_mainloop_lock(c.loop);
    if (c.ready() && c.uploaded[Connection::index(sound)]) {
        c.playNow(sound);
    } else {
        c.pending = std::pair(sound, Clock::now());
        const pa_context_state_t state = c.context ? pa_context_get_state(c.context) : PA_CONTEXT_FAILED;
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            c.connect();
    }
    pa_threaded_mainloop_unlock(c.loop);
}
