#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

// The desktop's "reduce motion" wish. Linux has no single flag for it; GNOME's
// org.gnome.desktop.interface enable-animations is the one most desktops honour, and the
// desktop portal serves it over the session bus (GTK reads it the same way inside a
// sandbox). It is read once, asynchronously, when the object is created and then kept
// current through the portal's change signal, so asking costs nothing. Without a portal,
// or while the answer is still on its way, motion is allowed.
class DesktopMotionPreference : public QObject
{
    Q_OBJECT

public:
    explicit DesktopMotionPreference(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                     QObject *parent = nullptr);

    bool reduceMotion() const { return m_reduceMotion; }

Q_SIGNALS:
    void reduceMotionChanged(bool reduceMotion);

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void setAnimationsEnabled(const QVariant &value);

    bool m_reduceMotion = false;
};
