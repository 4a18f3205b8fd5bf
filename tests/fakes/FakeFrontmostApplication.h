#pragma once

#include "platform/FrontmostApplication.h"

#include <QList>

// The application in front is whatever the test says; each query can be answered in turn
// from a script, so that "in front at the first look, gone at the second" can be staged.
class FakeFrontmostApplication : public FrontmostApplication
{
public:
    std::optional<qint32> frontmostProcessID() const override
    {
        ++queries;
        if (!script.isEmpty())
            return script.takeFirst();
        return pid;
    }

    bool seesEveryApplication() const override { return seesAll; }

    std::optional<qint32> pid;
    bool seesAll = true;
    mutable QList<std::optional<qint32>> script;
    mutable int queries = 0;
};
