#pragma once
// The Privacy & Permissions pane: the permissions Parlo depends on and ways to grant them,
// where the user's data goes, and the two clean-ups (reset settings, delete the models), each
// behind a confirmation. While the pane is shown the permissions are watched, so the rows
// follow changes made in the desktop's own settings.

#include <QFuture>
#include <QPointer>
#include <QWidget>

class ActiveModelRules;
class AppSettings;
class ModelStore;
class PermissionService;
class PermissionRow;
#include <QMessageBox>

class PrivacySettings : public QWidget
{
    Q_OBJECT

public:
    PrivacySettings(PermissionService &permissions, AppSettings &settings, ModelStore &models, ActiveModelRules &rules,
                    QWidget *parent = nullptr);
    ~PrivacySettings() override;

    // The open confirmation, if any.
    QMessageBox *confirmation() const { return m_confirmation; }
    void confirmReset();
    void confirmDeleteModels();

    static QString deleteModelsTitle(qint64 bytes);

Q_SIGNALS:
    // "Reset Settings" confirmed: every preference back to its default, for whoever holds them all.
    void resetRequested();

private:
    // A short title, the whole question, what follows from it, the destructive action's name.
    void confirm(const QString &title, const QString &question, const QString &message, const QString &action,
                 std::function<void()> run);

    ModelStore &m_models;
    ActiveModelRules &m_rules;
    QFuture<void> m_monitor;
    QPointer<QMessageBox> m_confirmation;
};
