#pragma once
// The devices that can record, for the pickers in settings and the menu, and the lookup the
// recorder does when it starts.

#include "platform/AudioSources.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

struct InputDevice
{
    QString uid;  // persistent identifier: what the settings store
    QString name; // display name

    friend bool operator==(const InputDevice &, const InputDevice &) = default;
};

class InputDevices
{
public:
    explicit InputDevices(AudioSources &sources);
    // Waits for a listing still under way (each is bounded by the sound server's timeout).
    ~InputDevices();

    // Every device with at least one input channel, in the system's order. Outputs' monitors
    // are not microphones and are left out, as is a device without identifier or name.
    // Empty when the system's list cannot be read.
    std::vector<InputDevice> list() const;
    // The same list made on a worker thread, for windows: a slow or stopped sound server
    // never holds up the caller. Watch the future with a QFutureWatcher the window owns.
    QFuture<std::vector<InputDevice>> listInBackground() const;
    // The system's numeric id of the listed device with this uid, or none.
    std::optional<quint32> lookup(const QString &uid) const;

private:
    static bool isInput(const AudioSource &source);

    AudioSources &m_sources;
    std::unique_ptr<QThreadPool> m_pool; // last: finishes its listing before the rest goes
};
