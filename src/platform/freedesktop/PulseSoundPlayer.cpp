/*
 * Plays two feedback sounds through the sound server's sample cache. Each is decoded once from the
 * Qt resources with libsndfile into native 16-bit PCM, uploaded whenever the shared connection
 * becomes ready, and played by asking the server for the cached sample by name. The Cache holds
 * the decoded data, the per-sound loaded and uploaded flags, the uploads in progress and at most
 * one pending request; it is driven by the connection's ready and down callbacks and by play(). A
 * sound asked for before its upload ends waits as pending and plays when the upload finishes, if
 * that is within kPendingLifetime.
 */
#include "PulseSoundPlayer.h"

#include "PulseConnection.h"

#include <QByteArray>
#include <QFile>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/scache.h>
#include <pulse/stream.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;
// A sound asked for while the connection is still being made plays once it is ready, but
// only if that is soon enough to still belong to what the user did.
constexpr auto kPendingLifetime = std::chrono::milliseconds(1000);

// Both sounds, each mapped by index(): pop to 0, any other to 1.
constexpr SoundPlaying::Sound kSounds[] = {SoundPlaying::Sound::pop, SoundPlaying::Sound::tink};

struct Pcm
{
    pa_sample_spec spec{};
    QByteArray data;
};

// libsndfile reading from memory: the sounds are resources, not files.
struct MemoryFile
{
    // Borrowed: the bytes must outlive the SNDFILE opened on them, which loadSound() keeps by
    // closing it before returning.
    const QByteArray &bytes;
    sf_count_t at = 0;

    static SF_VIRTUAL_IO io()
    {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void *data) -> sf_count_t { return self(data).bytes.size(); };
        io.seek = [](sf_count_t offset, int whence, void *data) -> sf_count_t {
            MemoryFile &file = self(data);
            // Positions are clamped to [0, size], so a seek past either end stops there; SEEK_END
            // with offset 10 on 100 bytes gives 100.
            const sf_count_t base = whence == SEEK_CUR ? file.at : whence == SEEK_END ? file.bytes.size() : 0;
            file.at = std::clamp<sf_count_t>(base + offset, 0, file.bytes.size());
            return file.at;
        };
        io.read = [](void *to, sf_count_t count, void *data) -> sf_count_t {
            MemoryFile &file = self(data);
            // Reads at most what remains: at 90 of 100 bytes a request for 32 copies 10, and at
            // the end 0 marks end of data.
            const sf_count_t n = std::clamp<sf_count_t>(file.bytes.size() - file.at, 0, count);
            std::memcpy(to, file.bytes.constData() + file.at, size_t(n));
            file.at += n;
            return n;
        };
        // Read-only: writes report nothing written.
        io.write = [](const void *, sf_count_t, void *) -> sf_count_t { return 0; };
        io.tell = [](void *data) -> sf_count_t { return self(data).at; };
        return io;
    }
    static MemoryFile &self(void *data) { return *static_cast<MemoryFile *>(data); }
};

// A sound from the resources as 16-bit samples in the server's byte order.
std::optional<Pcm> loadSound(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    MemoryFile memory{bytes};
    SF_VIRTUAL_IO io = MemoryFile::io();
    SF_INFO info{};
    SNDFILE *sound = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!sound)
        return std::nullopt;
    Pcm pcm;
    // sf_readf_short converts any source format to native 16-bit, which is what the spec declares.
    pcm.spec.format = PA_SAMPLE_S16NE;
    // The clamps keep the narrowing casts in range; a channel count or rate of 0 then fails
    // pa_sample_spec_valid below.
    pcm.spec.channels = quint8(std::clamp(info.channels, 0, 255));
    pcm.spec.rate = quint32(std::max(info.samplerate, 0));
    const qsizetype frameBytes = qsizetype(info.channels) * qsizetype(sizeof(short));
    // Frames stay below 2^24 so the buffer size is bounded; 44,100 stereo frames take 44,100 × 4 =
    // 176,400 bytes.
    if (pa_sample_spec_valid(&pcm.spec) && info.frames > 0 && info.frames < (qsizetype(1) << 24)) {
        pcm.data.resize(qsizetype(info.frames) * frameBytes);
        const sf_count_t read = sf_readf_short(sound, reinterpret_cast<short *>(pcm.data.data()), info.frames);
        // Trimmed to the frames actually read; a negative count leaves it empty, which becomes no
        // sound after sf_close.
        pcm.data.truncate(qsizetype(std::max<sf_count_t>(read, 0)) * frameBytes);
    }
    sf_close(sound);
    if (pcm.data.isEmpty())
        return std::nullopt;
    return pcm;
}

} // namespace

// Everything here runs either on the connection's thread (callbacks) or under its lock.
struct PulseSoundPlayer::Cache
{
    explicit Cache(PulseConnection &connection) : connection(connection) {}

    PulseConnection &connection;
    // -1 until the constructor registers the listener.
    int listener = -1;
    Pcm pcm[2];
    bool loaded[2] = {false, false};
    bool uploaded[2] = {false, false};
    // At most one request waits; a newer play() replaces both the sound and its time.
    std::optional<std::pair<Sound, Clock::time_point>> pending;

    struct Upload
    {
        Cache *cache;
        Sound sound;
    };
    // Kept so the destructor can end uploads still running.
    std::map<pa_stream *, Upload *> uploads; // on their way

    static int index(Sound sound) { return sound == Sound::pop ? 0 : 1; }

    void playNow(Sound sound)
    {
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
        // Fire and forget: the operation is released at once, nothing waits, and a refused request
        // is silent.
        if (pa_operation *op = pa_context_play_sample_with_proplist(connection.context(), sampleName(sound), nullptr,
                                                                    PA_VOLUME_INVALID, props, nullptr, nullptr))
            pa_operation_unref(op);
        pa_proplist_free(props);
    }

    void playPendingIfReady()
    {
        // The request stays until the connection is ready and that sound is uploaded.
        if (!pending || !connection.isReady() || !uploaded[index(pending->first)])
            return;
        // A request older than kPendingLifetime is dropped unplayed: asked at 0 s and uploaded at
        // 1.2 s, nothing sounds.
        if (Clock::now() - pending->second <= kPendingLifetime)
            playNow(pending->first);
        pending.reset();
    }

    void upload(Sound sound)
    {
        const int i = index(sound);
        // A sound that failed to decode is never uploaded, so its uploaded flag stays false.
        if (!loaded[i])
            return;
        pa_stream *stream = pa_stream_new(connection.context(), sampleName(sound), &pcm[i].spec, nullptr);
        if (!stream)
            return;
        // The job is deleted by endUpload(), reached by a refused connect here, by the stream's
        // final state or by the destructor.
        auto *job = new Upload{this, sound};
        uploads.emplace(stream, job);
        pa_stream_set_state_callback(stream, &Cache::uploadState, job);
        pa_stream_set_write_callback(stream, &Cache::uploadWrite, job);
        if (pa_stream_connect_upload(stream, size_t(pcm[i].data.size())) < 0)
            endUpload(stream, job);
    }

    void endUpload(pa_stream *stream, Upload *job)
    {
        // Callbacks are cleared before the unref, so no later state change reaches the deleted
        // job.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        uploads.erase(stream);
        pa_stream_unref(stream);
        delete job;
    }

    // The connection is ready again, perhaps to a server that restarted without our sounds.
    void ready()
    {
        // down() cleared the uploaded flags; each is set again only once its new upload
        // terminates.
        for (Sound sound : kSounds)
            upload(sound);
    }

    // Silence until the connection is back.
    void down() { uploaded[0] = uploaded[1] = false; }

    static void uploadWrite(pa_stream *stream, size_t, void *userdata)
    {
        const auto *job = static_cast<Upload *>(userdata);
        const Pcm &pcm = job->cache->pcm[index(job->sound)];
        // Cleared first: the whole sample goes in one write, so further write requests must not
        // send it again.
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
        Cache *cache = job->cache;
        // A finished upload ends its stream as terminated; a refused one as failed.
        if (state == PA_STREAM_TERMINATED) {
            // Only a terminated upload marks the sound as playable and may play a request waiting
            // for it.
            cache->uploaded[index(job->sound)] = true;
            cache->playPendingIfReady();
        }
        // In both cases the job ends, and the reference held since pa_stream_new is released.
        cache->endUpload(stream, job);
    }
};

PulseSoundPlayer::PulseSoundPlayer(PulseConnection &connection) : m_cache(std::make_unique<Cache>(connection))
{
    Cache &c = *m_cache;
    for (Sound sound : kSounds) {
        const int i = Cache::index(sound);
        const QString path = sound == Sound::pop ? QStringLiteral(":/sounds/pop.wav") : QStringLiteral(":/sounds/tink.wav");
        if (auto pcm = loadSound(path)) {
            c.pcm[i] = std::move(*pcm);
            c.loaded[i] = true;
        }
    }
    // Decoding runs outside the lock; registering and the first upload need it.
    PulseConnection::Lock lock(connection);
    c.listener = connection.addListener({[&c] { c.ready(); }, [&c] { c.down(); }, {}});
    // A connection already ready sends this new listener no ready event, so the upload starts
    // here.
    if (connection.isReady())
        c.ready();
}

PulseSoundPlayer::~PulseSoundPlayer()
{
    Cache &c = *m_cache;
    PulseConnection::Lock lock(c.connection);
    c.connection.removeListener(c.listener);
    // Uploads still on their way are given up: their callbacks would find nothing.
    while (!c.uploads.empty()) {
        const auto [stream, job] = *c.uploads.begin();
        // Callbacks go first, so disconnecting cannot reach uploadState(), which would end the
        // same stream a second time.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        c.endUpload(stream, job);
    }
}

const char *PulseSoundPlayer::sampleName(Sound sound)
{
    return sound == Sound::pop ? "parlo-pop" : "parlo-tink";
}

void PulseSoundPlayer::play(Sound sound)
{
    Cache &c = *m_cache;
    // An undecoded sound returns before taking the lock and never becomes pending.
    if (!c.loaded[Cache::index(sound)])
        return;
    PulseConnection::Lock lock(c.connection);
    if (c.connection.isReady() && c.uploaded[Cache::index(sound)]) {
        c.playNow(sound);
    } else {
        // Not ready or not yet uploaded: the request is kept with its time and an attempt is
        // started, without waiting here.
        c.pending = std::pair(sound, Clock::now());
        c.connection.connectNow();
    }
}
