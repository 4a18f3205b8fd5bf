#pragma once
// The "settings" window: a sidebar of the six sections, the current section's pane beside it,
// and Back and Forward over the sections visited while the window is open. Which section is
// shown lives in SettingsNavigation, so any part of Parlo can open the window at one.
// Closing the window discards it with its history; the next opening starts afresh.

#include "SettingsHistory.h"
#include "SettingsSection.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class SettingsNavigation;
class QAction;
class QLabel;
class QListWidget;
class QScrollArea;
class SidebarBounce;

class SettingsView : public QMainWindow
{
    Q_OBJECT

public:
    // A new pane for a section, owned by the caller.
    using PaneFactory = std::function<QWidget *(SettingsSection section)>;

    // reduceMotion: the desktop's wish for less motion, asked each time the sidebar would bounce.
    SettingsView(SettingsNavigation &navigation, PaneFactory createPane, std::function<bool()> reduceMotion,
                 QWidget *parent = nullptr);

    const SettingsHistory &history() const { return m_history; }
    // The pane on screen.
    QWidget *pane() const { return m_pane; }
    QListWidget *sidebar() const { return m_sidebar; }
    QAction *backAction() const { return m_back; }
    QAction *forwardAction() const { return m_forward; }

    void goBack();
    void goForward();

private:
    void sectionChanged(SettingsSection section);
    void showPane(SettingsSection section);
    void updateNavigation();

    SettingsNavigation &m_navigation;
    PaneFactory m_createPane;
    SettingsHistory m_history;
    SettingsSection m_shown;
    QListWidget *m_sidebar = nullptr;
    SidebarBounce *m_bounce = nullptr;
    QLabel *m_title = nullptr;
    QScrollArea *m_detail = nullptr;
    QPointer<QWidget> m_pane;
    QAction *m_back = nullptr;
    QAction *m_forward = nullptr;
};
