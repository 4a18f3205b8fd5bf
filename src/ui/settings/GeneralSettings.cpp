/*
 * Builds the General pane from three form sections. Launch at Login is bound to LoginItem and set
 * back to LoginItem's state after every toggle, with LoginItem's message shown underneath. Sound
 * feedback and automatic update checks are bound to AppSettings. A change to the automatic-check
 * setting is passed on to UpdateChecker, and the button starts a check directly.
 */
#include "GeneralSettings.h"

#include "SettingsForm.h"
#include "SettingsIcons.h"
#include "core/AppSettings.h"
#include "system/LoginItem.h"
#include "system/UpdateChecker.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SettingsForm;

GeneralSettings::GeneralSettings(LoginItem &loginItem, AppSettings &settings, UpdateChecker &checker,
                                 QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *column = paneColumn(this);

    // Startup. The login item's file is the truth, so the switch shows what the file says
    // after each change, and a failure explains itself below it.
    QFormLayout *startup = addSection(column, QStringLiteral("Startup"), this);
    auto *launchAtLogin = new QCheckBox(QStringLiteral("Launch at Login"), this);
    launchAtLogin->setObjectName(QStringLiteral("launchAtLogin"));
    // This binding is connected before the toggled handler below, and Qt runs slots in connection
    // order, so setEnabled has already been called when the handler reads isEnabled back.
    bindCheckBox(launchAtLogin, &loginItem, &LoginItem::isEnabled, &LoginItem::setEnabled,
                 &LoginItem::isEnabledChanged);
    // A refused change leaves isEnabled as it was: put the box back to the truth.
    connect(launchAtLogin, &QCheckBox::toggled, this, [launchAtLogin, &loginItem] {
        // Without the blocker, setChecked would emit toggled again and the binding would call
        // setEnabled a second time.
        const QSignalBlocker blocker(launchAtLogin);
        launchAtLogin->setChecked(loginItem.isEnabled());
    });
    startup->addRow(launchAtLogin);
    QLabel *loginMessage = tonedLabel(QString(), Tone::warning, this, -1);
    loginMessage->setObjectName(QStringLiteral("loginItemMessage"));
    // A message with no value clears the label and hides it; the same lambda serves the initial
    // state and every messageChanged.
    const auto showLoginMessage = [loginMessage](const std::optional<QString> &message) {
        loginMessage->setText(message.value_or(QString()));
        loginMessage->setVisible(message.has_value());
    };
    showLoginMessage(loginItem.message());
    connect(&loginItem, &LoginItem::messageChanged, loginMessage, showLoginMessage);
    startup->addRow(loginMessage);

    QFormLayout *feedback = addSection(column, QStringLiteral("Feedback"), this);
    auto *sound = new QCheckBox(QStringLiteral("Sound Feedback"), this);
    sound->setObjectName(QStringLiteral("soundFeedback"));
    bindCheckBox(sound, &settings, &AppSettings::soundFeedback, &AppSettings::setSoundFeedback,
                 &AppSettings::soundFeedbackChanged);
    feedback->addRow(sound);
    feedback->addRow(caption(QStringLiteral("Plays a subtle sound when recording starts and stops. Off by default."),
                             this));

    QFormLayout *updates = addSection(column, QStringLiteral("Updates"), this);
    auto *autoCheck = new QCheckBox(QStringLiteral("Automatically check for updates"), this);
    autoCheck->setObjectName(QStringLiteral("autoCheckUpdates"));
    bindCheckBox(autoCheck, &settings, &AppSettings::autoCheckUpdates, &AppSettings::setAutoCheckUpdates,
                 &AppSettings::autoCheckUpdatesChanged);
    // The checker is told only when the setting changes; this pane does not set the checker's
    // starting state.
    connect(&settings, &AppSettings::autoCheckUpdatesChanged, this,
            [&checker](bool on) { checker.setAutomaticChecks(on); });
    updates->addRow(autoCheck);
    auto *checkRow = new QHBoxLayout;
    auto *check = new QPushButton(SettingsIcons::buttonIcon(Symbol::updateArrows, palette()), QStringLiteral("Check for Updates…"), this);
    check->setObjectName(QStringLiteral("checkForUpdates"));
    connect(check, &QPushButton::clicked, &checker, &UpdateChecker::checkForUpdates);
    checkRow->addWidget(check);
    checkRow->addSpacing(8);
    // The version text is fixed when the pane is built, with a "Version " prefix.
    auto *version = new QLabel(QStringLiteral("Version ") + UpdateChecker::appVersion(), this);
    version->setObjectName(QStringLiteral("updateStatusText"));
    setTone(version, Tone::secondary);
    // A stretch factor of 1 gives the label the rest of the row's width, beside the button and the
    // 8-pixel gap.
    checkRow->addWidget(version, 1, Qt::AlignVCenter);
    updates->addRow(checkRow);
    updates->addRow(caption(QStringLiteral("Update checks use the network and only look for a newer version. "
                                           "Dictation never depends on them."),
                            this));
    column->addStretch();
}
