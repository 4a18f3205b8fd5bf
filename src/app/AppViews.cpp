/*
 * Builds Parlo's views over the services that AppModel already owns and wires them to those
 * services. The constructor gives the window directory a factory for each named window, so a
 * window is built only when the directory asks for it. It then builds the HUD and the tray icon if
 * the options ask for them. Each factory hands a view only the services it reads or drives. The
 * settings window also gets a factory that builds each pane on demand from its section.
 */
#include "AppViews.h"

#include "AppModel.h"
#include "TimingTrace.h"
#include "shortcuts/UserShortcut.h"
#include "system/PermissionService.h"
#include "ui/hud/RecordingHUDController.h"
#include "ui/menubar/MenuBar.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/settings/AboutSettings.h"
#include "ui/settings/DictationSettings.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/settings/LanguageTextSettings.h"
#include "ui/settings/PrivacySettings.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SpeechModelsSettings.h"

AppViews::AppViews(AppModel &app, const PlatformServices &platform, Options options, QObject *parent)
    : QObject(parent), m_app(app), m_reduceMotion(platform.reduceMotion), m_windows(platform.windowRaising),
      m_navigation(m_windows)
{
    // The lambdas capture this: the directory calls back into AppViews each time it needs a new
    // window of that name.
    m_windows.registerWindow(QStringLiteral("settings"), [this] { return newSettingsView(); });
    m_windows.registerWindow(QStringLiteral("onboarding"), [this] { return newOnboardingView(); });
    // The timing trace is null unless it was asked for, so by default windows and the tray icon
    // are not followed.
    if (TimingTrace *trace = app.timingTrace())
        trace->followWindows(m_windows);
    // The HUD watches the coordinator's dictation and draws on the platform's overlay.
    if (options.withHUD)
        m_hud = std::make_unique<RecordingHUDController>(app.coordinator(), platform.overlay, platform.reduceMotion);
    if (options.withTray) {
        // newMenuBar hands over a new object; the unique_ptr takes ownership of it here.
        m_menuBar.reset(newMenuBar(options.openSettingsAtLaunch));
        if (TimingTrace *trace = app.timingTrace())
            connect(m_menuBar.get(), &MenuBar::iconShown, trace, [trace] { trace->mark("tray-icon"); });
    }
}

AppViews::~AppViews()
{
    // The windows go with the views, before the services they show: a window left to the
    // event loop would run its pending updates against services already gone.
    m_windows.destroyWindows();
}

MenuBar *AppViews::newMenuBar(bool openSettingsAtLaunch)
{
    // notifications may be null on a desktop without them; the menu bar receives it as given.
    return new MenuBar({.dictation = m_app.coordinator(),
                        .settings = m_app.settings(),
                        .models = m_app.models(),
                        .rules = m_app.modelRules(),
                        .shortcut = m_app.shortcut(),
                        .inputDevices = m_app.inputDevices(),
                        .permissions = m_app.permissions(),
                        .updates = m_app.updates(),
                        .notifications = m_app.notifications(),
                        .windows = m_windows,
                        .settingsNavigation = m_navigation},
                       openSettingsAtLaunch);
}

SettingsView *AppViews::newSettingsView()
{
    // The settings window does not build its panes itself; it calls back through newSettingsPane
    // for each section it shows.
    return new SettingsView(
        m_navigation, [this](SettingsSection section) { return newSettingsPane(section); }, m_reduceMotion);
}

OnboardingView *AppViews::newOnboardingView()
{
    return new OnboardingView({.settings = m_app.settings(),
                               .models = m_app.models(),
                               .rules = m_app.modelRules(),
                               .permissions = m_app.permissions(),
                               .shortcut = m_app.shortcut(),
                               .windows = m_windows,
                               .reduceMotion = m_reduceMotion});
}

QWidget *AppViews::newSettingsPane(SettingsSection section)
{
    AppModel &app = m_app;
    switch (section) {
    case SettingsSection::general:
        return new GeneralSettings(app.loginItem(), app.settings(), app.updates());
    case SettingsSection::dictation:
        return new DictationSettings(app.settings(), app.shortcut(), app.keyMonitoring(), app.hotkey(),
                                     app.coordinator(), app.inputDevices());
    case SettingsSection::languageText:
        return new LanguageTextSettings(app.settings());
    case SettingsSection::speechModels:
        return new SpeechModelsSettings(app.models(), app.settings(), app.modelRules(), app.coordinator(),
                                        m_reduceMotion);
    case SettingsSection::privacy: {
        auto *pane = new PrivacySettings(app.permissions(), app.settings(), app.models(), app.modelRules());
        // Reset goes through AppModel::resetSettings rather than the settings alone, so the
        // shortcut, launch at login and the update checker follow the reset too.
        connect(pane, &PrivacySettings::resetRequested, &app, &AppModel::resetSettings);
        return pane;
    }
    case SettingsSection::about:
        // The pane receives the future of the worker's answer and is built without waiting for it.
        return new AboutSettings(app.computeDevice());
    }
    // Reached only by a section value that none of the cases names; the caller then gets null.
    return nullptr;
}

void AppViews::reopen()
{
    // Without the tray this does nothing; if any of Parlo's windows is already on screen, it is
    // left as it is.
    if (m_menuBar && !m_windows.hasVisibleWindows())
        m_menuBar->openSettings();
}
