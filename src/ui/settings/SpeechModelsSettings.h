#pragma once
// The Speech Models pane: the active model's picker and every catalogue model in a row, grouped
// as installed, recommended and the rest, with the download, cancel, retry, use and delete
// controls each state allows. All of it follows the model store and the settings live; the
// downloads themselves belong to the store and keep running when the pane goes.

#include "models/SpeechModel.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ActiveModelRules;
class AppSettings;
class DictationCoordinator;
class ModelStore;
class DownloadState;
class QComboBox;
class QFormLayout;
class QLabel;

class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One model: its name, badges and details on the left, the controls of its state on the right.
class ModelRow : public QWidget
{
    Q_OBJECT

public:
    // reduceMotion: the desktop's wish for less motion, asked each time the state changes.
    ModelRow(ModelStore &models, AppSettings &settings, ActiveModelRules &rules, std::function<bool()> reduceMotion,
             const SpeechModel &model, QWidget *parent = nullptr);

    const SpeechModel &model() const { return m_model; }
    // The delete confirmation while it is open.
    QMessageBox *confirmation() const { return m_confirmation; }
    // Asks before deleting: the active model with a warning, any other with its name.
    void confirmDelete();

    static QString deleteTitle(const SpeechModel &model, bool isActive);
    static QString deleteMessage(bool isActive);
    // "574 MB · Multilingual · Best accuracy in any language. Needs more memory."
    static QString details(const SpeechModel &model);

Q_SIGNALS:
    // The control that had the keyboard focus went with the state and none replaces it (the
    // model became the active one): the pane gives the focus a place.
    void focusReleased();

private:
    // The controls, badges and failure line for the download, installation and active state.
    void showState(bool animated);

    ModelStore &m_models;
    AppSettings &m_settings;
    ActiveModelRules &m_rules;
    std::function<bool()> m_reduceMotion;
    const SpeechModel m_model;
    QWidget *m_active = nullptr;
    QLabel *m_badge = nullptr;
    std::optional<int> m_shownKind; // the download state's kind on screen; none = no download
    QLabel *m_failure = nullptr;
    // The measured wait after 5 s of speech, for an installed model that has one.
    QLabel *m_wait = nullptr;
    QWidget *m_controls = nullptr;
    QPushButton *m_retry = nullptr;
    QProgressBar *m_progress = nullptr;
    QToolButton *m_cancel = nullptr;
    QPushButton *m_use = nullptr;
    QToolButton *m_delete = nullptr;
    QPushButton *m_download = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

class SpeechModelsSettings : public QWidget
{
    Q_OBJECT

public:
    SpeechModelsSettings(ModelStore &models, AppSettings &settings, ActiveModelRules &rules,
                         DictationCoordinator &dictation, std::function<bool()> reduceMotion, QWidget *parent = nullptr);

    // The rows on screen, in order, and the section each sits in ("Installed", "Recommended", "More Models").
    QList<ModelRow *> rows() const;
    static QString sectionOf(const ModelRow *row);

    static QString inProgressText();

private:
    struct Section
    {
        QString title;
        QFormLayout *form = nullptr;
    };

    // Moves the rows into the sections they now belong to and refreshes the picker, the empty
    // state and the disk use. Every widget is made once, in the constructor, and only moved or
    // shown here: a model that finishes downloading changes the pane without a pause.
    void placeRows();
    // The picker's items: the installed models, in catalogue order.
    void fillPicker();
    static QList<ModelRow *> rowsOf(const Section &section);

    ModelStore &m_models;
    AppSettings &m_settings;
    ActiveModelRules &m_rules;
    DictationCoordinator &m_coordinator;
    QFormLayout *m_dictation = nullptr;
    QComboBox *m_picker = nullptr;
    QLabel *m_busy = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyAdvice = nullptr;
    QLabel *m_diskUsed = nullptr;
    Section m_installed, m_recommended, m_more;
    QList<ModelRow *> m_rows; // catalogue order
};