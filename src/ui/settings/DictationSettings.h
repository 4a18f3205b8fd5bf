#pragma once
// The Dictation pane: the global shortcut (recorder, its error, the way back to the
// default), the recording mode, and the microphone. Controls write their setting at once;
// the next dictation takes them up.
//
// The device list comes from the sound server on a worker thread, when the pane is built and
// on "Refresh Devices"; until it arrives the picker shows the last list known.

#include "audio/InputDevices.h"
#include "core/DictationTypes.h"

#include <QFutureWatcher>
#include <QWidget>

#include <optional>
#include <vector>

class AppSettings;
class DictationCoordinator;
class HotkeyService;
class KeyEventMonitoring;
class UserShortcut;
class QComboBox;
class QLabel;
class QPushButton;
class ShortcutRecorder;
namespace SettingsForm {
class IconLine;
}

class DictationSettings : public QWidget
{
    Q_OBJECT

public:
    // keys and hotkey: Parlo's own key events and the shortcut's service, for the recorder.
    DictationSettings(AppSettings &settings, UserShortcut &shortcut, KeyEventMonitoring &keys, HotkeyService &hotkey,
                      DictationCoordinator &dictation, InputDevices &devices, QWidget *parent = nullptr);
    ~DictationSettings() override;

    static QString helpText();
    static QString recordingModeDescription(RecordingMode mode);
    static QString inProgressNote();

    // Lists the input devices again (what "Refresh Devices" does).
    void refreshDevices();
    // The devices last listed; none before the first answer.
    const std::optional<std::vector<InputDevice>> &devices() const { return m_devices; }

Q_SIGNALS:
    // A device list arrived and the picker shows it.
    void devicesShown();

private:
    void showShortcut();
    void showDevices();

    AppSettings &m_settings;
    UserShortcut &m_shortcut;
    InputDevices &m_inputDevices;
    ShortcutRecorder *m_recorder = nullptr;
    SettingsForm::IconLine *m_shortcutError = nullptr;
    SettingsForm::IconLine *m_deliveryWarning = nullptr;
    QPushButton *m_restoreDefault = nullptr;
    QComboBox *m_microphone = nullptr;
    SettingsForm::IconLine *m_microphoneWarning = nullptr;
    QFutureWatcher<std::vector<InputDevice>> m_listing;
    std::optional<std::vector<InputDevice>> m_devices;
};
