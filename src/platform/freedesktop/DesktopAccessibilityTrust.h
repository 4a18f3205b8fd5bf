#pragma once

#include "platform/AccessibilityTrust.h"

#include <functional>

// On X11 nothing stands between a client and other windows: Parlo is trusted when it can post
// keystrokes (the display offers XTest; on Wayland, the compositor offers a virtual keyboard).
// Asking for trust switches the desktop's accessibility bus on, so applications started from
// then on expose their fields.
class DesktopAccessibilityTrust : public AccessibilityTrust
{
public:
    explicit DesktopAccessibilityTrust(std::function<bool()> canPostKeys) : m_canPostKeys(std::move(canPostKeys)) {}

    bool isTrusted() override;
    bool requestTrust() override;

private:
    std::function<bool()> m_canPostKeys;
};
