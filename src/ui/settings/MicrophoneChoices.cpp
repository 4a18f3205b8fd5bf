/*
 * Builds the microphone picker's entries: the system default first with no uid, then each
 * connected device by name and uid, and, when the stored uid matches no connected device, a last
 * entry that keeps that uid so it stays selectable.
 */
#include "MicrophoneChoices.h"

#include <algorithm>

namespace MicrophoneChoices {

QString systemDefaultTitle()
{
    return QStringLiteral("System Default");
}

QString disconnectedTitle()
{
    return QStringLiteral("Disconnected device");
}

QString disconnectedWarning()
{
    return QStringLiteral("The selected microphone isn't connected. Parlo will use the System Default until it returns.");
}

bool storedDeviceMissing(const std::vector<InputDevice> &devices, const std::optional<QString> &stored)
{
    // False when nothing is stored; with stored "a" and devices "a" and "b", none_of finds a
    // match, so the result is false.
    return stored && std::none_of(devices.begin(), devices.end(), [&](const InputDevice &d) { return d.uid == *stored; });
}

std::vector<MicrophoneChoice> entries(const std::vector<InputDevice> &devices, const std::optional<QString> &stored)
{
    std::vector<MicrophoneChoice> choices{{systemDefaultTitle(), std::nullopt}};
    for (const InputDevice &device : devices)
        choices.push_back({device.name, device.uid});
    if (storedDeviceMissing(devices, stored))
        choices.push_back({disconnectedTitle(), stored});
    return choices;
}

} // namespace MicrophoneChoices
