#pragma once

#include "platform/MicrophoneAuthorization.h"

#include <QPromise>

#include <memory>

// Answers status from a field; a request stays open until the test answers it.
class FakeMicrophoneAuthorization : public MicrophoneAuthorization
{
public:
    Status status() override
    {
        ++statusQueries;
        return current;
    }
    QFuture<bool> requestAccess() override
    {
        ++requests;
        pending = std::make_shared<QPromise<bool>>();
        pending->start();
        return pending->future();
    }
    // Finishes the open request; the status the desktop then reports is `after`.
    void answer(bool granted, Status after)
    {
        current = after;
        pending->addResult(granted);
        pending->finish();
    }

    Status current = Status::authorized;
    int statusQueries = 0;
    int requests = 0;
    std::shared_ptr<QPromise<bool>> pending;
};
