#pragma once
// The sound system's list of sources (things that can be recorded from), unfiltered.

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

struct AudioSource
{
    quint32 id = 0;       // the system's numeric id, valid while the source exists
    QString uid;          // persistent identifier
    QString name;         // display name
    int channels = 0;     // input channels
    bool monitor = false; // records what an output plays, not a microphone
};

class AudioSources
{
public:
    virtual ~AudioSources() = default;
    // Every source in the system's own order; none when the list cannot be read.
    virtual std::optional<std::vector<AudioSource>> sources() = 0;
    // The source with this persistent identifier, or none.
    virtual std::optional<AudioSource> source(const QString &uid) = 0;
};
