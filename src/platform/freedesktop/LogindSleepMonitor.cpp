/*
 * Subscribes to logind's PrepareForSleep signal on a given bus and calls the caller's handler each
 * time the signal says sleep is starting. Each observation is its own QObject that receives the
 * signal. The monitor returns it only when the bus is connected and the subscription succeeded,
 * and destroying it removes the subscription.
 */
#include "LogindSleepMonitor.h"

#include <QObject>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");

class LogindObservation : public QObject, public SleepNotifying::Observation
{
    Q_OBJECT
public:
    LogindObservation(QDBusConnection bus, std::function<void()> handler)
        : m_bus(std::move(bus)), m_handler(std::move(handler))
    {
    }
    ~LogindObservation() override
    {
        // Only a subscription that was made is removed; disconnect must name the same service,
        // path, interface, signal and slot as connect.
        if (m_connected)
            m_bus.disconnect(kService, kPath, kInterface, kSignal, this, SLOT(prepareForSleep(bool)));
    }

    bool connectSignal()
    {
        m_connected = m_bus.connect(kService, kPath, kInterface, kSignal, this, SLOT(prepareForSleep(bool)));
        return m_connected;
    }

public Q_SLOTS:
    // true before sleeping, false after waking up.
    void prepareForSleep(bool start)
    {
        // The waking call (false) and an empty handler are ignored.
        if (start && m_handler)
            m_handler();
    }

private:
    QDBusConnection m_bus;
    std::function<void()> m_handler;
    bool m_connected = false;
};

} // namespace

std::unique_ptr<SleepNotifying::Observation> LogindSleepMonitor::observeWillSleep(std::function<void()> handler)
{
    if (!m_bus.isConnected())
        return nullptr;
    auto observation = std::make_unique<LogindObservation>(m_bus, std::move(handler));
    if (!observation->connectSignal())
        return nullptr;
    return observation;
}

#include "LogindSleepMonitor.moc"
