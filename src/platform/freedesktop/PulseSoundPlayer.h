#pragma once

#include "platform/SoundPlaying.h"

#include <memory>

// Plays the two feedback sounds from the sound server's sample cache. Both are uploaded once,
// when the connection to the server is made; playing is a single request that never waits
// for the server. Without a server the sounds are silent; a server that appears or restarts
// later is connected to at the next sound.
class PulseSoundPlayer : public SoundPlaying
{
public:
    PulseSoundPlayer();
    ~PulseSoundPlayer() override;
    PulseSoundPlayer(const PulseSoundPlayer &) = delete;
    PulseSoundPlayer &operator=(const PulseSoundPlayer &) = delete;

    void play(Sound sound) override;

    // The names the sounds have in the server's sample cache.
    static const char *sampleName(Sound sound);

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};
