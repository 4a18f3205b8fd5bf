// parlo-sni-watcher: the smallest system tray host for a headless Wayland desktop. It owns
// org.kde.StatusNotifierWatcher on the session bus, keeps the list of registered items (an item
// leaves when its owner leaves the bus) and says a host is present, so applications show their
// tray icon as a StatusNotifierItem. Tests read RegisteredStatusNotifierItems.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <cstdio>

class Watcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    Watcher()
    {
        m_owners.setConnection(QDBusConnection::sessionBus());
        m_owners.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&m_owners, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &owner) {
            for (qsizetype i = m_items.size() - 1; i >= 0; --i)
                if (m_items[i] == owner || m_items[i].startsWith(owner + u'/')) {
                    const QString item = m_items.takeAt(i);
                    Q_EMIT StatusNotifierItemUnregistered(item);
                }
            m_owners.removeWatchedService(owner);
        });
    }

    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    // An item names its bus service, or only its object path (then the caller is the service).
    void RegisterStatusNotifierItem(const QString &serviceOrPath)
    {
        const QString owner = message().service();
        const QString item = serviceOrPath.startsWith(u'/') ? owner + serviceOrPath : serviceOrPath;
        if (m_items.contains(item))
            return;
        m_items << item;
        m_owners.addWatchedService(serviceOrPath.startsWith(u'/') ? owner : serviceOrPath);
        Q_EMIT StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
    QDBusServiceWatcher m_owners;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Watcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                | QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "parlo-sni-watcher: cannot own org.kde.StatusNotifierWatcher\n");
        return 1;
    }
    return app.exec();
}

#include "sni-watcher.moc"
