#include "AppModel.h"

#include "core/JsonFileStore.h"
#include "audio/AudioRecorder.h"
#include "delivery/TextInserter.h"
#include "platform/DesktopNotifying.h"
#include "platform/KeyboardLayout.h"
#include "shortcuts/HotkeyService.h"
#include "shortcuts/ShortcutDelivery.h"
#include "speech/LanguageCatalogue.h"
#include "models/ExpectedWait.h"
#include "speech/SpeechTranscriber.h"
#include "system/LoginItem.h"
#include "system/PermissionService.h"
#include "system/UpdateChecker.h"

#include "ui/hud/RecordingHUDController.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/settings/SettingsView.h"

#include <QPointer>
#include <QThreadPool>

AppModel::AppModel(PlatformServices platform, Options options, QObject *parent)
    : QObject(parent), m_windows(platform.windowRaising), m_keyMonitoring(platform.keyMonitoring),
      m_reduceMotion(platform.reduceMotion), m_notifications(platform.notifications),
      m_shortcutMechanism(platform.shortcutMechanism)
{
    m_permissions = std::make_unique<PermissionService>(platform.microphone, platform.trust, platform.privacy);
    m_loginItem = std::make_unique<LoginItem>();
    m_updates = std::make_unique<UpdateChecker>();
    if (KeyboardLayout *layout = platform.keyboardLayout) {
        m_keyCaps = [layout](quint32 keyCode) { return layout->keyCap(keyCode); };
        layout->setChangeHandler([self = QPointer<AppModel>(this)] {
            if (self)
                Q_EMIT self->keyboardLayoutChanged();
        });
    }
    m_hotkey = std::make_unique<HotkeyService>(platform.hotKeys, platform.keyMonitoring, m_keyCaps);

    KeyValueStore *store = options.store;
    if (!store) {
        // A tray application has no window to say it in: the desktop's notifications do.
        // Said later on the main thread; a model gone by then takes the message with it.
        m_ownStore = std::make_unique<JsonFileStore>(JsonFileStore::defaultPath(), [this](const QString &sentence) {
            QMetaObject::invokeMethod(
                this,
                [this, sentence] {
                    if (m_notifications)
                        m_notifications->notify(QStringLiteral("Parlo"), sentence);
                },
                Qt::QueuedConnection);
        });
        store = m_ownStore.get();
    }
    m_settings = std::make_unique<AppSettings>(*store);
    m_models = std::make_unique<ModelStore>(options.models);

    m_inputDevices = std::make_unique<InputDevices>(platform.audioSources);
    m_recorder = std::make_unique<AudioRecorder>(platform.audioEngine, *m_inputDevices, platform.microphone,
                                                 platform.sleep);
    m_transcriber = std::make_unique<SpeechTranscriber>();
    m_inserter = std::make_unique<TextInserter>(platform.frontmost, platform.trust, platform.focusedElements,
                                                platform.keyboard, platform.pasteboard);
    m_coordinator = std::make_unique<DictationCoordinator>(*m_settings, *m_recorder, *m_transcriber, *m_inserter,
                                                           *m_models, platform.frontmost, platform.sounds);

    QPointer<DictationCoordinator> coordinator(m_coordinator.get());
    m_modelRules = std::make_unique<ActiveModelRules>(*m_settings, *m_models, [coordinator] {
        if (coordinator)
            coordinator->cancel();
    });
    m_modelRules->repairActiveModel();

    m_hotkey->onPress = [coordinator] {
        if (coordinator)
            coordinator->handlePress();
    };
    m_hotkey->onRelease = [coordinator] {
        if (coordinator)
            coordinator->handleRelease();
    };
    connect(m_hotkey.get(), &HotkeyService::answered, this, &AppModel::shortcutAnswered);
    applyShortcut(m_settings->shortcut());
    m_updates->setAutomaticChecks(m_settings->autoCheckUpdates());

    if (options.withHUD)
        m_hud = new RecordingHUDController(*m_coordinator, platform.overlay, platform.reduceMotion);

    m_windows.registerWindow(QStringLiteral("settings"), [this] { return new SettingsView(*this); });
    m_windows.registerWindow(QStringLiteral("onboarding"), [this] { return new OnboardingView(*this); });
    // The languages' own names come from each language's locale data, slow to open the first
    // time: open it now on a worker rather than when the Language & Text pane is built.
    QThreadPool::globalInstance()->start([] { LanguageCatalogue::nativeNames(); });

    connect(m_coordinator.get(), &DictationCoordinator::stateChanged, this, &AppModel::statusTextChanged);
    connect(m_coordinator.get(), &DictationCoordinator::lastOutcomeChanged, this, &AppModel::statusTextChanged);
    // Text that went onto the clipboard where the user expected it in the field: they are
    // looking at the field, not at the tray (GNOME shows none), so say it where it is seen,
    // with where the text is.
    connect(m_coordinator.get(), &DictationCoordinator::lastOutcomeChanged, this,
            [this](const std::optional<DeliveryOutcome> &outcome) {
                if (!outcome || outcome->reason().isEmpty() || !m_notifications)
                    return;
                if (outcome->kind() == DeliveryOutcome::Kind::copiedToClipboard)
                    m_notifications->notify(QStringLiteral("Copied to clipboard"), outcome->reason());
                else if (outcome->kind() == DeliveryOutcome::Kind::inserted)
                    m_notifications->notify(QStringLiteral("Parlo"), outcome->reason());
            });
    connect(m_settings.get(), &AppSettings::activeModelIDChanged, this, &AppModel::statusTextChanged);
    // Each dictation teaches how long its model makes the user wait on this computer.
    connect(m_coordinator.get(), &DictationCoordinator::transcribed, this,
            [this](const QString &modelID, double audioSeconds, double waitMs) {
                const auto model = m_models->model(modelID);
                const auto estimate = model ? ExpectedWait::forSpeech(*model, audioSeconds, waitMs) : std::nullopt;
                if (!estimate)
                    return;
                const auto waits = m_settings->expectedWaits();
                const auto kept = waits.contains(modelID) ? std::optional<int>(waits.value(modelID)) : std::nullopt;
                // A model's first dictation after a start may have waited for its load as well:
                // it counts only when nothing better is known.
                const bool first = !m_modelsDictatedWith.contains(modelID);
                m_modelsDictatedWith.insert(modelID);
                if (first && kept)
                    return;
                m_settings->setExpectedWait(modelID, ExpectedWait::blend(kept, *estimate));
            });
}

AppModel::~AppModel()
{
    // The HUD and the coordinator observe the services below them: tear down top first.
    delete m_hud;
    m_coordinator.reset();
}

QFuture<QString> AppModel::computeDevice() const
{
    return WhisperTranscriber::computeDevice();
}

void AppModel::setSettingsSection(SettingsSection section)
{
    if (section == m_settingsSection)
        return;
    m_settingsSection = section;
    Q_EMIT settingsSectionChanged(section);
}

void AppModel::showSettings(SettingsSection section)
{
    setSettingsSection(section);
    // An open window is reused and only brought forward.
    m_windows.open(QStringLiteral("settings"));
    m_windows.bringToFront(QStringLiteral("settings"));
}

void AppModel::setShortcutError(const std::optional<QString> &error)
{
    if (error == m_shortcutError)
        return;
    m_shortcutError = error;
    Q_EMIT shortcutErrorChanged(error);
}

bool AppModel::applyShortcut(const KeyShortcut &shortcut)
{
    bool registered = false;
    if (shortcut.modifiers != 0) {
        if (!(shortcut.modifiers & KeyShortcut::modifierMask)) {
            setShortcutError(KeyShortcut::invalidMessage());
            return false;
        }
        // The grab would be granted, yet the key never comes: the server switches consoles.
        if (shortcut.isReserved()) {
            setShortcutError(KeyShortcut::reservedMessage(shortcutText(shortcut)));
            return false;
        }
        registered = m_hotkey->registerCombination(shortcut);
    } else {
        if (!KeyShortcut::modifierKey(shortcut.keyCode)) {
            setShortcutError(KeyShortcut::invalidMessage());
            return false;
        }
        registered = m_hotkey->registerModifierOnly(shortcut);
    }
    if (registered)
        m_settings->setShortcut(shortcut);
    setShortcutError(m_hotkey->registrationError());
    return registered;
}

void AppModel::shortcutAnswered(const KeyShortcut &shortcut, bool inForce)
{
    if (inForce)
        m_settings->setShortcut(shortcut);
    setShortcutError(m_hotkey->registrationError());
    if (!inForce)
        Q_EMIT shortcutRefusedLater();
}

bool AppModel::restoreDefaultShortcut()
{
    const bool registered = m_hotkey->registerCombination(KeyShortcut::defaultShortcut());
    if (registered)
        m_settings->setShortcut(KeyShortcut::defaultShortcut());
    setShortcutError(m_hotkey->registrationError());
    return registered;
}

QString AppModel::shortcutDeliveryText() const
{
    return ShortcutDelivery::description(m_shortcutMechanism);
}

std::optional<QString> AppModel::shortcutDeliveryWarning() const
{
    return ShortcutDelivery::warning(m_shortcutMechanism, m_settings->shortcut());
}

QString AppModel::shortcutText(const KeyShortcut &shortcut) const
{
    return shortcut.displayString(m_keyCaps);
}

QStringList AppModel::shortcutKeycaps(const KeyShortcut &shortcut) const
{
    return shortcut.keycapLabels(m_keyCaps);
}

void AppModel::deleteModel(const SpeechModel &model)
{
    m_modelRules->deleteModel(model);
}

void AppModel::resetSettings()
{
    m_settings->resetToDefaults();
    const KeyShortcut shortcut = KeyShortcut::defaultShortcut();
    if (m_hotkey->registerCombination(shortcut))
        m_settings->setShortcut(shortcut);
    setShortcutError(m_hotkey->registrationError());
    m_loginItem->setEnabled(false);
    // The update checker follows the restored preference at once rather than at the next start.
    m_updates->setAutomaticChecks(m_settings->autoCheckUpdates());
}

void AppModel::deleteAllModels()
{
    m_modelRules->deleteAllModels();
}

QString AppModel::statusText() const
{
    return statusText(m_coordinator->state(), m_coordinator->lastOutcome(), m_settings->activeModelID());
}

QString AppModel::statusText(const DictationState &state, const std::optional<DeliveryOutcome> &lastOutcome,
                             const std::optional<QString> &activeModelID)
{
    switch (state.kind()) {
    case DictationState::Kind::recording:
        return QStringLiteral("Recording…");
    case DictationState::Kind::transcribing:
        return QStringLiteral("Transcribing…");
    case DictationState::Kind::inserting:
        return QStringLiteral("Inserting…");
    case DictationState::Kind::error:
        return state.error()->errorDescription();
    case DictationState::Kind::idle:
        break;
    }
    if (lastOutcome && lastOutcome->kind() == DeliveryOutcome::Kind::inserted)
        return QStringLiteral("Inserted");
    if (lastOutcome && lastOutcome->kind() == DeliveryOutcome::Kind::copiedToClipboard)
        return QStringLiteral("Copied to clipboard");
    return activeModelID ? QStringLiteral("Ready") : QStringLiteral("No speech model installed");
}

void AppModel::shutdown()
{
    m_coordinator->cancel();
    m_transcriber->unload();
}
