#pragma once

#include "platform/AccessibilityTrust.h"

class XTestKeyboard;

// On X11 nothing stands between a client and other windows: Parlo is trusted when it can post
// keystrokes (the display offers XTest). Asking for trust switches the desktop's
// accessibility bus on, so applications started from then on expose their fields.
class LinuxAccessibilityTrust : public AccessibilityTrust
{
public:
    // The keyboard must outlive this service.
    explicit LinuxAccessibilityTrust(XTestKeyboard &keyboard) : m_keyboard(keyboard) {}

    bool isTrusted() override;
    bool requestTrust() override;

private:
    XTestKeyboard &m_keyboard;
};
