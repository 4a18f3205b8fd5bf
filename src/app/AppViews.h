#pragma once
// The views of Parlo over its services: the tray icon, the recording HUD and the windows
// ("settings", "onboarding"), each built from only the services it shows or drives. Built
// after the services, torn down before them.

#include "ui/WindowDirectory.h"
#include "ui/settings/SettingsNavigation.h"
#include "platform/PlatformServices.h"

#include <QObject>

#include <memory>

class AppModel;
class MenuBar;
class OnboardingView;
class RecordingHUDController;
class SettingsView;

class AppViews : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The tray icon and the recording HUD (off for tests that build the windows alone).
        bool withTray = true;
        bool withHUD = true;
        // The "-uitest-open-settings" launch argument: the tray opens the settings window at start.
        bool openSettingsAtLaunch = false;
    };

    AppViews(AppModel &app, const PlatformServices &platform, Options options, QObject *parent = nullptr);
    ~AppViews() override;

    WindowDirectory &windows() { return m_windows; }
    SettingsNavigation &settingsNavigation() { return m_navigation; }
    // None without the tray, or the HUD.
    MenuBar *menuBar() const { return m_menuBar.get(); }
    RecordingHUDController *hud() const { return m_hud.get(); }

    // Each view as Parlo builds it, new and owned by the caller.
    MenuBar *newMenuBar(bool openSettingsAtLaunch);
    SettingsView *newSettingsView();
    OnboardingView *newOnboardingView();
    QWidget *newSettingsPane(SettingsSection section);

    // A second start asks for the settings: opened when none of Parlo's windows is on screen.
    void reopen();

private:
    AppModel &m_app;
    std::function<bool()> m_reduceMotion;
    WindowDirectory m_windows;
    SettingsNavigation m_navigation;
    std::unique_ptr<RecordingHUDController> m_hud;
    std::unique_ptr<MenuBar> m_menuBar;
};
