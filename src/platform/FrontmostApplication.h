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
    // False where some applications cannot be seen (the accessibility bus sees only those
    // with accessibility): there, none in front may mean one Parlo cannot see.
    virtual bool seesEveryApplication() const { return true; }
};
