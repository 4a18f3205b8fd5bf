#pragma once
// The state of the two permissions Parlo needs, microphone and accessibility, re-read on
// request or every second while a screen that shows them is open.

#include "platform/AccessibilityTrust.h"
#include "platform/MicrophoneAuthorization.h"
#include "platform/PrivacySettingsOpening.h"

#include <QFuture>
#include <QObject>

#include <chrono>

enum class PermissionState { granted, notDetermined, denied };

class PermissionService : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kMonitorInterval{1};

    // The collaborators must outlive the service. Both states are read once at once.
    PermissionService(MicrophoneAuthorization &microphone, AccessibilityTrust &trust, PrivacySettingsOpening &privacy,
                      QObject *parent = nullptr);

    PermissionState microphone() const { return m_microphone; }
    PermissionState accessibility() const { return m_accessibility; }

    void refresh();
    // Refreshes now and then every second until the returned future is cancelled.
    QFuture<void> monitor();
    // Asks for microphone access, then refreshes; the future finishes after the refresh.
    QFuture<void> requestMicrophone();
    // Asks the desktop for accessibility trust, then refreshes at once.
    void requestAccessibility();
    // Opens the desktop's privacy settings for "Privacy_Microphone" or "Privacy_Accessibility".
    void openPrivacyPane(const QString &anchor);

Q_SIGNALS:
    void microphoneChanged(PermissionState state);
    void accessibilityChanged(PermissionState state);

private:
    MicrophoneAuthorization &m_microphoneAuthorization;
    AccessibilityTrust &m_trust;
    PrivacySettingsOpening &m_privacy;
    PermissionState m_microphone = PermissionState::notDetermined;
    PermissionState m_accessibility = PermissionState::notDetermined;
};
