#pragma once
// The "onboarding" window, shown at start until the user presses Done: a welcome with the
// global shortcut's keys, then three cards for what dictation needs (the microphone, the way
// text is inserted, a speech model), each showing the action still needed or a green
// confirmation. Everything is read live from the settings, the permissions and the model
// store; the window itself keeps nothing.

#include "OnboardingBackground.h"
#include "ui/settings/SettingsIcons.h"

#include <QFrame>
#include <QFuture>
#include <QLabel>
#include <QPointer>

#include <functional>

class ActiveModelRules;
class AppSettings;
class ModelStore;
class PermissionService;
class UserShortcut;
class WindowDirectory;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// One key of the shortcut, drawn as a keycap.
class KeyCap : public QLabel
{
    Q_OBJECT

public:
    explicit KeyCap(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A rounded translucent card: a symbol, a title and description (with room below for more),
// and on the right an action area 190 wide whose content changes with the state.
class OnboardingCard : public QFrame
{
    Q_OBJECT

public:
    OnboardingCard(Symbol symbol, const QString &title, const QString &description, QWidget *parent = nullptr);

    QVBoxLayout *textColumn() const { return m_text; }
    // The action on show; `key` names the state it stands for. A new key replaces the widget
    // (fading in when animated); the same key keeps it.
    QWidget *action() const { return m_action; }
    const QString &actionKey() const { return m_actionKey; }
    bool setAction(const QString &key, const std::function<QWidget *()> &make, bool animated);
    // A line kept under the action whatever its state.
    void setFootnote(QWidget *footnote);
    // Where the keyboard focus goes when the action that had it is replaced by one that takes
    // no focus (a confirmation).
    void setFocusFallback(QWidget *widget) { m_focusFallback = widget; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_text = nullptr;
    QVBoxLayout *m_actionArea = nullptr;
    QPointer<QWidget> m_action;
    QString m_actionKey;
    QPointer<QWidget> m_focusFallback;
};

class OnboardingView : public MeshBackground
{
    Q_OBJECT

public:
    static constexpr QSize kSize{760, 630};
    // The model offered: the catalogue's recommended multilingual one.
    static const QString &offeredModelID();

    // What the window shows and drives.
    struct Services
    {
        AppSettings &settings;
        ModelStore &models;
        ActiveModelRules &rules;
        PermissionService &permissions;
        UserShortcut &shortcut;
        // Where the window is registered as "onboarding", to come back in front.
        WindowDirectory &windows;
        // The desktop's wish for less motion, asked each time the cards would change.
        std::function<bool()> reduceMotion;
    };

    explicit OnboardingView(Services services, QWidget *parent = nullptr);
    ~OnboardingView() override;

    OnboardingCard *microphoneCard() const { return m_microphone; }
    OnboardingCard *insertionCard() const { return m_insertion; }
    OnboardingCard *modelCard() const { return m_model; }
    QPushButton *doneButton() const { return m_done; }
    QStringList keycaps() const;
    bool isMonitoring() const { return m_monitor.isRunning(); }

    // The percentage shown while downloading: whole percent, 100 only once done.
    static QString percentText(double fraction);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void finish();
    void showKeycaps();
    void scheduleUpdate();
    void updateCards(bool animated);
    // Tab follows the window's reading order, also after a card's action was made anew.
    void orderTabs();
    void permissionChanged(bool granted);
    void installedChanged();

    Services m_services;
    QHBoxLayout *m_keycapRow = nullptr;
    QList<KeyCap *> m_keycaps;
    OnboardingCard *m_microphone = nullptr;
    OnboardingCard *m_insertion = nullptr;
    OnboardingCard *m_model = nullptr;
    QProgressBar *m_modelProgress = nullptr;
    QLabel *m_modelFailure = nullptr;
    QPointer<QLabel> m_percent;
    QPushButton *m_done = nullptr;
    QFuture<void> m_monitor;
    bool m_updatePending = false;
};
