#pragma once
// The entries of the Dictation pane's microphone picker. A stored device that is not among
// the connected ones keeps an entry of its own, so the picker still shows the stored choice.

#include "audio/InputDevices.h"

#include <optional>
#include <vector>

struct MicrophoneChoice
{
    QString title;
    std::optional<QString> uid; // none: the system default input

    friend bool operator==(const MicrophoneChoice &, const MicrophoneChoice &) = default;
};

namespace MicrophoneChoices {

QString systemDefaultTitle();
QString disconnectedTitle();
QString disconnectedWarning();

// "System Default", one entry per device in order, and "Disconnected device" last for a
// stored device that is not connected.
std::vector<MicrophoneChoice> entries(const std::vector<InputDevice> &devices, const std::optional<QString> &stored);
// Whether a device is stored that is not among the connected ones.
bool storedDeviceMissing(const std::vector<InputDevice> &devices, const std::optional<QString> &stored);

} // namespace MicrophoneChoices
