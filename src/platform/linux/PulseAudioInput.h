#pragma once
// Capture and the source list on the sound server through libpulse (PulseAudio, or
// PipeWire's PulseAudio service). Each capture and each listing opens its own connection,
// so a server that restarted is simply used again. Every wait on the server is bounded.

#include "platform/AudioEngine.h"
#include "platform/AudioSources.h"

#include <QByteArray>

#include <chrono>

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
    explicit PulseAudioSources(QByteArray server = {}) : m_server(std::move(server)) {}

    std::optional<std::vector<AudioSource>> sources() override;
    std::optional<AudioSource> source(const QString &uid) override;

private:
    QByteArray m_server;
};
