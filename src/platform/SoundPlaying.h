#pragma once

// Short feedback sounds. Playing never blocks and never fails visibly: without a sound
// server the sound is simply not heard.
class SoundPlaying
{
public:
    enum class Sound {
        pop,  // recording started
        tink, // recording stopped
    };

    virtual ~SoundPlaying() = default;
    virtual void play(Sound sound) = 0;
};
