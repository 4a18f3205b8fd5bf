#pragma once
// The system going to sleep, as logind announces it on the system bus (PrepareForSleep).

#include "platform/SleepNotifying.h"

#include <QDBusConnection>

class LogindSleepMonitor : public SleepNotifying
{
public:
    // The bus logind is on: the system bus, or another one in tests.
    explicit LogindSleepMonitor(QDBusConnection bus = QDBusConnection::systemBus()) : m_bus(std::move(bus)) {}

    // Null, silently, when the bus is not there.
    std::unique_ptr<Observation> observeWillSleep(std::function<void()> handler) override;

private:
    QDBusConnection m_bus;
};
