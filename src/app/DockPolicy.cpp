/*
 * Chooses between the regular and accessory activation policy and emits policyChanged only when
 * the choice changes. install() keeps the settings and installs one application-wide event filter,
 * so window activations and closes call refresh().
 */
#include "DockPolicy.h"

#include "core/AppSettings.h"
#include "WindowDirectory.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

DockPolicy::DockPolicy(WindowDirectory &windows, QObject *parent) : QObject(parent), m_windows(windows) {}

void DockPolicy::install(AppSettings &settings)
{
    m_settings = &settings;
    if (!m_observing) {
        m_observing = true;
        qApp->installEventFilter(this);
    }
    refresh();
}

bool DockPolicy::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow()) {
        if (event->type() == QEvent::WindowActivate)
            refresh();
        else if (event->type() == QEvent::Close)
            refresh(widget);
    }
    return QObject::eventFilter(watched, event);
}

// A closing window is passed as excluding, because it is still visible while its Close event is
// delivered.
void DockPolicy::refresh(const QWidget *excluding)
{
    ActivationPolicy policy = ActivationPolicy::accessory;
    if (m_windows.hasVisibleWindows(excluding) || (m_settings && m_settings->alwaysShowInDock()))
        policy = ActivationPolicy::regular;
    if (policy == m_policy)
        return;
    m_policy = policy;
    Q_EMIT policyChanged(policy);
}
