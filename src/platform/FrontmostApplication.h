#pragma once

#include <QtGlobal>

#include <optional>

// The application in front: the one whose window is active.
class FrontmostApplication
{
public:
    virtual ~FrontmostApplication() = default;
    // Process id of the frontmost application, or none when no application is in front.
    virtual std::optional<qint32> frontmostProcessID() const = 0;
};
