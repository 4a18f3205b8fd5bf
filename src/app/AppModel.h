#pragma once
// The root of Parlo: builds every service once, wires them together and outlives them all.
// Views receive it and read the services' observable state.

#include "core/AppSettings.h"
#include "WindowDirectory.h"
#include "SettingsSection.h"
#include "audio/InputDevices.h"
#include "dictation/DictationCoordinator.h"
#include "models/ActiveModelRules.h"
#include "models/ModelStore.h"
#include "platform/PlatformServices.h"

#include <QFuture>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

class AudioRecorder;
class DesktopNotifying;
class HotkeyService;
class KeyValueStore;
class LoginItem;
class PermissionService;
class RecordingHUDController;
class TextInserter;
class UpdateChecker;
class SpeechTranscriber;

class AppModel : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The settings store; none = the JSON file in the user's config folder.
        KeyValueStore *store = nullptr;
        ModelStoreOptions models;
        // Build the recording HUD (off for tests without a display).
        bool withHUD = true;
    };

    AppModel(PlatformServices platform, Options options, QObject *parent = nullptr);
    ~AppModel() override;

    AppSettings &settings() { return *m_settings; }
    ModelStore &models() { return *m_models; }
    ActiveModelRules &modelRules() { return *m_modelRules; }
    PermissionService &permissions() { return *m_permissions; }
    LoginItem &loginItem() { return *m_loginItem; }
    UpdateChecker &updates() { return *m_updates; }
    DictationCoordinator &coordinator() { return *m_coordinator; }
    HotkeyService &hotkey() { return *m_hotkey; }
    InputDevices &inputDevices() { return *m_inputDevices; }
    RecordingHUDController *hud() const { return m_hud; }
    // Where speech is computed ("CPU", "GPU (Vulkan: …)"), found on a worker.
    QFuture<QString> computeDevice() const;
    const std::optional<QString> &shortcutError() const { return m_shortcutError; }
    // The desktop's notifications; null where there are none.
    DesktopNotifying *notifications() const { return m_notifications; }
    // How the shortcut reaches Parlo in this session.
    const ShortcutMechanism &shortcutMechanism() const { return m_shortcutMechanism; }
    // What the user reads about it: the mechanism, then a warning when the stored shortcut
    // cannot reach Parlo this way.
    QString shortcutDeliveryText() const;
    std::optional<QString> shortcutDeliveryWarning() const;
    SettingsSection settingsSection() const { return m_settingsSection; }
    void setSettingsSection(SettingsSection section);

    // Opens the settings window; does nothing until the tray icon installs the real action.
    std::function<void()> openSettings = [] {};
    // Opens the settings window at a section and brings it in front of the application in front.
    void showSettings(SettingsSection section);
    WindowDirectory &windows() { return m_windows; }
    // The desktop's wish for less motion, asked each time an animation would start.
    bool reduceMotion() const { return m_reduceMotion && m_reduceMotion(); }

    // Registers the shortcut; stores it only when the hotkey service accepted it. Where the
    // desktop answers later, false for now: the shortcut is stored when the desktop takes it,
    // and a refusal lands in shortcutError and shortcutRefusedLater.
    bool applyShortcut(const KeyShortcut &shortcut);
    // Registers Ctrl+Alt+Space as a combination, without the validity test; stores it only
    // when that succeeded. Either way the hotkey service's message becomes shortcutError.
    bool restoreDefaultShortcut();
    // The shortcut as the user reads it, its key named by the keyboard layout in force.
    QString shortcutText(const KeyShortcut &shortcut) const;
    // The same, one label per keycap.
    QStringList shortcutKeycaps(const KeyShortcut &shortcut) const;

    // Parlo's own key events, for the shortcut recorder.
    KeyEventMonitoring &keyMonitoring() { return m_keyMonitoring; }
    void deleteModel(const SpeechModel &model);
    // "Reset Settings": every preference back to its default (the active model and the finished
    // onboarding stay), the default shortcut registered, launch at login off.
    void resetSettings();
    // "Delete Downloaded Models": any dictation cancelled, every model file deleted, no active model.
    void deleteAllModels();

    // The first line of the tray menu.
    QString statusText() const;
    static QString statusText(const DictationState &state, const std::optional<DeliveryOutcome> &lastOutcome,
                              const std::optional<QString> &activeModelID);

    // Cancels any dictation, then releases the loaded model.
    void shutdown();

Q_SIGNALS:
    void shortcutErrorChanged(const std::optional<QString> &error);
    // The layout in force changed: shortcuts shown by shortcutText and shortcutKeycaps are to
    // be named anew.
    void keyboardLayoutChanged();
    // The desktop turned the shortcut down some time after it was registered, wherever the
    // user is by then; shortcutError holds the message.
    void shortcutRefusedLater();
    void settingsSectionChanged(SettingsSection section);
    // Any input of statusText changed.
    void statusTextChanged();

private:
    void setShortcutError(const std::optional<QString> &error);
    void shortcutAnswered(const KeyShortcut &shortcut, bool inForce);

    WindowDirectory m_windows;
    KeyEventMonitoring &m_keyMonitoring;
    KeyShortcut::KeyCapLookup m_keyCaps; // none without a readable layout
    std::function<bool()> m_reduceMotion;
    std::unique_ptr<KeyValueStore> m_ownStore;
    std::unique_ptr<PermissionService> m_permissions;
    std::unique_ptr<LoginItem> m_loginItem;
    std::unique_ptr<UpdateChecker> m_updates;
    std::unique_ptr<HotkeyService> m_hotkey;
    std::optional<QString> m_shortcutError;
    DesktopNotifying *m_notifications = nullptr;
    ShortcutMechanism m_shortcutMechanism;
    SettingsSection m_settingsSection = SettingsSection::general;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ModelStore> m_models;
    std::unique_ptr<InputDevices> m_inputDevices;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::unique_ptr<SpeechTranscriber> m_transcriber;
    // Models dictated with since the start (their first dictation may include the load).
    QSet<QString> m_modelsDictatedWith;
    std::unique_ptr<TextInserter> m_inserter;
    std::unique_ptr<DictationCoordinator> m_coordinator;
    std::unique_ptr<ActiveModelRules> m_modelRules;
    RecordingHUDController *m_hud = nullptr; // owned
};
