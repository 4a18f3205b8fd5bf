/*
 * Builds the Speech Models pane: a picker of installed models, an in-progress warning and a
 * no-model notice, then one ModelRow per catalogue model spread over the Installed, Recommended
 * and More Models sections. Each ModelRow follows the store's downloads and installs and the
 * settings' active model and expected waits, and shows only the controls that fit its state. The
 * pane moves the rows between sections and refills the picker whenever the installed set changes.
 * Choosing, downloading, cancelling and deleting are forwarded to ModelStore or ActiveModelRules
 * rather than done here.
 */
#include "SpeechModelsSettings.h"

#include "models/ExpectedWait.h"

#include "SettingsForm.h"
#include "SettingsIcons.h"
#include "core/AppSettings.h"
#include "dictation/DictationCoordinator.h"
#include "models/ActiveModelRules.h"
#include "models/ModelStore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SettingsForm;

namespace {

// Dynamic property holding the title of the section a row was last placed in; sectionOf reads it
// back.
const char *const kSectionProperty = "modelSection";

// An icon and a text side by side, read as one label.
QWidget *symbolLabel(Symbol symbol, const QString &text, const QColor &ink, QFont font, QWidget *parent)
{
    auto *label = new QWidget(parent);
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *icon = new QLabel(label);
    // The icon is as tall as a line of the given font, so it sits level with the text.
    const int size = QFontMetrics(font).height();
    icon->setPixmap(SettingsIcons::drawn(symbol, ink).pixmap(size, size));
    auto *words = new QLabel(text, label);
    words->setFont(font);
    QPalette palette = words->palette();
    palette.setColor(QPalette::WindowText, ink);
    words->setPalette(palette);
    row->addWidget(icon);
    row->addWidget(words);
    row->addStretch();
    // Named with the text so a screen reader reads the pair as one label.
    label->setAccessibleName(text);
    return label;
}

// Recording, transcribing and inserting count as a session in progress; every other kind does not.
bool isBusy(const DictationState &state)
{
    return state.is(DictationState::Kind::recording) || state.is(DictationState::Kind::transcribing)
        || state.is(DictationState::Kind::inserting);
}

} // namespace

ModelRow::ModelRow(ModelStore &models, AppSettings &settings, ActiveModelRules &rules,
                   std::function<bool()> reduceMotion, const SpeechModel &model, QWidget *parent)
    : QWidget(parent), m_models(models), m_settings(settings), m_rules(rules), m_reduceMotion(std::move(reduceMotion)),
      m_model(model)
{
    // Object names carry the model id after the modelRow- prefix.
    setObjectName(QStringLiteral("modelRow-") + model.id);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);

    auto *info = new QVBoxLayout;
    info->setSpacing(2);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    auto *name = new QLabel(model.name, this);
    name->setObjectName(QStringLiteral("name"));
    title->addWidget(name);
    QFont captionFont = font();
    captionFont.setPointSizeF(captionFont.pointSizeF() - 1);
    // Created for every row; showState decides whether it is visible.
    m_active = symbolLabel(Symbol::checkmarkCircle, QStringLiteral("Active"), color(Tone::confirmation, palette()),
                           captionFont, this);
    m_active->setObjectName(QStringLiteral("active"));
    title->addWidget(m_active);
    // Only recommended models get a badge, worded by whether the model is multilingual.
    if (model.isRecommended()) {
        m_badge = new QLabel(model.multilingual ? QStringLiteral("Recommended") : QStringLiteral("Recommended for English"),
                             this);
        m_badge->setObjectName(QStringLiteral("badge"));
        m_badge->setFont(captionFont);
        QPalette palette = m_badge->palette();
        palette.setColor(QPalette::WindowText, accentColor(palette));
        m_badge->setPalette(palette);
        title->addWidget(m_badge);
    }
    title->addStretch();
    info->addLayout(title);
    QLabel *detailsLine = caption(details(model), this);
    detailsLine->setObjectName(QStringLiteral("details"));
    info->addWidget(detailsLine);
    // The wait and failure texts start empty and showState fills them.
    m_wait = caption(QString(), this);
    m_wait->setObjectName(QStringLiteral("wait"));
    info->addWidget(m_wait);
    m_failure = tonedLabel(QString(), Tone::error, this, -1);
    m_failure->setObjectName(QStringLiteral("failure"));
    info->addWidget(m_failure);
    row->addLayout(info, 1);

    m_controls = new QWidget(this);
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);
    // The click handlers hold this reference, so the store must outlive the row.
    ModelStore &store = models;
    const auto button = [this, controls](Symbol symbol, const QString &text, const char *objectName) {
        auto *b = new QPushButton(SettingsIcons::icon(symbol), text, m_controls);
        b->setObjectName(QLatin1String(objectName));
        controls->addWidget(b);
        return b;
    };
    // Icon-only buttons carry their words only as the accessible name, with a tooltip set by the
    // caller.
    const auto iconButton = [this, controls](Symbol symbol, const QString &text, const char *objectName) {
        auto *b = new QToolButton(m_controls);
        b->setIcon(SettingsIcons::icon(symbol));
        b->setAutoRaise(true);
        b->setObjectName(QLatin1String(objectName));
        b->setAccessibleName(text);
        controls->addWidget(b);
        return b;
    };
    m_retry = button(Symbol::arrowClockwise, QStringLiteral("Retry"), "retry");
    m_retry->setAccessibleName(QStringLiteral("Retry ") + model.name);
    // Retry starts the same download again.
    connect(m_retry, &QPushButton::clicked, this, [this, &store] { store.download(m_model); });
    m_progress = new QProgressBar(m_controls);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setAccessibleName(QStringLiteral("Download progress"));
    // Progress is kept in thousandths: a fraction of 0.4567 shows as 457.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(80, 8);
    controls->addWidget(m_progress);
    m_cancel = iconButton(Symbol::xmarkCircle, QStringLiteral("Cancel Downloading ") + model.name, "cancel");
    m_cancel->setToolTip(QStringLiteral("Cancel"));
    connect(m_cancel, &QToolButton::clicked, this, [this, &store] { store.cancelDownload(m_model); });
    m_use = new QPushButton(QStringLiteral("Use"), m_controls);
    m_use->setObjectName(QStringLiteral("use"));
    m_use->setAccessibleName(QStringLiteral("Use ") + model.name);
    controls->addWidget(m_use);
    connect(m_use, &QPushButton::clicked, this, [this] { m_rules.selectModel(m_model.id); });
    m_delete = iconButton(Symbol::trash, QStringLiteral("Delete ") + model.name, "delete");
    m_delete->setToolTip(QStringLiteral("Delete this model"));
    connect(m_delete, &QToolButton::clicked, this, &ModelRow::confirmDelete);
    m_download = button(Symbol::arrowDownCircle, QStringLiteral("Download"), "download");
    // Heard one after another, the buttons of each row must say which model they act on.
    m_download->setAccessibleName(QStringLiteral("Download ") + model.name);
    connect(m_download, &QPushButton::clicked, this, [this, &store] { store.download(m_model); });
    row->addWidget(m_controls, 0, Qt::AlignVCenter);

    // The first state is shown without fading; later changes fade unless the desktop asks for less
    // motion.
    showState(false);
    const auto changed = [this] { showState(!(m_reduceMotion && m_reduceMotion())); };
    connect(&store, &ModelStore::downloadsChanged, this, changed);
    connect(&store, &ModelStore::installedChanged, this, changed);
    connect(&settings, &AppSettings::activeModelIDChanged, this, changed);
    connect(&settings, &AppSettings::expectedWaitsChanged, this, changed);
}

// Size, language reach and the model's note, joined by middle dots. A model listing three
// languages reads 3 languages; with no list, multilingual models read Multilingual and the rest
// English only.
QString ModelRow::details(const SpeechModel &model)
{
    return fileSizeText(model.approxBytes) + QStringLiteral(" · ")
        + (!model.languages.isEmpty() ? QStringLiteral("%1 languages").arg(model.languages.size())
           : model.multilingual      ? QStringLiteral("Multilingual")
                                     : QStringLiteral("English only"))
        + QStringLiteral(" · ") + model.note;
}

void ModelRow::showState(bool animated)
{
    const ModelStore &store = m_models;
    // No entry leaves state empty, which below shows the installed or download controls.
    const auto found = store.downloads().constFind(m_model.id);
    const std::optional<DownloadState> state =
        found == store.downloads().constEnd() ? std::nullopt : std::optional<DownloadState>(*found);
    const bool installed = store.installed().contains(m_model.id);
    const bool isActive = m_settings.activeModelID() == m_model.id;
    const bool failed = state && state->isFailed();
    const bool downloading = state && state->isDownloading();

    // The control acted on by keyboard may go with the state; its replacement takes the focus,
    // not whatever comes next in the window (another model's "Download", this one's "Delete").
    QWidget *focus = QApplication::focusWidget();
    // Whether the keyboard focus is on one of this row's controls before their visibility changes.
    const bool hadFocus = focus && m_controls->isAncestorOf(focus);

    m_active->setVisible(isActive);
    // The badge only advertises models not yet installed.
    if (m_badge)
        m_badge->setVisible(!installed);

    const auto waits = m_settings.expectedWaits();
    // An expected wait is shown only for an installed model with a recorded wait.
    const bool waitKnown = installed && waits.contains(m_model.id);
    m_wait->setText(waitKnown ? ExpectedWait::caption(waits.value(m_model.id)) : QString());
    m_wait->setAccessibleName(m_wait->text());
    m_wait->setVisible(waitKnown);

    m_failure->setText(failed ? state->message() : QString());
    m_failure->setVisible(failed);
    m_retry->setVisible(failed);
    // The value before the bar shows: a bar on screen repaints at once for a new value.
    if (downloading)
        m_progress->setValue(int(std::lround(std::clamp(state->fraction(), 0.0, 1.0) * 1000)));
    m_progress->setVisible(downloading);
    m_cancel->setVisible(downloading);
    // With a download state, only its controls show: progress and Cancel while downloading, the
    // message and Retry after a failure. Without one, an installed model offers Delete, plus Use
    // unless it is already active, and a missing one offers Download.
    m_use->setVisible(!state && installed && !isActive);
    m_delete->setVisible(!state && installed);
    m_download->setVisible(!state && !installed);
    // If the focused control just hid, focus moves to the first visible of Cancel, Retry, Use and
    // Download; isVisibleTo judges them within the row even when the row itself is hidden. For
    // example, pressing Use leaves only Delete, which is not a candidate, so focusReleased is
    // emitted and the pane focuses the picker.
    if (hadFocus && !focus->isVisible()) {
        QWidget *replacement = nullptr;
        for (QWidget *candidate : std::initializer_list<QWidget *>{m_cancel, m_retry, m_use, m_download})
            if (!replacement && candidate->isVisibleTo(this))
                replacement = candidate;
        if (replacement)
            replacement->setFocus(Qt::OtherFocusReason);
        else
            Q_EMIT focusReleased();
    }

    // Fades play only when the kind of download state changes, not on each progress update of the
    // same download.
    const std::optional<int> kind = state ? std::optional<int>(int(state->kind())) : std::nullopt;
    if (kind != m_shownKind) {
        m_shownKind = kind;
        fadeIn(m_controls, animated);
        if (failed)
            fadeIn(m_failure, animated);
    }
}

// The active model gets a general question; any other is named, as in Delete followed by the model
// name and a question mark.
QString ModelRow::deleteTitle(const SpeechModel &model, bool isActive)
{
    return isActive ? QStringLiteral("Delete the active model?") : QStringLiteral("Delete ") + model.name + u'?';
}

QString ModelRow::deleteMessage(bool isActive)
{
    return isActive ? QStringLiteral("Dictation will stop working until you choose or download another model.")
                    : QStringLiteral("You can download it again later.");
}

void ModelRow::confirmDelete()
{
    // Returns while a confirmation box from an earlier press is still held, so repeated presses
    // open only one box.
    if (m_confirmation)
        return;
    const bool isActive = m_settings.activeModelID() == m_model.id;
    // The title short, as the window manager may cut it; the question whole in the text.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Model"), deleteTitle(m_model, isActive),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setInformativeText(deleteMessage(isActive));
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    markDestructive(remove);
    box->addButton(QMessageBox::Cancel);
    // Cancel is both the default and the escape button, so Enter or Escape never deletes.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    // The box deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The store is asked once the box is gone, never from inside the box's own signal.
    connect(remove, &QPushButton::clicked, &m_models, [store = &m_models, rules = &m_rules, model = m_model] {
        // A zero-delay timer with the store as context runs the deletion after the click returns
        // to the event loop, and not at all if the store is gone by then.
        QTimer::singleShot(0, store, [rules, model] { rules->deleteModel(model); });
    });
    m_confirmation = box;
    box->open();
}

SpeechModelsSettings::SpeechModelsSettings(ModelStore &models, AppSettings &settings, ActiveModelRules &rules,
                                           DictationCoordinator &dictation, std::function<bool()> reduceMotion,
                                           QWidget *parent)
    : QWidget(parent), m_models(models), m_settings(settings), m_rules(rules), m_coordinator(dictation)
{
    QVBoxLayout *column = paneColumn(this);

    m_dictation = addSection(column, QStringLiteral("Dictation Model"), this);
    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("modelPicker"));
    m_picker->setAccessibleName(QStringLiteral("Speech model"));
    // Filled before binding, so the binding starts with the installed models in place.
    fillPicker();
    // The first function reads the active model id, invalid when none is set; the second passes a
    // chosen id to ActiveModelRules.
    bindComboBox(
        m_picker, &settings, &AppSettings::activeModelIDChanged,
        [&settings] { return settings.activeModelID() ? QVariant(*settings.activeModelID()) : QVariant(); },
        [this](const QVariant &id) { m_rules.selectModel(id.toString()); });
    m_dictation->addRow(QStringLiteral("Speech model"), m_picker);

    m_busy = tonedLabel(inProgressText(), Tone::warning, this, -1);
    m_busy->setObjectName(QStringLiteral("inProgress"));
    // The warning shows only when some model is installed and a session is busy, so it never
    // competes with the no-model notice.
    const auto showBusy = [this](const DictationState &state) {
        m_busy->setVisible(!m_models.installed().isEmpty() && isBusy(state));
    };
    showBusy(dictation.state());
    // Tied to m_busy, so the updates stop when the label is destroyed.
    connect(&dictation, &DictationCoordinator::stateChanged, m_busy, showBusy);
    m_dictation->addRow(m_busy);

    QFont strong = font();
    strong.setWeight(QFont::DemiBold);
    m_empty = symbolLabel(Symbol::arrowDownCircle, QStringLiteral("No speech model installed"),
                          palette().color(QPalette::WindowText), strong, this);
    m_empty->setObjectName(QStringLiteral("noModel"));
    m_dictation->addRow(m_empty);
    m_emptyAdvice = tonedLabel(
        QStringLiteral("Download a model to start dictating. For several languages, including Ukrainian, "
                       "choose the multilingual one; if you only dictate in English, the English-only model "
                       "is smaller and a little more accurate."),
        Tone::secondary, this);
    m_emptyAdvice->setObjectName(QStringLiteral("noModelAdvice"));
    m_dictation->addRow(m_emptyAdvice);
    m_dictation->addRow(
        caption(QStringLiteral("Speech recognition runs entirely on this computer. Audio never leaves it."), this));

    // Each section's container is named by its title, e.g. More Models, and the title is kept for
    // the row property.
    for (Section *section : {&m_installed, &m_recommended, &m_more}) {
        section->title = section == &m_installed     ? QStringLiteral("Installed")
                         : section == &m_recommended ? QStringLiteral("Recommended")
                                                     : QStringLiteral("More Models");
        section->form = addSection(column, section->title, this);
        section->form->parentWidget()->setObjectName(section->title);
    }
    m_diskUsed = new QLabel(this);
    m_diskUsed->setObjectName(QStringLiteral("diskUsed"));
    m_diskUsed->setAccessibleName(QStringLiteral("Disk used"));
    m_installed.form->addRow(QStringLiteral("Disk used"), m_diskUsed);
    column->addStretch();

    // One row per catalogue model, created once; later changes move rows between sections instead
    // of rebuilding them.
    for (const SpeechModel &model : models.catalog()) {
        auto *row = new ModelRow(models, settings, rules, reduceMotion, model, this);
        // The picker now names the model the user chose with "Use".
        connect(row, &ModelRow::focusReleased, m_picker, [this] { m_picker->setFocus(Qt::OtherFocusReason); });
        m_rows << row;
    }
    placeRows();
    // A new or removed install changes both the picker's choices and each row's section.
    connect(&models, &ModelStore::installedChanged, this, [this] {
        fillPicker();
        placeRows();
    });
}

QString SpeechModelsSettings::inProgressText()
{
    return QStringLiteral("A session is in progress — the new model applies to the next dictation.");
}

void SpeechModelsSettings::fillPicker()
{
    // Blocked so that clearing and refilling the picker sends no model selection.
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    const ModelStore &store = m_models;
    for (const SpeechModel &model : store.catalog())
        if (store.installed().contains(model.id))
            m_picker->addItem(model.name, model.id);
    const auto active = m_settings.activeModelID();
    // An active model that is not installed, or none at all, leaves the picker with no current
    // item.
    m_picker->setCurrentIndex(active ? m_picker->findData(*active) : -1);
}

void SpeechModelsSettings::placeRows()
{
    const ModelStore &store = m_models;
    const bool anyInstalled = !store.installed().isEmpty();
    m_dictation->setRowVisible(m_picker, anyInstalled); // with its label
    // Recomputed here as well as on state changes, because installing the first model can make the
    // warning apply.
    m_busy->setVisible(anyInstalled && isBusy(m_coordinator.state()));
    m_empty->setVisible(!anyInstalled);
    m_emptyAdvice->setVisible(!anyInstalled);
    m_diskUsed->setText(fileSizeText(store.totalModelBytes()));

    // Moving a row between sections re-parents it, which takes the keyboard focus away.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QHash<Section *, QList<ModelRow *>> wanted;
    for (ModelRow *row : m_rows) {
        // Installed wins over recommended: an installed recommended model goes to Installed, an
        // uninstalled one to Recommended, and the rest to More Models, keeping catalogue order
        // within each.
        Section *section = store.installed().contains(row->model().id) ? &m_installed
                           : row->model().isRecommended()                ? &m_recommended
                                                                         : &m_more;
        wanted[section] << row;
    }
    for (Section *section : {&m_installed, &m_recommended, &m_more}) {
        const QList<ModelRow *> rows = wanted.value(section);
        // A section with no rows is hidden entirely.
        section->form->parentWidget()->setVisible(!rows.isEmpty());
        // A section already holding exactly these rows in this order is left alone, so unrelated
        // rows are not re-parented.
        if (rows == rowsOf(*section))
            continue;
        for (ModelRow *row : rowsOf(*section)) {
            // The row's widgets stay; the layout items that held them are ours to delete.
            const QFormLayout::TakeRowResult taken = section->form->takeRow(row);
            delete taken.labelItem;
            delete taken.fieldItem;
        }
        for (int i = 0; i < rows.size(); ++i) {
            rows[i]->setProperty(kSectionProperty, section->title);
            // Rows are inserted from index 0, ahead of the rows added at construction, so
            // Installed keeps its Disk used row last.
            section->form->insertRow(i, rows[i]);
            rows[i]->show(); // moved in from another section, which hid it
        }
    }
    // Focus is put back only when it was lost and its widget is still visible.
    if (focus && focus != QApplication::focusWidget() && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
    // Tab goes down the sections as they read, not in catalogue order.
    QList<QWidget *> order{m_picker};
    for (ModelRow *row : rows())
        order << row;
    chainTabs(order);
}

QList<ModelRow *> SpeechModelsSettings::rowsOf(const Section &section)
{
    QList<ModelRow *> rows;
    // Only full-width rows that hold a ModelRow count, which leaves out the Disk used label and
    // field row.
    for (int i = 0; i < section.form->rowCount(); ++i)
        if (QLayoutItem *item = section.form->itemAt(i, QFormLayout::SpanningRole))
            if (auto *row = qobject_cast<ModelRow *>(item->widget()))
                rows << row;
    return rows;
}

QList<ModelRow *> SpeechModelsSettings::rows() const
{
    QList<ModelRow *> shown;
    for (const Section *section : {&m_installed, &m_recommended, &m_more})
        shown << rowsOf(*section);
    return shown;
}

QString SpeechModelsSettings::sectionOf(const ModelRow *row)
{
    // Empty for a row never placed, as the property is set only in placeRows.
    return row->property(kSectionProperty).toString();
}
