#pragma once
// What the user reads about how the shortcut reaches Parlo in this session.

#include "core/KeyShortcut.h"
#include "platform/ShortcutMechanism.h"

#include <QString>

#include <optional>

namespace ShortcutDelivery {

// One or two sentences naming the mechanism in force.
QString description(const ShortcutMechanism &mechanism);
// Said when the shortcut cannot reach Parlo this way (a single modifier key where only key
// combinations are delivered); none when it can.
std::optional<QString> warning(const ShortcutMechanism &mechanism, const KeyShortcut &shortcut);

} // namespace ShortcutDelivery
