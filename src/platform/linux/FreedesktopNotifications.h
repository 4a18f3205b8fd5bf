#pragma once

#include "platform/DesktopNotifying.h"

// Notifications through the session bus's org.freedesktop.Notifications service (every
// Linux desktop's notification daemon offers it). The call is sent without waiting for
// the answer.
class FreedesktopNotifications : public DesktopNotifying
{
public:
    void notify(const QString &title, const QString &body) override;
};
