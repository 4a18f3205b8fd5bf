#pragma once
// Capture and the source list on the sound server through libpulse (PulseAudio, or
// PipeWire's PulseAudio service). Each capture opens its own connection, so a server that
// restarted is simply used again; the source list is kept by one long-lived connection that
// the server's events keep current. Every wait on the server is bounded.

#include "platform/AudioEngine.h"
#include "platform/AudioSources.h"

#include <QByteArray>

#include <chrono>
#include <memory>

namespace pulse_input {
// The longest Parlo waits for one answer of the server.
inline constexpr std::chrono::milliseconds kServerTimeout{2000};
}

class PulseAudioEngine : public AudioEngine
{
public:
    // server: a libpulse server string; empty means libpulse's default (PULSE_SERVER, the
    // user's runtime folder…).
    explicit PulseAudioEngine(QByteArray server = {}) : m_server(std::move(server)) {}

    std::unique_ptr<AudioCapture> createCapture(QString &failure) override;

private:
    QByteArray m_server;
};

class PulseAudioSources : public AudioSources
{
public:
    // Connects in the background; the list is there once the server has answered.
    explicit PulseAudioSources(QByteArray server = {});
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
