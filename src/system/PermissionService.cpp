/*
 * Maps the platform's microphone and accessibility status to `PermissionState` and caches both,
 * emitting a change signal only when a refresh reads a different value. Monitoring uses a
 * `PermissionMonitor` parented to the service, which deletes itself when done. `start` refreshes
 * once, and then a `QTimer` refreshes every `kMonitorInterval` until the caller cancels the
 * returned future. A microphone request refreshes once the platform's answer or cancellation
 * arrives.
 */
#include "PermissionService.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QTimer>

namespace {

// Denied and restricted both become denied, and any value outside the enum falls through to denied
// as well.
PermissionState stateOf(MicrophoneAuthorization::Status status)
{
    switch (status) {
    case MicrophoneAuthorization::Status::authorized:
        return PermissionState::granted;
    case MicrophoneAuthorization::Status::notDetermined:
        return PermissionState::notDetermined;
    case MicrophoneAuthorization::Status::denied:
    case MicrophoneAuthorization::Status::restricted:
        break;
    }
    return PermissionState::denied;
}

// The monitor's loop: refresh, sleep a second, until its future is cancelled. A cancel that
// arrives during the sleep ends the loop without another refresh.
class PermissionMonitor : public QObject
{
public:
    explicit PermissionMonitor(PermissionService *service) : QObject(service), m_service(service)
    {
        m_timer.setInterval(PermissionService::kMonitorInterval);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_watcher.setFuture(m_promise.future());
        // Watching the promise's own future lets a cancel reach `tick` at once instead of waiting
        // for the next timeout.
        connect(&m_watcher, &QFutureWatcherBase::canceled, this, [this] { tick(); });
    }

    QFuture<void> start()
    {
        m_promise.start();
        tick();
        // The timer starts only if the first tick did not already finish the promise.
        if (!m_promise.future().isFinished())
            m_timer.start();
        return m_promise.future();
    }

private:
    void tick()
    {
        if (m_promise.isCanceled()) {
            m_timer.stop();
            m_promise.finish();
            // `deleteLater` is used because `tick` runs inside a signal from this object's own
            // timer or watcher.
            deleteLater();
            return;
        }
        m_service->refresh();
    }

    PermissionService *m_service;
    QPromise<void> m_promise;
    QFutureWatcher<void> m_watcher;
    QTimer m_timer;
};

} // namespace

PermissionService::PermissionService(MicrophoneAuthorization &microphone, AccessibilityTrust &trust,
                                     PrivacySettingsOpening &privacy, QObject *parent)
    : QObject(parent), m_microphoneAuthorization(microphone), m_trust(trust), m_privacy(privacy)
{
    // Both cached states start as notDetermined, so this first read replaces them with what the
    // platform reports.
    refresh();
}

void PermissionService::refresh()
{
    const PermissionState microphone = stateOf(m_microphoneAuthorization.status());
    if (microphone != m_microphone) {
        m_microphone = microphone;
        Q_EMIT microphoneChanged(m_microphone);
    }
    // After the first refresh, accessibility is only ever granted or denied.
    const PermissionState accessibility = m_trust.isTrusted() ? PermissionState::granted : PermissionState::denied;
    if (accessibility != m_accessibility) {
        m_accessibility = accessibility;
        Q_EMIT accessibilityChanged(m_accessibility);
    }
}

QFuture<void> PermissionService::monitor()
{
    return (new PermissionMonitor(this))->start();
}

QFuture<void> PermissionService::requestMicrophone()
{
    // The continuation may run after the service is gone, so the refresh goes through a guarded
    // pointer.
    QPointer<PermissionService> self(this);
    const auto refreshAfter = [self] {
        if (self)
            self->refresh();
    };
    // The answer itself does not matter, nor whether asking failed: the refresh reads the
    // state it left behind.
    return m_microphoneAuthorization.requestAccess()
        .then(this, [refreshAfter](QFuture<bool>) { refreshAfter(); })
        .onCanceled(this, refreshAfter);
}

void PermissionService::requestAccessibility()
{
    // The refresh runs straight after the request, so trust the desktop grants later is seen only
    // by a monitor or a later refresh.
    m_trust.requestTrust();
    refresh();
}

void PermissionService::openPrivacyPane(const QString &anchor)
{
    m_privacy.open(anchor);
}
