#pragma once
// An application model over fake platform services, an in-memory store and a scratch models
// folder, and the views over it (without the tray icon and the HUD, which tests build
// themselves where they need them): for tests of the model itself and of the windows built
// from it.

#include "FakeAccessibilityTrust.h"
#include "FakeAudio.h"
#include "FakeDictationCollaborators.h"
#include "FakeFocusedElements.h"
#include "FakeFrontmostApplication.h"
#include "FakeKeyboard.h"
#include "FakePasteboard.h"
#include "FakePrivacySettings.h"
#include "FakeSyntheticKeyboard.h"
#include "MemoryStore.h"
#include "app/AppModel.h"
#include "app/AppViews.h"
#include "platform/DesktopNotifying.h"
#include "platform/KeyboardLayout.h"
#include "shortcuts/UserShortcut.h"
#include "ui/settings/DictationSettings.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/settings/LanguageTextSettings.h"
#include "ui/settings/PrivacySettings.h"
#include "ui/settings/SpeechModelsSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace AppModelTest {

// Points the user's config and data folders (login item, settings, models) at a scratch folder
// for the rest of the process.
inline void isolateUserFolders()
{
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
}

// An installed model as the store sees it: right size (sparse), right signature.
inline void installModel(const QString &directory, const SpeechModel &model)
{
    QFile file(directory + u'/' + model.fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("lmgg");
    QVERIFY(file.resize(model.approxBytes));
}

// A keyboard layout whose caps the test sets; keys without one are unknown. switchTo puts
// other caps in force and says so, as a layout switch does.
struct FakeKeyboardLayout : KeyboardLayout
{
    std::map<quint32, KeyShortcut::KeyCap> caps;
    std::function<void()> changed;
    std::optional<KeyShortcut::KeyCap> keyCap(quint32 keyCode) override
    {
        const auto cap = caps.find(keyCode);
        return cap == caps.end() ? std::nullopt : std::optional(cap->second);
    }
    void setChangeHandler(std::function<void()> handler) override { changed = std::move(handler); }
    void switchTo(std::map<quint32, KeyShortcut::KeyCap> newCaps)
    {
        caps = std::move(newCaps);
        if (changed)
            changed();
    }
};

struct FakeNotifications : DesktopNotifying
{
    void notify(const QString &title, const QString &body) override { shown.append(title + QStringLiteral(": ") + body); }
    QStringList shown;
};

struct Platform
{
    FakeFrontmostApplication frontmost;
    FakeAccessibilityTrust trust;
    FakeFocusedElementSource elements;
    FakeSyntheticKeyboard keyboard;
    FakePasteboard pasteboard;
    FakeSounds sounds;
    ImmediateMicrophoneAuthorization microphone;
    FakePrivacySettings privacy;
    FakeAudioEngine audio;
    FakeAudioSources sources;
    FakeSleepNotifying sleep;
    FakeKeyboard hotKeys;
    FakeKeyboardLayout layout;
    FakeNotifications notifications;
    bool reduceMotion = false;
    ShortcutMechanism shortcutMechanism;

    PlatformServices services()
    {
        PlatformServices services{frontmost, trust,   elements, keyboard, pasteboard, sounds,
                                  microphone, privacy, audio,    sources,  sleep,      hotKeys,
                                  hotKeys,    [this] { return reduceMotion; }};
        services.keyboardLayout = &layout;
        services.notifications = &notifications;
        services.shortcutMechanism = shortcutMechanism;
        return services;
    }
};

struct Rig
{
    QTemporaryDir dir;
    Platform platform;
    MemoryStore store;
    AppModel::Options options;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<AppViews> views;

    // `adjustModels` changes the model store's options (a repository, a catalogue of small models).
    explicit Rig(const QStringList &installedIDs = {}, QHash<QString, StoredValue> stored = {},
                 const std::function<void(ModelStoreOptions &)> &adjustModels = {})
        : store(stored)
    {
        const QString models = dir.filePath(QStringLiteral("Models"));
        QDir().mkpath(models);
        options.store = &store;
        options.models.directory = models;
        if (adjustModels)
            adjustModels(options.models);
        for (const QString &id : installedIDs)
            installModel(models, *SpeechModel::model(id, options.models.catalog));
        start();
    }

    // Parlo starting (again) on the same settings, models and platform.
    void start()
    {
        views.reset();
        app.reset();
        app = std::make_unique<AppModel>(platform.services(), options);
        views = std::make_unique<AppViews>(*app, platform.services(), AppViews::Options{.withTray = false, .withHUD = false});
    }

    // A settings pane as the settings window builds it.
    template <class Pane> std::unique_ptr<Pane> pane()
    {
        const SettingsSection section = [] {
            if constexpr (std::is_same_v<Pane, GeneralSettings>)
                return SettingsSection::general;
            else if constexpr (std::is_same_v<Pane, DictationSettings>)
                return SettingsSection::dictation;
            else if constexpr (std::is_same_v<Pane, LanguageTextSettings>)
                return SettingsSection::languageText;
            else if constexpr (std::is_same_v<Pane, SpeechModelsSettings>)
                return SettingsSection::speechModels;
            else
                return SettingsSection::privacy;
        }();
        return std::unique_ptr<Pane>(qobject_cast<Pane *>(views->newSettingsPane(section)));
    }
};


} // namespace AppModelTest
