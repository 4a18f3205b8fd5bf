#pragma once

#include "platform/SoundPlaying.h"

#include <memory>

class PulseConnection;

// Plays the two feedback sounds from the sound server's sample cache. Both are uploaded
// whenever the connection becomes ready; playing is a single request that never waits for
// the server. Without a server the sounds are silent; a server that appears or restarts
// later is connected to by the next sound at the latest.
class PulseSoundPlayer : public SoundPlaying
{
public:
    explicit PulseSoundPlayer(PulseConnection &connection);
    ~PulseSoundPlayer() override;
    PulseSoundPlayer(const PulseSoundPlayer &) = delete;
    PulseSoundPlayer &operator=(const PulseSoundPlayer &) = delete;

    void play(Sound sound) override;

    // The names the sounds have in the server's sample cache.
    static const char *sampleName(Sound sound);

private:
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};
