#include "SpeechModelsSettings.h"

#include "SettingsForm.h"
#include "SettingsIcons.h"
#include "app/AppModel.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SettingsForm;

namespace {

const char *const kSectionProperty = "modelSection";

// An icon and a text side by side, read as one label.
QWidget *symbolLabel(Symbol symbol, const QString &text, const QColor &ink, QFont font, QWidget *parent)
{
    auto *label = new QWidget(parent);
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *icon = new QLabel(label);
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
    label->setAccessibleName(text);
    return label;
}

bool isBusy(const DictationState &state)
{
    return state.is(DictationState::Kind::recording) || state.is(DictationState::Kind::transcribing)
        || state.is(DictationState::Kind::inserting);
}

} // namespace

ModelRow::ModelRow(AppModel &app, const SpeechModel &model, QWidget *parent)
    : QWidget(parent), m_app(app), m_model(model)
{
    setObjectName(QStringLiteral("modelRow-") + model.id);
    const bool isInstalled = app.models().installed().contains(model.id);
    const bool isActive = app.settings().activeModelID() == model.id;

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
    if (isActive) {
        QWidget *active = symbolLabel(Symbol::checkmarkCircle, QStringLiteral("Active"),
                                      color(Tone::confirmation, palette()), captionFont, this);
        active->setObjectName(QStringLiteral("active"));
        title->addWidget(active);
    }
    if (model.isRecommended() && !isInstalled) {
        auto *badge = new QLabel(model.multilingual ? QStringLiteral("Recommended")
                                                    : QStringLiteral("Recommended for English"),
                                 this);
        badge->setObjectName(QStringLiteral("badge"));
        badge->setFont(captionFont);
        QPalette palette = badge->palette();
        palette.setColor(QPalette::WindowText, accentColor(palette));
        badge->setPalette(palette);
        title->addWidget(badge);
    }
    title->addStretch();
    info->addLayout(title);
    QLabel *detailsLine = caption(details(model), this);
    detailsLine->setObjectName(QStringLiteral("details"));
    info->addWidget(detailsLine);
    m_failure = tonedLabel(QString(), Tone::error, this, -1);
    m_failure->setObjectName(QStringLiteral("failure"));
    info->addWidget(m_failure);
    row->addLayout(info, 1);

    m_controls = new QWidget(this);
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);
    ModelStore &store = app.models();
    const auto button = [this, controls](Symbol symbol, const QString &text, const char *objectName) {
        auto *b = new QPushButton(SettingsIcons::icon(symbol), text, m_controls);
        b->setObjectName(QLatin1String(objectName));
        controls->addWidget(b);
        return b;
    };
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
    connect(m_retry, &QPushButton::clicked, this, [this, &store] { store.download(m_model); });
    m_progress = new QProgressBar(m_controls);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setAccessibleName(QStringLiteral("Download progress"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(80, 8);
    controls->addWidget(m_progress);
    m_cancel = iconButton(Symbol::xmarkCircle, QStringLiteral("Cancel"), "cancel");
    m_cancel->setToolTip(QStringLiteral("Cancel"));
    connect(m_cancel, &QToolButton::clicked, this, [this, &store] { store.cancelDownload(m_model); });
    if (!isActive) {
        m_use = new QPushButton(QStringLiteral("Use"), m_controls);
        m_use->setObjectName(QStringLiteral("use"));
        controls->addWidget(m_use);
        connect(m_use, &QPushButton::clicked, this, [this] { m_app.modelRules().selectModel(m_model.id); });
    }
    m_delete = iconButton(Symbol::trash, QStringLiteral("Delete"), "delete");
    m_delete->setToolTip(QStringLiteral("Delete this model"));
    connect(m_delete, &QToolButton::clicked, this, &ModelRow::confirmDelete);
    m_download = button(Symbol::arrowDownCircle, QStringLiteral("Download"), "download");
    connect(m_download, &QPushButton::clicked, this, [this, &store] { store.download(m_model); });
    row->addWidget(m_controls, 0, Qt::AlignVCenter);

    showState(false);
    connect(&store, &ModelStore::downloadsChanged, this, [this] { showState(!m_app.reduceMotion()); });
}

QString ModelRow::details(const SpeechModel &model)
{
    return fileSizeText(model.approxBytes) + QStringLiteral(" · ")
        + (model.multilingual ? QStringLiteral("Multilingual") : QStringLiteral("English only"))
        + QStringLiteral(" · ") + model.note;
}

void ModelRow::showState(bool animated)
{
    const ModelStore &store = m_app.models();
    const auto found = store.downloads().constFind(m_model.id);
    const std::optional<DownloadState> state =
        found == store.downloads().constEnd() ? std::nullopt : std::optional<DownloadState>(*found);
    const bool installed = store.installed().contains(m_model.id);
    const bool failed = state && state->isFailed();
    const bool downloading = state && state->isDownloading();

    m_failure->setText(failed ? state->message() : QString());
    m_failure->setVisible(failed);
    m_retry->setVisible(failed);
    m_progress->setVisible(downloading);
    m_cancel->setVisible(downloading);
    if (downloading)
        m_progress->setValue(int(std::lround(std::clamp(state->fraction(), 0.0, 1.0) * 1000)));
    if (m_use)
        m_use->setVisible(!state && installed);
    m_delete->setVisible(!state && installed);
    m_download->setVisible(!state && !installed);

    const std::optional<int> kind = state ? std::optional<int>(int(state->kind())) : std::nullopt;
    if (kind != m_shownKind) {
        m_shownKind = kind;
        fadeIn(m_controls, animated);
        if (failed)
            fadeIn(m_failure, animated);
    }
}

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
    if (m_confirmation)
        return;
    const bool isActive = m_app.settings().activeModelID() == m_model.id;
    auto *box = new QMessageBox(QMessageBox::Warning, deleteTitle(m_model, isActive), deleteTitle(m_model, isActive),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setInformativeText(deleteMessage(isActive));
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Deleting may rebuild the pane and this row with it: the store is asked once the box is gone.
    connect(remove, &QPushButton::clicked, &m_app, [app = &m_app, model = m_model] {
        QTimer::singleShot(0, app, [app, model] { app->deleteModel(model); });
    });
    m_confirmation = box;
    box->open();
}

SpeechModelsSettings::SpeechModelsSettings(AppModel &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    m_column = paneColumn(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
    connect(&app.models(), &ModelStore::installedChanged, this, &SpeechModelsSettings::scheduleRebuild);
    connect(&app.settings(), &AppSettings::activeModelIDChanged, this, &SpeechModelsSettings::scheduleRebuild);
}

QString SpeechModelsSettings::inProgressText()
{
    return QStringLiteral("A session is in progress — the new model applies to the next dictation.");
}

void SpeechModelsSettings::scheduleRebuild()
{
    // Later, never inside a signal of a control that the rebuild replaces.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

void SpeechModelsSettings::rebuild()
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget(this);
    m_content = content;
    QVBoxLayout *column = paneColumn(content);
    m_column->addWidget(content);

    ModelStore &store = m_app.models();
    QList<SpeechModel> installed, recommended, more;
    for (const SpeechModel &model : store.catalog()) {
        if (store.installed().contains(model.id))
            installed << model;
        else if (model.isRecommended())
            recommended << model;
        else
            more << model;
    }

    QFormLayout *dictation = addSection(column, QStringLiteral("Dictation Model"), content);
    if (!installed.isEmpty()) {
        auto *picker = new QComboBox(content);
        picker->setObjectName(QStringLiteral("modelPicker"));
        picker->setAccessibleName(QStringLiteral("Speech model"));
        for (const SpeechModel &model : installed)
            picker->addItem(model.name, model.id);
        AppSettings &settings = m_app.settings();
        bindComboBox(
            picker, &settings, &AppSettings::activeModelIDChanged,
            [&settings] { return settings.activeModelID() ? QVariant(*settings.activeModelID()) : QVariant(); },
            [this](const QVariant &id) { m_app.modelRules().selectModel(id.toString()); });
        dictation->addRow(QStringLiteral("Speech model"), picker);

        QLabel *busy = tonedLabel(inProgressText(), Tone::warning, content, -1);
        busy->setObjectName(QStringLiteral("inProgress"));
        const auto showBusy = [busy](const DictationState &state) { busy->setVisible(isBusy(state)); };
        showBusy(m_app.coordinator().state());
        connect(&m_app.coordinator(), &DictationCoordinator::stateChanged, busy, showBusy);
        dictation->addRow(busy);
    } else {
        QFont strong = font();
        strong.setWeight(QFont::DemiBold);
        QWidget *empty = symbolLabel(Symbol::arrowDownCircle, QStringLiteral("No speech model installed"),
                                     palette().color(QPalette::WindowText), strong, content);
        empty->setObjectName(QStringLiteral("noModel"));
        dictation->addRow(empty);
        QLabel *advice = tonedLabel(
            QStringLiteral("Download a model to start dictating. For several languages, including Ukrainian, "
                           "choose the multilingual one; if you only dictate in English, the English-only model "
                           "is smaller and a little more accurate."),
            Tone::secondary, content);
        advice->setObjectName(QStringLiteral("noModelAdvice"));
        dictation->addRow(advice);
    }
    dictation->addRow(
        caption(QStringLiteral("Speech recognition runs entirely on this computer. Audio never leaves it."), content));

    const auto addRows = [this, column, content](const QString &title, const QList<SpeechModel> &models) {
        if (models.isEmpty())
            return static_cast<QFormLayout *>(nullptr);
        QFormLayout *section = addSection(column, title, content);
        section->parentWidget()->setObjectName(title);
        for (const SpeechModel &model : models) {
            auto *row = new ModelRow(m_app, model, content);
            row->setProperty(kSectionProperty, title);
            section->addRow(row);
        }
        return section;
    };
    if (QFormLayout *section = addRows(QStringLiteral("Installed"), installed)) {
        auto *disk = new QLabel(fileSizeText(store.totalModelBytes()), content);
        disk->setObjectName(QStringLiteral("diskUsed"));
        disk->setAccessibleName(QStringLiteral("Disk used"));
        section->addRow(QStringLiteral("Disk used"), disk);
    }
    addRows(QStringLiteral("Recommended"), recommended);
    addRows(QStringLiteral("More Models"), more);
    column->addStretch();
}

QList<ModelRow *> SpeechModelsSettings::rows() const
{
    return m_content ? m_content->findChildren<ModelRow *>() : QList<ModelRow *>();
}

QString SpeechModelsSettings::sectionOf(const ModelRow *row)
{
    return row->property(kSectionProperty).toString();
}
