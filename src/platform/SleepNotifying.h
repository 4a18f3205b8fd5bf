#pragma once
// Tells when the system is about to sleep.

#include <functional>
#include <memory>

class SleepNotifying
{
public:
    // Keeps a handler registered for as long as it lives.
    class Observation
    {
    public:
        virtual ~Observation() = default;
    };

    virtual ~SleepNotifying() = default;
    // Runs handler on the main thread each time the system is about to sleep, until the
    // returned observation is destroyed. Null when sleep cannot be observed here.
    virtual std::unique_ptr<Observation> observeWillSleep(std::function<void()> handler) = 0;
};
