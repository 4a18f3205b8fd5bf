/*
 * Builds the settings window: a fixed toolbar with Back, Forward and the section title, and a
 * splitter holding the section sidebar and a scroll area for the current pane. SettingsNavigation
 * owns the section shown; sidebar clicks and Back/Forward only ask it to change, and the window
 * reacts through its sectionChanged signal. That signal records the move in SettingsHistory,
 * bounces the sidebar icon and swaps in a fresh pane from the factory.
 */
#include "SettingsView.h"

#include "SettingsPages.h"
#include "SidebarBounce.h"
#include "SettingsNavigation.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Sidebar width bounds; the ideal width is the initial split, 210 of the 800-pixel starting width,
// leaving 590 for the pane.
constexpr int kSidebarMinimum = 190;
constexpr int kSidebarIdeal = 210;
constexpr int kSidebarMaximum = 260;

// Index of a section in kSettingsSections, which is also its sidebar row, e.g. privacy gives 4.
int rowOf(SettingsSection section)
{
    return static_cast<int>(std::find(kSettingsSections.begin(), kSettingsSections.end(), section)
                            - kSettingsSections.begin());
}

} // namespace

// m_shown starts at the navigation's current section, so the first pane and row match it without
// going through sectionChanged.
SettingsView::SettingsView(SettingsNavigation &navigation, PaneFactory createPane,
                           std::function<bool()> reduceMotion, QWidget *parent)
    : QMainWindow(parent), m_navigation(navigation), m_createPane(std::move(createPane)),
      m_shown(navigation.section())
{
    setWindowTitle(QStringLiteral("Parlo Settings"));
    // Closing deletes the window, and with it the history and the current pane.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(760, 520);
    resize(800, 560);

    auto *toolbar = addToolBar(QStringLiteral("Navigation"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // With the toggle action hidden and no context menu, the user cannot hide the toolbar.
    toolbar->toggleViewAction()->setVisible(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    setContextMenuPolicy(Qt::NoContextMenu);
    m_back = toolbar->addAction(SettingsIcons::icon(Symbol::chevronLeft), QStringLiteral("Back"), this,
                                &SettingsView::goBack);
    m_back->setShortcut(QKeySequence::Back);
    m_forward = toolbar->addAction(SettingsIcons::icon(Symbol::chevronRight), QStringLiteral("Forward"), this,
                                   &SettingsView::goForward);
    m_forward->setShortcut(QKeySequence::Forward);
    m_title = new QLabel(toolbar);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    m_title->setFont(titleFont);
    m_title->setContentsMargins(10, 0, 0, 0);
    toolbar->addWidget(m_title);

    // Ctrl+, opens settings at General, as it does from anywhere else.
    auto *settingsCommand = new QAction(QStringLiteral("Settings…"), this);
    settingsCommand->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settingsCommand->setShortcutContext(Qt::WindowShortcut);
    // Goes through the navigation like any other caller, so it moves this window to General even
    // when it is already open.
    connect(settingsCommand, &QAction::triggered, this, [this] { m_navigation.show(SettingsSection::general); });
    addAction(settingsCommand);
    auto *closeWindow = new QAction(QStringLiteral("Close"), this);
    closeWindow->setShortcut(QKeySequence::Close);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addAction(closeWindow);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    m_sidebar = new QListWidget(splitter);
    m_sidebar->setAccessibleName(QStringLiteral("Sections"));
    m_sidebar->setMinimumWidth(kSidebarMinimum);
    m_sidebar->setMaximumWidth(kSidebarMaximum);
    m_sidebar->setIconSize(QSize(20, 20));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setSpacing(1);
    QPalette sidebarPalette = m_sidebar->palette();
    sidebarPalette.setColor(QPalette::Base, sidebarPalette.color(QPalette::Window).darker(104));
    m_sidebar->setPalette(sidebarPalette);
    m_bounce = new SidebarBounce(std::move(reduceMotion), m_sidebar);
    connect(m_bounce, &SidebarBounce::repaintNeeded, m_sidebar->viewport(), qOverload<>(&QWidget::update));
    m_sidebar->setItemDelegate(m_bounce);
    // Rows are added in settingsPages order, which equals kSettingsSections, so row i stands for
    // kSettingsSections[i].
    for (const SettingsPage &page : settingsPages()) {
        auto *item = new QListWidgetItem(SettingsIcons::icon(page.symbol), settingsSectionTitle(page.section),
                                         m_sidebar);
        item->setData(Qt::AccessibleTextRole, settingsSectionTitle(page.section));
    }

    m_detail = new QScrollArea(splitter);
    m_detail->setWidgetResizable(true);
    m_detail->setFrameShape(QFrame::NoFrame);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Not a stop of its own: Tab goes from the sidebar straight to the pane's first control,
    // which the area scrolls into view.
    m_detail->setFocusPolicy(Qt::NoFocus);
    // Only the pane grows when the window widens; the sidebar stays within its width bounds.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kSidebarIdeal, 800 - kSidebarIdeal});
    setCentralWidget(splitter);

    // Selected before the handler below is connected, so the initial row sends nothing to the
    // navigation.
    m_sidebar->setCurrentRow(rowOf(m_shown));
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        // currentRowChanged gives -1 when no row is current; such values are ignored.
        if (row >= 0 && row < int(kSettingsSections.size()))
            m_navigation.setSection(kSettingsSections[size_t(row)]);
    });
    connect(&m_navigation, &SettingsNavigation::sectionChanged, this, &SettingsView::sectionChanged);

    showPane(m_shown);
    updateNavigation();
    m_sidebar->setFocus();
}

void SettingsView::sectionChanged(SettingsSection section)
{
    const SettingsSection previous = m_shown;
    // The history decides whether this counts as a move; when it refuses, the view stays as it is.
    if (!m_history.recordChange(previous, section))
        return;
    m_bounce->bounce(rowOf(section));
    showPane(section);
    updateNavigation();
}

void SettingsView::showPane(SettingsSection section)
{
    m_shown = section;
    {
        // Signals are blocked so moving the selection here does not call setSection again and loop
        // back into sectionChanged.
        const QSignalBlocker blocker(m_sidebar);
        m_sidebar->setCurrentRow(rowOf(section));
    }
    m_title->setText(settingsSectionTitle(section));
    // The old pane goes now, with whatever it was running (a permission monitor, a dialog).
    if (QWidget *old = m_detail->takeWidget())
        delete old;
    // The scroll area owns the factory's new pane until the next swap deletes it.
    m_pane = m_createPane(section);
    m_pane->setObjectName(rawValue(section) + QStringLiteral("Pane"));
    m_pane->setAccessibleName(settingsSectionTitle(section));
    m_detail->setWidget(m_pane);
}

void SettingsView::goBack()
{
    // The history gives the section before the current one, or nothing at the start; the pane
    // itself changes when the navigation reports the new section. The buttons are refreshed either
    // way.
    if (const auto target = m_history.back(m_navigation.section()))
        m_navigation.setSection(*target);
    updateNavigation();
}

void SettingsView::goForward()
{
    if (const auto target = m_history.forward(m_navigation.section()))
        m_navigation.setSection(*target);
    updateNavigation();
}

void SettingsView::updateNavigation()
{
    m_back->setEnabled(m_history.canGoBack());
    m_forward->setEnabled(m_history.canGoForward());
}
