#pragma once
// Capture and the source list on the sound server, over Parlo's one connection to it. A
// capture finds the connection ready or connects at once, so a server that restarted is
// simply used again; the source list is kept current by the server's events. Every wait on
// the server is bounded.

#include "PulseConnection.h"
#include "platform/AudioEngine.h"
#include "platform/AudioSources.h"

#include <chrono>
#include <memory>

namespace pulse_input {
// The longest Parlo waits for one answer of the server.
inline constexpr std::chrono::milliseconds kServerTimeout = PulseConnection::kServerTimeout;
}

class PulseAudioEngine : public AudioEngine
{
public:
    explicit PulseAudioEngine(PulseConnection &connection) : m_connection(connection) {}

    std::unique_ptr<AudioCapture> createCapture(QString &failure) override;

private:
    PulseConnection &m_connection;
};

class PulseAudioSources : public AudioSources
{
public:
    // The list is there once the server has answered.
    explicit PulseAudioSources(PulseConnection &connection);
    ~PulseAudioSources() override;
    PulseAudioSources(const PulseAudioSources &) = delete;
    PulseAudioSources &operator=(const PulseAudioSources &) = delete;

    // The list as the server last told it, at once; none while there is no server.
    std::optional<std::vector<AudioSource>> sources() override;
    // Right after start-up this waits (bounded) for the server's first answer: call it off
    // the GUI thread.
    std::optional<AudioSource> source(const QString &uid) override;

private:
    struct Monitor;
    std::unique_ptr<Monitor> m_monitor;
};
