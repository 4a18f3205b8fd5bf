#pragma once
// The services of Parlo, without any view: builds each once, wires them together and outlives
// them all. The views are built over them afterwards (AppViews), each given the services it uses.

#include "core/AppSettings.h"
#include "audio/InputDevices.h"
#include "dictation/DictationCoordinator.h"
#include "models/ActiveModelRules.h"
#include "models/ModelStore.h"
#include "platform/PlatformServices.h"

#include <QFuture>
#include <QObject>
#include <QSet>

#include <memory>

class AudioRecorder;
class DesktopNotifying;
class HotkeyService;
class KeyValueStore;
class LoginItem;
class PermissionService;
class TextInserter;
class TimingTrace;
class UpdateChecker;
class SpeechTranscriber;
class UserShortcut;

class AppModel : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The settings store; none = the JSON file in the user's config folder.
        KeyValueStore *store = nullptr;
        ModelStoreOptions models;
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
    // The user's shortcut: registered, stored, named, and why it is not in force.
    UserShortcut &shortcut() { return *m_shortcut; }
    // Where speech is computed ("CPU", "GPU (Vulkan: …)"), found on a worker.
    QFuture<QString> computeDevice() const;
    // The desktop's notifications; null where there are none.
    DesktopNotifying *notifications() const { return m_notifications; }
    // The opt-in timing file; none unless asked for.
    TimingTrace *timingTrace() const { return m_trace; }

    // Parlo's own key events, for the shortcut recorder.
    KeyEventMonitoring &keyMonitoring() { return m_keyMonitoring; }
    void deleteModel(const SpeechModel &model);
    // "Reset Settings": every preference back to its default (the active model and the finished
    // onboarding stay), the default shortcut registered, launch at login off.
    void resetSettings();
    // "Delete Downloaded Models": any dictation cancelled, every model file deleted, no active model.
    void deleteAllModels();

    // Cancels any dictation, then releases the loaded model.
    void shutdown();

private:
    KeyEventMonitoring &m_keyMonitoring;
    std::unique_ptr<KeyValueStore> m_ownStore;
    std::unique_ptr<PermissionService> m_permissions;
    std::unique_ptr<LoginItem> m_loginItem;
    std::unique_ptr<UpdateChecker> m_updates;
    std::unique_ptr<HotkeyService> m_hotkey;
    DesktopNotifying *m_notifications = nullptr;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<UserShortcut> m_shortcut;
    std::unique_ptr<ModelStore> m_models;
    std::unique_ptr<InputDevices> m_inputDevices;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::unique_ptr<SpeechTranscriber> m_transcriber;
    // Models dictated with since the start (their first dictation may include the load).
    QSet<QString> m_modelsDictatedWith;
    std::unique_ptr<TextInserter> m_inserter;
    std::unique_ptr<DictationCoordinator> m_coordinator;
    std::unique_ptr<ActiveModelRules> m_modelRules;
    TimingTrace *m_trace = nullptr; // a child
};
