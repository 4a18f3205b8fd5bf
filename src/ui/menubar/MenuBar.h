#pragma once
// Parlo's tray presence: the icon shows the dictation state at a glance, and its menu is the
// quick control panel. The menu is rebuilt from the observed values whenever they change, so
// it always agrees with the settings window; an open menu keeps the user's place and changes
// only its words. The icon leaves the tray while recording (the recording HUD shows instead)
// and comes back afterwards.

#include "core/DictationTypes.h"
#include "system/UpdateChecker.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <optional>
#include <utility>

class ActiveModelRules;
class AppSettings;
class DesktopNotifying;
class DictationCoordinator;
class InputDevices;
class ModelStore;
class PermissionService;
class SettingsNavigation;
class UserShortcut;
class WindowDirectory;
class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QSystemTrayIcon;

class MenuBar : public QObject
{
    Q_OBJECT

public:
    // What the icon and its menu show and drive.
    struct Services
    {
        DictationCoordinator &dictation;
        AppSettings &settings;
        ModelStore &models;
        ActiveModelRules &rules;
        UserShortcut &shortcut;
        InputDevices &inputDevices;
        PermissionService &permissions;
        UpdateChecker &updates;
        // The desktop's notifications; null where there are none.
        DesktopNotifying *notifications;
        // The windows due at start ("settings", "onboarding") and the settings window's section.
        WindowDirectory &windows;
        SettingsNavigation &settingsNavigation;
    };

    // openSettingsAtLaunch: the "-uitest-open-settings" launch argument.
    MenuBar(Services services, bool openSettingsAtLaunch, QObject *parent = nullptr);
    ~MenuBar() override;

    QSystemTrayIcon &trayIcon() { return *m_tray; }
    QMenu &menu() { return *m_menu; }
    // The accessible label: "Parlo — " and the status line.
    QString accessibilityLabel() const;
    // The icon's tooltip: the label, and the shortcut's problem when it could not be had.
    QString toolTip() const;
    // Rebuilds the menu entries now (also done whenever an observed value changes).
    void rebuild();
    // The answer to an update check, not shown yet and deleted when closed. Its sentence may
    // carry the server's words, so it is shown as plain text.
    static QMessageBox *updateResultBox(const UpdateChecker::Result &result);
    // The first line of the menu.
    QString statusText() const;
    static QString statusText(const DictationState &state, const std::optional<DeliveryOutcome> &lastOutcome,
                              const std::optional<QString> &activeModelID);

public Q_SLOTS:
    // Opens the settings window at General; does nothing until the window due at start (if
    // any) is on its way.
    void openSettings();

Q_SIGNALS:
    // Each time the icon appears in the tray (at launch and after every dictation), once the
    // window due then is on its way.
    void iconShown();

private:
    void stateChanged(const DictationState &state);
    void updateIcon();
    // The background the tray shows the icon on, where the icon's place can be seen.
    std::optional<QColor> trayBackground() const;
    // The icon's colour: one that stands out on the tray's background.
    static QColor inkOn(const std::optional<QColor> &background);
    void followTrayBackground();
    // The tooltip in the form the tray in use shows as plain text.
    void updateToolTip();
    // One desktop notification per run about a shortcut that doesn't reach Parlo.
    void announceShortcutError();
    void iconAppeared();
    // Opens the window due at start (welcome or settings) once no dictation is under way.
    void runStartUpJob();
    void scheduleRebuild();
    // What changed while the menu is open, brought into it without taking the user's place.
    void refreshOpenMenu();
    // The commands the menu offers follow the dictation's state and its error.
    using Commands = std::pair<DictationState::Kind, std::optional<DictationError::Kind>>;
    static Commands commandsFor(const DictationState &state);
    void addQuickSettings();
    void checkForUpdates();

    Services m_services;
    bool m_openSettingsAtLaunch;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    QColor m_ink;
    Commands m_builtCommands;
    QPointer<QAction> m_statusAction;
    QPointer<QLabel> m_statusLine;
    QPointer<QAction> m_shortcutLine;
    bool m_rebuildPending = false;
    bool m_startUpJobDue = false;
    bool m_startedUp = false;
    bool m_shortcutErrorAnnounced = false;
};
