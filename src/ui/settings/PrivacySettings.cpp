/*
 * Builds the Privacy pane in three sections: permission rows kept in step with PermissionService
 * signals, fixed statements about data use, and two clean-up buttons. The constructor refreshes
 * the permissions and keeps the future of the service's monitor, which the destructor cancels.
 * Each clean-up goes through confirm. confirm opens one window-modal warning box at a time and
 * runs the given action only when its destructive button is clicked. Reset is handed off through
 * resetRequested, while model deletion goes to ActiveModelRules.
 */
#include "PrivacySettings.h"

#include "PermissionRow.h"
#include "SettingsForm.h"
#include "SettingsIcons.h"
#include "core/AppSettings.h"
#include "models/ActiveModelRules.h"
#include "models/ModelStore.h"
#include "system/PermissionService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SettingsForm;

namespace {

// A line of text led by a symbol, in callout size.
QWidget *symbolLine(Symbol symbol, const QString &text, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(line);
    icon->setPixmap(SettingsIcons::icon(symbol).pixmap(QSize(18, 18), line->devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    // Top-aligned so the icon stays beside the first line when the label wraps; the label takes
    // all the stretch.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *label = new QLabel(text, line);
    label->setWordWrap(true);
    QFont font = label->font();
    // Half a point under the inherited size gives the callout size.
    font.setPointSizeF(font.pointSizeF() - 0.5);
    label->setFont(font);
    row->addWidget(label, 1);
    line->setAccessibleName(text);
    return line;
}

} // namespace

PrivacySettings::PrivacySettings(PermissionService &permissions, AppSettings &settings, ModelStore &models,
                                 ActiveModelRules &rules, QWidget *parent)
    : QWidget(parent), m_models(models), m_rules(rules)
{
    // Refreshed first so the states read below reflect the system now rather than an earlier
    // reading.
    permissions.refresh();
    // The future is kept so the destructor can cancel the watch.
    m_monitor = permissions.monitor();

    QVBoxLayout *column = paneColumn(this);
    QFormLayout *system = addSection(column, QStringLiteral("System Permissions"), this);

    auto *microphone = new PermissionRow(
        QStringLiteral("Microphone"),
        QStringLiteral("Needed to hear you while you dictate. Audio is processed on this computer and never saved."),
        nullptr, [&permissions] { permissions.openPrivacyPane(QStringLiteral("Privacy_Microphone")); }, this);
    microphone->setObjectName(QStringLiteral("microphoneRow"));
    // Asking is possible only while the desktop has not answered yet.
    const auto showMicrophone = [microphone, &permissions](PermissionState state) {
        microphone->setState(state);
        // Once the state is granted or denied, the callback is cleared, which hides Allow; a
        // change back to notDetermined restores it.
        microphone->setRequest(state == PermissionState::notDetermined
                                   ? std::function<void()>([&permissions] { permissions.requestMicrophone(); })
                                   : nullptr);
    };
    showMicrophone(permissions.microphone());
    // The row is the context object, so the connection ends when the row is destroyed.
    connect(&permissions, &PermissionService::microphoneChanged, microphone, showMicrophone);
    system->addRow(microphone);

    auto *accessibility = new PermissionRow(
        QStringLiteral("Accessibility"),
        QStringLiteral("Needed only to type dictated text into other apps. Not required for “Copy to clipboard only”."),
        [&permissions] { permissions.requestAccessibility(); },
        [&permissions] { permissions.openPrivacyPane(QStringLiteral("Privacy_Accessibility")); }, this);
    accessibility->setObjectName(QStringLiteral("accessibilityRow"));
    accessibility->setState(permissions.accessibility());
    // Accessibility keeps its request callback in every state; the row's update hides the whole
    // action bar once the permission is granted.
    connect(&permissions, &PermissionService::accessibilityChanged, accessibility, &PermissionRow::setState);
    // Only automatic insertion types into other applications.
    const auto showAccessibility = [accessibility](InsertionMode mode) {
        accessibility->setVisible(mode == InsertionMode::automatic);
    };
    showAccessibility(settings.insertionMode());
    // Hidden for clipboard-only insertion, and re-evaluated on each insertionMode change.
    connect(&settings, &AppSettings::insertionModeChanged, accessibility, showAccessibility);
    system->addRow(accessibility);

    auto *recheck =
        new QPushButton(SettingsIcons::buttonIcon(Symbol::arrowClockwise, palette()), QStringLiteral("Re-check Permissions"), this);
    recheck->setObjectName(QStringLiteral("recheckPermissions"));
    // The click only calls refresh; the rows change through the microphoneChanged and
    // accessibilityChanged connections above.
    connect(recheck, &QPushButton::clicked, &permissions, &PermissionService::refresh);
    auto *recheckRow = new QHBoxLayout;
    recheckRow->addWidget(recheck);
    recheckRow->addStretch();
    system->addRow(recheckRow);

    QFormLayout *data = addSection(column, QStringLiteral("Where your data goes"), this);
    data->addRow(symbolLine(Symbol::lockShield,
                            QStringLiteral("Speech recognition runs locally. Audio is never uploaded or stored."), this));
    data->addRow(symbolLine(Symbol::network,
                            QStringLiteral("The network is used only to download speech models and, in the direct "
                                           "download, to check for updates."),
                            this));

    QFormLayout *clear = addSection(column, QStringLiteral("Clear Local Data"), this);
    auto *reset = new QPushButton(SettingsIcons::buttonIcon(Symbol::arrowCounterclockwise, palette()),
                                  QStringLiteral("Reset Settings…"), this);
    reset->setObjectName(QStringLiteral("resetSettings"));
    connect(reset, &QPushButton::clicked, this, &PrivacySettings::confirmReset);
    // Destructive: red text and symbol, readable on the button's own face.
    const QColor destructiveRed = color(Tone::error, palette(), QPalette::Button);
    auto *deleteModels = new QPushButton(SettingsIcons::icon(Symbol::trash, destructiveRed),
                                         QStringLiteral("Delete Downloaded Models…"), this);
    deleteModels->setObjectName(QStringLiteral("deleteModels"));
    // Only ButtonText changes; the icon was already drawn in the same red.
    QPalette destructive = deleteModels->palette();
    destructive.setColor(QPalette::ButtonText, destructiveRed);
    deleteModels->setPalette(destructive);
    connect(deleteModels, &QPushButton::clicked, this, &PrivacySettings::confirmDeleteModels);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8); // a nested layout in a form gets no spacing of its own
    buttons->addWidget(reset);
    buttons->addWidget(deleteModels);
    buttons->addStretch();
    clear->addRow(buttons);
    clear->addRow(caption(QStringLiteral("Parlo doesn't revoke system permissions or erase the clipboard. "
                                         "No dictation history is kept."),
                          this));
    column->addStretch();
}

PrivacySettings::~PrivacySettings()
{
    // The watch ends with the pane.
    m_monitor.cancel();
}

// Uses the shared size format: in an English locale, 2400000000 bytes divides down to 2.4 in GB,
// gets two decimals because it is under 9.995, and reads "Delete 2.40 GB".
QString PrivacySettings::deleteModelsTitle(qint64 bytes)
{
    // The figure "Disk used" and the model rows show.
    return QStringLiteral("Delete ") + SettingsForm::fileSizeText(bytes);
}

void PrivacySettings::confirmReset()
{
    // Reset does nothing here itself; it only emits resetRequested for the owner of the
    // preferences to act on.
    confirm(QStringLiteral("Reset Settings"), QStringLiteral("Reset all settings to defaults?"),
            QStringLiteral("Downloaded models are kept."),
            QStringLiteral("Reset Settings"), [this] { Q_EMIT resetRequested(); });
}

void PrivacySettings::confirmDeleteModels()
{
    // The byte total is read when the box opens, so the button names the size at that moment.
    confirm(QStringLiteral("Delete All Models"), QStringLiteral("Delete all downloaded models?"),
            QStringLiteral("Dictation won't work until you download a model again. Your settings are kept."),
            deleteModelsTitle(m_models.totalModelBytes()), [this] { m_rules.deleteAllModels(); });
}

void PrivacySettings::confirm(const QString &title, const QString &question, const QString &message,
                              const QString &action, std::function<void()> run)
{
    // Further requests are ignored while a box is open; QPointer turns null once the box closes
    // and deletes itself, which lets the next one through.
    if (m_confirmation)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, title, question, QMessageBox::NoButton, this);
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *destroy = box->addButton(action, QMessageBox::DestructiveRole);
    destroy->setObjectName(QStringLiteral("confirm"));
    markDestructive(destroy);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // The safe choice is the one Return picks; Escape cancels too.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Window-modal and shown with open() rather than exec(), so the call returns at once and the
    // answer arrives through buttonClicked.
    box->setWindowModality(Qt::WindowModal);
    // Cancel and Escape also emit buttonClicked; only the destructive button runs the action.
    connect(box, &QMessageBox::buttonClicked, this, [destroy, run = std::move(run)](QAbstractButton *button) {
        if (button == destroy)
            run();
    });
    // Stored before the box opens, so confirmation() returns it while it is shown.
    m_confirmation = box;
    box->open();
}
