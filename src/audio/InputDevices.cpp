#include "InputDevices.h"

bool InputDevices::isInput(const AudioSource &source)
{
    return !source.monitor && source.channels >= 1 && !source.uid.isEmpty() && !source.name.isEmpty();
}

std::vector<InputDevice> InputDevices::list() const
{
    std::vector<InputDevice> devices;
    const auto sources = m_sources.sources();
    if (!sources)
        return devices;
    for (const AudioSource &source : *sources)
        if (isInput(source))
            devices.push_back({source.uid, source.name});
    return devices;
}

std::optional<quint32> InputDevices::lookup(const QString &uid) const
{
    const auto source = m_sources.source(uid);
    if (!source || !isInput(*source))
        return std::nullopt;
    return source->id;
}
