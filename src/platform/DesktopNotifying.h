#pragma once

#include <QString>

// The desktop's notifications: a short message shown where the user sees it without
// opening anything.
class DesktopNotifying
{
public:
    virtual ~DesktopNotifying() = default;
    // Shows the message; never waits for the desktop. Without a notification service
    // nothing shows.
    virtual void notify(const QString &title, const QString &body) = 0;
};
