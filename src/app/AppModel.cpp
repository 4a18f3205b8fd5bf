#include "AppModel.h"

#include "TimingTrace.h"
#include "core/JsonFileStore.h"
#include "audio/AudioRecorder.h"
#include "delivery/TextInserter.h"
#include "platform/DesktopNotifying.h"
#include "shortcuts/HotkeyService.h"
#include "shortcuts/UserShortcut.h"
#include "speech/LanguageCatalog.h"
#include "models/ExpectedWait.h"
#include "speech/SpeechTranscriber.h"
#include "system/LoginItem.h"
#include "system/PermissionService.h"
#include "system/UpdateChecker.h"

#include <QPointer>
#include <QThreadPool>

AppModel::AppModel(PlatformServices platform, Options options, QObject *parent)
    : QObject(parent), m_keyMonitoring(platform.keyMonitoring), m_notifications(platform.notifications)
{
    m_permissions = std::make_unique<PermissionService>(platform.microphone, platform.trust, platform.privacy);
    m_loginItem = std::make_unique<LoginItem>();
    m_updates = std::make_unique<UpdateChecker>();
    m_hotkey = std::make_unique<HotkeyService>(platform.hotKeys, platform.keyMonitoring,
                                               UserShortcut::keyCaps(platform.keyboardLayout));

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
    m_shortcut = std::make_unique<UserShortcut>(*m_settings, *m_hotkey, platform.keyboardLayout,
                                                platform.shortcutMechanism);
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

    // The trace marks a press before the dictation answers it: its handlers come first.
    m_trace = TimingTrace::attachIfRequested(*this);
    connect(m_hotkey.get(), &HotkeyService::pressed, m_coordinator.get(), &DictationCoordinator::handlePress);
    connect(m_hotkey.get(), &HotkeyService::released, m_coordinator.get(), &DictationCoordinator::handleRelease);
    m_shortcut->apply(m_settings->shortcut());
    m_updates->setAutomaticChecks(m_settings->autoCheckUpdates());

    // The languages' own names come from each language's locale data, slow to open the first
    // time: open it now on a worker rather than when the Language & Text pane is built.
    QThreadPool::globalInstance()->start([] { LanguageCatalog::nativeNames(); });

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
    // The coordinator observes the services below it: tear down top first.
    m_coordinator.reset();
}

QFuture<QString> AppModel::computeDevice() const
{
    return WhisperTranscriber::computeDevice();
}

void AppModel::deleteModel(const SpeechModel &model)
{
    m_modelRules->deleteModel(model);
}

void AppModel::resetSettings()
{
    m_settings->resetToDefaults();
    m_shortcut->restoreDefault();
    m_loginItem->setEnabled(false);
    // The update checker follows the restored preference at once rather than at the next start.
    m_updates->setAutomaticChecks(m_settings->autoCheckUpdates());
}

void AppModel::deleteAllModels()
{
    m_modelRules->deleteAllModels();
}

void AppModel::shutdown()
{
    m_coordinator->cancel();
    m_transcriber->unload();
}
