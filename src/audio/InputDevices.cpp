/*
 * Filters the sound server's sources down to the devices that can record, either at once or on one
 * worker thread, and maps a stored uid back to the numeric id that the capture needs.
 */
#include "InputDevices.h"

#include <QPromise>
#include <QThreadPool>

InputDevices::InputDevices(AudioSources &sources) : m_sources(sources), m_pool(std::make_unique<QThreadPool>())
{
    // With a single worker, listings queue behind one another instead of running side by side
    // against the server.
    m_pool->setMaxThreadCount(1);
}

InputDevices::~InputDevices() = default;

QFuture<std::vector<InputDevice>> InputDevices::listInBackground() const
{
    auto promise = std::make_shared<QPromise<std::vector<InputDevice>>>();
    QFuture<std::vector<InputDevice>> future = promise->future();
    promise->start();
    m_pool->start([this, promise] {
        promise->addResult(list());
        promise->finish();
    });
    return future;
}

bool InputDevices::isInput(const AudioSource &source)
{
    // lookup() applies the same test, so a uid that list() leaves out also resolves to none.
    return !source.monitor && source.channels >= 1 && !source.uid.isEmpty() && !source.name.isEmpty();
}

std::vector<InputDevice> InputDevices::list() const
{
    std::vector<InputDevice> devices;
    const auto sources = m_sources.sources();
    // A failed query gives an empty list, the same as having no devices.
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
