#include "MenuBar.h"

#include "CheckableMenuItems.h"
#include "TrayIcons.h"
#include "audio/InputDevices.h"
#include "core/AppSettings.h"
#include "core/LanguageCodes.h"
#include "dictation/DictationCoordinator.h"
#include "models/ActiveModelRules.h"
#include "models/ModelStore.h"
#include "platform/DesktopNotifying.h"
#include "shortcuts/UserShortcut.h"
#include "system/PermissionService.h"
#include "system/UpdateChecker.h"
#include "ui/WindowDirectory.h"
#include "ui/settings/SettingsNavigation.h"

#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QPalette>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>
#include <QWidgetAction>

#include <algorithm>

MenuBar::MenuBar(Services services, bool openSettingsAtLaunch, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_openSettingsAtLaunch(openSettingsAtLaunch),
      m_tray(new QSystemTrayIcon(this)), m_menu(new QMenu)
{
    CheckableMenuItems::install();
    m_tray->setContextMenu(m_menu);
    // A left click opens the same menu, as a menu-bar item would.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    connect(m_menu, &QMenu::aboutToShow, this, &MenuBar::rebuild);

    DictationCoordinator &coordinator = m_services.dictation;
    connect(&coordinator, &DictationCoordinator::stateChanged, this, &MenuBar::stateChanged);
    // The rest of what the status line is made of (the state is followed above).
    connect(&coordinator, &DictationCoordinator::lastOutcomeChanged, this, &MenuBar::scheduleRebuild);
    AppSettings &settings = m_services.settings;
    connect(&settings, &AppSettings::activeModelIDChanged, this, &MenuBar::scheduleRebuild);
    connect(&settings, &AppSettings::recordingModeChanged, this, &MenuBar::scheduleRebuild);
    connect(&settings, &AppSettings::inputDeviceUIDChanged, this, &MenuBar::scheduleRebuild);
    connect(&settings, &AppSettings::languageModeChanged, this, &MenuBar::scheduleRebuild);
    connect(&settings, &AppSettings::fixedLanguageChanged, this, &MenuBar::scheduleRebuild);
    connect(&settings, &AppSettings::insertionModeChanged, this, &MenuBar::scheduleRebuild);
    connect(&settings, &AppSettings::shortcutChanged, this, &MenuBar::scheduleRebuild);
    connect(&m_services.shortcut, &UserShortcut::keyboardLayoutChanged, this, &MenuBar::scheduleRebuild);
    connect(&m_services.models, &ModelStore::installedChanged, this, &MenuBar::scheduleRebuild);
    connect(&m_services.updates, &UpdateChecker::checkFinished, this, [](const UpdateChecker::Result &result) {
        // Non-modal: the tray stays usable while the answer is on screen.
        updateResultBox(result)->show();
    });

    connect(&m_services.shortcut, &UserShortcut::errorChanged, this, &MenuBar::updateIcon);
    connect(&m_services.settings, &AppSettings::shortcutChanged, this, &MenuBar::updateIcon);

    updateIcon();
    rebuild();
    m_tray->show();
    updateToolTip();
    iconAppeared();
    // The shortcut taken by another program at start-up, or turned down by the desktop later:
    // presses go elsewhere, so say so once where it is seen without opening anything.
    connect(&m_services.shortcut, &UserShortcut::refusedLater, this, &MenuBar::announceShortcutError);
    announceShortcutError();
}

QMessageBox *MenuBar::updateResultBox(const UpdateChecker::Result &result)
{
    const bool failed = result.kind == UpdateChecker::Result::Kind::failed;
    auto *box = new QMessageBox(failed ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("Parlo"),
                                result.message);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (result.kind == UpdateChecker::Result::Kind::updateAvailable) {
        QPushButton *open = box->addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole);
        QObject::connect(open, &QPushButton::clicked, box, [url = result.releasePage] { QDesktopServices::openUrl(url); });
    }
    box->addButton(QMessageBox::Close);
    return box;
}

void MenuBar::announceShortcutError()
{
    const auto &error = m_services.shortcut.error();
    if (!error || m_shortcutErrorAnnounced || !m_services.notifications)
        return;
    m_shortcutErrorAnnounced = true;
    m_services.notifications->notify(QStringLiteral("Parlo"), *error);
}

QString MenuBar::statusText() const
{
    return statusText(m_services.dictation.state(), m_services.dictation.lastOutcome(),
                      m_services.settings.activeModelID());
}

QString MenuBar::statusText(const DictationState &state, const std::optional<DeliveryOutcome> &lastOutcome,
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

MenuBar::~MenuBar()
{
    delete m_menu;
}

QString MenuBar::toolTip() const
{
    QStringList lines{accessibilityLabel()};
    if (const auto &error = m_services.shortcut.error())
        lines << *error;
    if (const auto warning = m_services.shortcut.deliveryWarning())
        lines << *warning;
    lines << m_services.shortcut.deliveryText();
    return lines.join(u'\n');
}

void MenuBar::openSettings()
{
    if (m_startedUp)
        m_services.settingsNavigation.show(SettingsSection::general);
}

QString MenuBar::accessibilityLabel() const
{
    return QStringLiteral("Parlo — ") + statusText();
}

void MenuBar::stateChanged(const DictationState &state)
{
    updateIcon();
    scheduleRebuild();
    const bool present = !state.is(DictationState::Kind::recording);
    if (present != m_tray->isVisible()) {
        m_tray->setVisible(present);
        if (present) {
            updateToolTip(); // the docked window is made anew: what it shows depends on it
            iconAppeared();
        }
    }
    if (m_startUpJobDue && state.isResting())
        QTimer::singleShot(0, this, &MenuBar::runStartUpJob);
}

std::optional<QColor> MenuBar::trayBackground() const
{
    // An XEmbed tray shows its own background around and under the icon, whatever colours the
    // application's theme has: the outermost pixels of the icon's place are that background
    // (the drawing keeps off its edges). A StatusNotifierItem host has no place to sample.
    const QRect area = m_tray->geometry();
    if (area.width() < 4 || area.height() < 4)
        return std::nullopt;
    QScreen *screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        return std::nullopt;
    const QPoint origin = area.topLeft() - screen->geometry().topLeft();
    const QImage image = screen->grabWindow(0, origin.x(), origin.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (image.width() < 4 || image.height() < 4)
        return std::nullopt;
    double red = 0, green = 0, blue = 0;
    int count = 0;
    const auto add = [&](int x, int y) {
        const QRgb pixel = image.pixel(x, y);
        red += qRed(pixel);
        green += qGreen(pixel);
        blue += qBlue(pixel);
        ++count;
    };
    for (int x = 0; x < image.width(); ++x) {
        add(x, 0);
        add(x, image.height() - 1);
    }
    for (int y = 1; y + 1 < image.height(); ++y) {
        add(0, y);
        add(image.width() - 1, y);
    }
    return QColor(int(red / count), int(green / count), int(blue / count));
}

QColor MenuBar::inkOn(const std::optional<QColor> &background)
{
    // The tray's colour decides, not the application's: a dark application theme may sit on a
    // light panel, and the other way round.
    if (background)
        return background->lightnessF() < 0.5 ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x1E, 0x1E, 0x1E);
    return QApplication::palette().color(QPalette::WindowText);
}

namespace {

// The icon Qt docks into an XEmbed tray itself (no StatusNotifierItem host on the bus): a
// window of its own, which shows its tooltip as a widget does. None on the other paths.
bool dockedThroughXEmbed()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWidget *w) { return w->objectName() == QLatin1String("QSystemTrayIconSys"); });
}

} // namespace

void MenuBar::updateIcon()
{
    const DictationState state = m_services.dictation.state();
    const std::optional<QColor> background = trayBackground();
    m_ink = inkOn(background);
    // A StatusNotifierItem host draws the icon itself on a background Parlo cannot see: it gets
    // the installed symbolic icon by name, which the panel draws in its own foreground colour.
    const QString symbolic = dockedThroughXEmbed() ? QString() : TrayIcons::symbolicName(state);
    if (!symbolic.isEmpty() && QIcon::hasThemeIcon(symbolic))
        m_tray->setIcon(QIcon::fromTheme(symbolic));
    else
        m_tray->setIcon(TrayIcons::forState(state, m_ink));
    updateToolTip();
}

void MenuBar::updateToolTip()
{
    // The text carries words from outside (file and device names, a server's error text). A
    // docked icon's tooltip is a QToolTip, which takes text that looks like HTML for HTML: it
    // gets the text as HTML that shows exactly these characters and line breaks. A
    // StatusNotifierItem sends it as the tooltip's title, which hosts show as plain text.
    const QString text = toolTip();
    m_tray->setToolTip(dockedThroughXEmbed() ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text);
}

void MenuBar::followTrayBackground()
{
    // The tray embeds the icon a moment after it is shown; its place is known only then.
    for (int delay : {300, 1500, 5000})
        QTimer::singleShot(delay, this, [this] {
            if (m_tray->isVisible() && inkOn(trayBackground()) != m_ink)
                updateIcon();
        });
}

void MenuBar::iconAppeared()
{
    followTrayBackground();
    // The start-up job, run each time the icon is shown.
    m_startUpJobDue = true;
    QTimer::singleShot(0, this, &MenuBar::runStartUpJob);
}

void MenuBar::runStartUpJob()
{
    // The icon is back as soon as the recording ends, but the text is still on its way: a
    // window opened now would be in front when it is typed, and the text would be refused.
    // The job waits for the dictation's end (stateChanged runs it then).
    if (!m_startUpJobDue || m_services.dictation.state().isActive())
        return;
    m_startUpJobDue = false;
    m_startedUp = true;
    WindowDirectory &windows = m_services.windows;
    if (m_openSettingsAtLaunch) {
        windows.open(QStringLiteral("settings"));
        windows.bringToFront(QStringLiteral("settings"));
    } else if (!m_services.settings.onboardingCompleted()) {
        windows.open(QStringLiteral("onboarding"));
        windows.bringToFront(QStringLiteral("onboarding"));
    }
    Q_EMIT iconShown();
}

void MenuBar::scheduleRebuild()
{
    updateIcon();
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        if (m_menu->isVisible())
            refreshOpenMenu();
        else
            rebuild();
    });
}

MenuBar::Commands MenuBar::commandsFor(const DictationState &state)
{
    const auto &error = state.error();
    return {state.kind(), error ? std::optional(error->kind()) : std::nullopt};
}

void MenuBar::refreshOpenMenu()
{
    // Rebuilding an open menu would drop the item the keyboard or pointer is on and close an
    // open submenu (a keyboard switch, say from a laptop's keys to a USB keyboard, tells of a new
    // layout at the first key pressed in the menu). The words change in place; the rest follows
    // at the next opening, unless the commands themselves changed (a dictation began or ended).
    if (commandsFor(m_services.dictation.state()) != m_builtCommands) {
        rebuild();
        return;
    }
    if (m_statusLine) {
        m_statusLine->setText(statusText());
        m_statusAction->setText(statusText()); // makes the open menu measure the line again
    }
    if (m_shortcutLine)
        m_shortcutLine->setText(m_services.shortcut.text(m_services.settings.shortcut()));
}

void MenuBar::rebuild()
{
    DictationCoordinator &coordinator = m_services.dictation;
    const DictationState state = coordinator.state();
    // clear() removes the actions but leaves the submenus they opened alive, children of
    // the menu: without this every rebuild would add four more.
    const QList<QMenu *> submenus = m_menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    m_menu->clear();
    qDeleteAll(submenus);
    m_builtCommands = commandsFor(state);

    // Information, not a command: skipped by the keyboard like a disabled item, but drawn in
    // the menu's text colour, readable (an error sentence above all), not greyed out.
    auto *status = new QWidgetAction(m_menu);
    status->setText(statusText());
    auto *line = new QLabel(statusText());
    line->setTextFormat(Qt::PlainText);
    QPalette readable = m_menu->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        readable.setColor(QPalette::Disabled, role, readable.color(QPalette::Active, role));
    line->setPalette(readable);
    const int margin = m_menu->style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, m_menu);
    line->setContentsMargins(margin + 8, 4, margin + 8, 4);
    status->setDefaultWidget(line);
    status->setEnabled(false);
    m_menu->addAction(status);
    m_statusAction = status;
    m_statusLine = line;

    if (const auto &error = state.error()) {
        switch (error->kind()) {
        case DictationError::Kind::modelUnavailable:
        case DictationError::Kind::languageUnsupported:
        case DictationError::Kind::noModel:
            m_menu->addAction(QStringLiteral("Open Models Settings…"), this,
                              [this] { m_services.settingsNavigation.show(SettingsSection::speechModels); });
            break;
        case DictationError::Kind::microphoneDenied:
            m_menu->addAction(QStringLiteral("Open Microphone Settings…"), this,
                              [this] { m_services.permissions.openPrivacyPane(QStringLiteral("Privacy_Microphone")); });
            break;
        default:
            break;
        }
        m_menu->addAction(QStringLiteral("Dismiss"), &coordinator, &DictationCoordinator::dismissError);
    }
    m_menu->addSeparator();

    if (state.is(DictationState::Kind::recording)) {
        m_menu->addAction(QStringLiteral("Stop Dictation"), &coordinator, &DictationCoordinator::stop);
        m_menu->addAction(QStringLiteral("Cancel Recording"), &coordinator, &DictationCoordinator::cancel);
    } else if (state.is(DictationState::Kind::transcribing)) {
        m_menu->addAction(QStringLiteral("Cancel Transcription"), &coordinator, &DictationCoordinator::cancel);
    } else {
        QAction *start = m_menu->addAction(QStringLiteral("Start Dictation"), &coordinator, &DictationCoordinator::start);
        start->setEnabled(!state.isActive());
    }
    QAction *shortcut = m_menu->addAction(m_services.shortcut.text(m_services.settings.shortcut()));
    shortcut->setEnabled(false);
    QFont small = shortcut->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    shortcut->setFont(small);
    m_shortcutLine = shortcut;
    m_menu->addSeparator();

    addQuickSettings();

    QAction *all = m_menu->addAction(QStringLiteral("All Settings…"), this,
                                     [this] { m_services.settingsNavigation.show(SettingsSection::general); });
    all->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    m_menu->addAction(QStringLiteral("Check for Updates…"), this, &MenuBar::checkForUpdates);
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(QStringLiteral("Quit Parlo"), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}

void MenuBar::addQuickSettings()
{
    AppSettings &settings = m_services.settings;
    auto checkable = [this](QMenu *menu, const QString &title, bool checked, auto &&onChoose) {
        QAction *action = menu->addAction(title);
        action->setCheckable(true);
        action->setChecked(checked);
        // The choices of a submenu exclude one another (radio items); the menu's own check
        // item stands alone.
        if (menu != m_menu) {
            auto *group = menu->findChild<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly);
            action->setActionGroup(group ? group : new QActionGroup(menu));
        }
        QObject::connect(action, &QAction::triggered, menu, onChoose);
        return action;
    };

    QMenu *recording = m_menu->addMenu(QStringLiteral("Recording Mode"));
    checkable(recording, QStringLiteral("Push-to-talk"), settings.recordingMode() == RecordingMode::pushToTalk,
              [&settings] { settings.setRecordingMode(RecordingMode::pushToTalk); });
    checkable(recording, QStringLiteral("Toggle"), settings.recordingMode() == RecordingMode::toggle,
              [&settings] { settings.setRecordingMode(RecordingMode::toggle); });

    QMenu *microphone = m_menu->addMenu(QStringLiteral("Microphone"));
    const auto uid = settings.inputDeviceUID();
    checkable(microphone, QStringLiteral("System Default"), !uid,
              [&settings] { settings.setInputDeviceUID(std::nullopt); });
    for (const InputDevice &device : m_services.inputDevices.list())
        checkable(microphone, device.name, uid == device.uid,
                  [&settings, id = device.uid] { settings.setInputDeviceUID(id); });

    QMenu *language = m_menu->addMenu(QStringLiteral("Language"));
    const auto mode = settings.languageMode();
    checkable(language, QStringLiteral("Automatic — All languages"), mode == RecognitionLanguageMode::automaticAll,
              [&settings] { settings.setLanguageMode(RecognitionLanguageMode::automaticAll); });
    checkable(language, QStringLiteral("Automatic — Selected languages"),
              mode == RecognitionLanguageMode::automaticSelected,
              [&settings] { settings.setLanguageMode(RecognitionLanguageMode::automaticSelected); });
    checkable(language, QStringLiteral("Fixed — ") + LanguageCodes::displayName(settings.fixedLanguage()),
              mode == RecognitionLanguageMode::fixed,
              [&settings] { settings.setLanguageMode(RecognitionLanguageMode::fixed); });
    language->addSeparator();
    language->addAction(QStringLiteral("Choose Languages…"), this,
                        [this] { m_services.settingsNavigation.show(SettingsSection::languageText); });

    QMenu *model = m_menu->addMenu(QStringLiteral("Speech Model"));
    const auto active = settings.activeModelID();
    bool anyInstalled = false;
    for (const SpeechModel &entry : m_services.models.catalog()) {
        if (!m_services.models.installed().contains(entry.id))
            continue;
        anyInstalled = true;
        checkable(model, entry.name, active == entry.id,
                  [this, id = entry.id] { m_services.rules.selectModel(id); });
    }
    if (anyInstalled)
        model->addSeparator();
    model->addAction(QStringLiteral("Download Models…"), this,
                     [this] { m_services.settingsNavigation.show(SettingsSection::speechModels); });

    checkable(m_menu, QStringLiteral("Copy to Clipboard Only"), settings.insertionMode() == InsertionMode::clipboardOnly,
              [&settings] {
                  settings.setInsertionMode(settings.insertionMode() == InsertionMode::clipboardOnly
                                                ? InsertionMode::automatic
                                                : InsertionMode::clipboardOnly);
              });
}

void MenuBar::checkForUpdates()
{
    m_services.updates.checkForUpdates();
}
