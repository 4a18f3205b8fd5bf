/*
 * Builds the first-run window: a header showing the dictation shortcut's keys, three cards
 * (microphone permission, text-insertion mode, the offered speech model), and a Done button that
 * records onboarding as completed and closes. Each card's right-hand action widget is chosen by
 * updateCards from the live permission, settings and model-store state, and is only swapped when
 * its state key changes. Service signals go through scheduleUpdate, which merges a burst into one
 * deferred update; orderTabs then re-chains keyboard focus. The permission monitor runs only while
 * the window is shown and is cancelled on hide and on destruction.
 */
#include "OnboardingView.h"

#include "models/ExpectedWait.h"

#include "core/AppSettings.h"
#include "models/ActiveModelRules.h"
#include "models/ModelStore.h"
#include "shortcuts/UserShortcut.h"
#include "system/PermissionService.h"
#include "ui/WindowDirectory.h"
#include "ui/settings/SettingsForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace SettingsForm;

namespace {

// Every card's action area has this fixed width, so the text column keeps the same width whichever
// action is shown.
constexpr int kActionWidth = 190;

// Returns a copy with the alpha set as a fraction from 0 to 1; for example, 0.12 draws the colour
// at about 12% opacity.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Works on a copy of the base font and sets its size in pixels rather than points.
QFont pixelFont(const QFont &base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The green confirmation shown instead of an action.
QWidget *doneLabel(const QString &text, QWidget *parent)
{
    // The leading stretch pushes the icon and words to the right, lining them up with the
    // right-aligned buttons. A plain QWidget has no text, so the text is stored as the accessible
    // name and as a dynamic "text" property.
    auto *label = new QWidget(parent);
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch();
    const QColor green = color(Tone::confirmation, parent->palette());
    auto *icon = new QLabel(label);
    icon->setPixmap(SettingsIcons::drawn(Symbol::checkmarkCircle, green).pixmap(18, 18));
    auto *words = tonedLabel(text, Tone::confirmation, label);
    words->setWordWrap(false);
    QFont font = words->font();
    font.setWeight(QFont::Medium);
    words->setFont(font);
    row->addWidget(icon);
    row->addWidget(words);
    label->setAccessibleName(text);
    label->setProperty("text", text);
    return label;
}

// Only prominent buttons get makeProminent's emphasis; the others stay plain push buttons.
QPushButton *actionButton(const QString &text, bool prominent, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    if (prominent)
        makeProminent(button);
    return button;
}

// Right-aligns a single control in the action area.
QWidget *alignedRight(QWidget *control, QWidget *parent)
{
    // The control is reparented into the box. The box copies the control's accessible name once,
    // here, so renaming the control later does not carry over.
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    control->setParent(box);
    row->addWidget(control);
    box->setAccessibleName(control->accessibleName());
    return box;
}

} // namespace

// The medium weight and the 8-pixel side margins leave room inside the rounded background that
// paintEvent draws.
KeyCap::KeyCap(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    QFont font = this->font();
    font.setWeight(QFont::Medium);
    setFont(font);
    setContentsMargins(8, 2, 8, 2);
    setAlignment(Qt::AlignCenter);
    setAccessibleName(text);
}

void KeyCap::paintEvent(QPaintEvent *event)
{
    // Draws the rounded cap first, then lets QLabel draw the text on top. The half-pixel inset
    // keeps the 1-pixel stroke inside the widget's rectangle.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(ink, 0.12), 1));
    painter.setBrush(withAlpha(ink, 0.10));
    painter.drawRoundedRect(box, 6, 6);
    // This painter must end before QLabel::paintEvent opens its own painter on the same widget.
    painter.end();
    QLabel::paintEvent(event);
}

// Lays out the icon, the text column and the fixed-width action area in one row. The text column
// has stretch factor 1, so it alone absorbs spare width.
OnboardingCard::OnboardingCard(Symbol symbol, const QString &title, const QString &description, QWidget *parent)
    : QFrame(parent)
{
    setAccessibleName(title);
    setMinimumHeight(96);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(16);

    auto *icon = new QLabel(this);
    icon->setFixedWidth(40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(SettingsIcons::icon(symbol, color(Tone::secondary, palette())).pixmap(24, 24));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    m_text = new QVBoxLayout;
    m_text->setSpacing(6);
    auto *heading = new QLabel(title, this);
    QFont headline = heading->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(headline.pointSizeF() + 1);
    heading->setFont(headline);
    m_text->addWidget(heading);
    QLabel *words = tonedLabel(description, Tone::secondary, this);
    words->setObjectName(QStringLiteral("description"));
    m_text->addWidget(words);
    row->addLayout(m_text, 1);
    row->setAlignment(m_text, Qt::AlignVCenter);
    row->addSpacing(16);

    auto *area = new QWidget(this);
    area->setFixedWidth(kActionWidth);
    m_actionArea = new QVBoxLayout(area);
    m_actionArea->setContentsMargins(0, 0, 0, 0);
    m_actionArea->setSpacing(6);
    // The two stretches matter. setAction inserts at index 1, between them, which keeps the action
    // vertically centred. setFootnote inserts just before the last stretch, which puts the
    // footnote under the action.
    m_actionArea->addStretch();
    m_actionArea->addStretch();
    row->addWidget(area, 0, Qt::AlignVCenter);
}

bool OnboardingCard::setAction(const QString &key, const std::function<QWidget *()> &make, bool animated)
{
    // With the same key and a live action, nothing is rebuilt, so focus and hover survive repeated
    // updates. Returns false because nothing changed.
    if (m_action && key == m_actionKey)
        return false;
    QWidget *focus = QApplication::focusWidget();
    // Focus counts as inside the action when it is on the action itself or on any descendant, such
    // as the Cancel button inside the downloading box.
    const bool hadFocus = m_action && focus && (focus == m_action || m_action->isAncestorOf(focus));
    if (m_action) {
        // Hidden at once because deleteLater only removes the widget once control returns to the
        // event loop. Until then it would still take space beside the new action.
        m_action->hide();
        m_action->deleteLater(); // it may be the button whose click led here
    }
    m_actionKey = key;
    // make must return a non-null widget. It is inserted at index 1, between the area's two
    // stretches.
    m_action = make();
    m_action->setObjectName(key);
    m_actionArea->insertWidget(1, m_action);
    fadeIn(m_action, animated);
    if (hadFocus) {
        // The focus moves to the replacement (Cancel for Download and back), never on to
        // whatever the window holds next.
        m_action->show();
        // The new action was shown first, because a hidden widget cannot take focus. The first
        // enabled descendant that accepts Tab focus wins. If there is none, as with a confirmation
        // label, focus goes to the fallback. If no fallback is set or it was deleted, focus is
        // left where it is.
        QWidget *next = m_focusFallback;
        const QList<QWidget *> inside = m_action->findChildren<QWidget *>();
        for (QWidget *candidate : inside)
            if (candidate->focusPolicy() & Qt::TabFocus && candidate->isEnabled()) {
                next = candidate;
                break;
            }
        if (next)
            next->setFocus(Qt::OtherFocusReason);
    }
    // True whenever the action widget was replaced.
    return true;
}

void OnboardingCard::setFootnote(QWidget *footnote)
{
    // count() - 1 is the trailing stretch from the constructor. The footnote therefore lands after
    // the action and after any earlier footnote.
    m_actionArea->insertWidget(m_actionArea->count() - 1, footnote);
}

void OnboardingCard::paintEvent(QPaintEvent *)
{
    // Uses the same half-pixel inset as KeyCap. The window colour at 60% alpha makes the card
    // translucent over the background.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(palette().color(QPalette::WindowText), 0.08), 1));
    painter.setBrush(withAlpha(palette().color(QPalette::Window), 0.60));
    painter.drawRoundedRect(box, 14, 14);
}

// A function-local static, built once, so the returned reference stays valid for the program's
// whole run.
const QString &OnboardingView::offeredModelID()
{
    static const QString id = QStringLiteral("large-v3-turbo-q5_0");
    return id;
}

OnboardingView::OnboardingView(Services services, QWidget *parent)
    : MeshBackground(parent), m_services(std::move(services))
{
    setWindowTitle(QStringLiteral("Welcome to Parlo"));
    // Closing the window, including through Done, deletes it, which runs the destructor's monitor
    // cancel.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kSize);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 8, 32, 28);
    column->setSpacing(0);

    // Header: the welcome and the shortcut's keys.
    column->addSpacing(36);
    auto *welcome = new QWidget(this);
    welcome->setAccessibleName(QStringLiteral("Welcome to Parlo"));
    auto *welcomeRow = new QHBoxLayout(welcome);
    welcomeRow->setContentsMargins(0, 0, 0, 0);
    welcomeRow->setSpacing(10);
    auto *welcomeTo = new QLabel(QStringLiteral("Welcome to"), welcome);
    welcomeTo->setFont(pixelFont(font(), 32, QFont::Light));
    auto *parlo = new QLabel(QStringLiteral("Parlo"), welcome);
    parlo->setFont(pixelFont(font(), 32, QFont::Bold));
    welcomeRow->addStretch();
    welcomeRow->addWidget(welcomeTo);
    welcomeRow->addWidget(parlo);
    welcomeRow->addStretch();
    column->addWidget(welcome);
    column->addSpacing(12);
    // Kept as a member because showKeycaps empties and refills this row whenever the shortcut or
    // the keyboard layout changes.
    m_keycapRow = new QHBoxLayout;
    m_keycapRow->setSpacing(6);
    column->addLayout(m_keycapRow);
    showKeycaps();
    connect(&m_services.settings, &AppSettings::shortcutChanged, this, &OnboardingView::showKeycaps);
    connect(&m_services.shortcut, &UserShortcut::keyboardLayoutChanged, this, &OnboardingView::showKeycaps);

    // The three cards.
    column->addSpacing(28);
    m_microphone = new OnboardingCard(Symbol::microphone, QStringLiteral("Microphone"),
                                      QStringLiteral("Parlo listens only while you dictate. Audio is transcribed on "
                                                     "this computer and never saved or uploaded."),
                                      this);
    m_microphone->setObjectName(QStringLiteral("microphoneCard"));
    column->addWidget(m_microphone);
    column->addSpacing(12);

    m_insertion = new OnboardingCard(Symbol::textCursor, QStringLiteral("Text insertion"),
                                     QStringLiteral("Type into the app you're using (needs Accessibility), or just "
                                                    "copy the text to paste yourself."),
                                     this);
    m_insertion->setObjectName(QStringLiteral("insertionCard"));
    AppSettings &settings = m_services.settings;
    // Binds the two choices to the settings' insertion-mode getter, setter and change signal, so
    // the picker and the settings follow each other.
    QWidget *segments = bindSegments(
        Choices<InsertionMode>{{QStringLiteral("Insert automatically"), InsertionMode::automatic},
                               {QStringLiteral("Copy to clipboard only"), InsertionMode::clipboardOnly}},
        &settings, &AppSettings::insertionMode, &AppSettings::setInsertionMode, &AppSettings::insertionModeChanged,
        m_insertion);
    segments->setObjectName(QStringLiteral("insertionPicker"));
    segments->setAccessibleName(QStringLiteral("Text Insertion"));
    // Each segment button is renamed after its mode's raw value, matched by visible text. Any text
    // other than "Insert automatically" gets the clipboard-only name.
    const QList<QPushButton *> buttons = segments->findChildren<QPushButton *>();
    for (QPushButton *segment : buttons)
        segment->setObjectName(segment->text() == QLatin1String("Insert automatically") ? rawValue(InsertionMode::automatic)
                                                                                       : rawValue(InsertionMode::clipboardOnly));
    m_insertion->textColumn()->addWidget(segments);
    column->addWidget(m_insertion);
    column->addSpacing(12);

    m_model = new OnboardingCard(Symbol::arrowDownCircle, QStringLiteral("Speech model"),
                                 QStringLiteral("Speech is recognized by a model stored on this computer, about 100 "
                                                "languages. Download once; dictation then works offline."),
                                 this);
    m_model->setObjectName(QStringLiteral("modelCard"));
    m_modelProgress = new QProgressBar(m_model);
    m_modelProgress->setObjectName(QStringLiteral("modelProgress"));
    m_modelProgress->setAccessibleName(QStringLiteral("Download progress"));
    // A range of 0 to 1000 gives tenth-of-a-percent steps; updateCards scales the fraction by 1000
    // to match.
    m_modelProgress->setRange(0, 1000);
    m_modelProgress->setTextVisible(false);
    m_modelProgress->setMaximumHeight(8);
    m_model->textColumn()->addWidget(m_modelProgress);
    // Starts empty. updateCards fills in a failed download's message and shows or hides the label.
    m_modelFailure = tonedLabel(QString(), Tone::error, m_model, -1);
    m_modelFailure->setObjectName(QStringLiteral("modelFailure"));
    m_model->textColumn()->addWidget(m_modelFailure);
    // Empty when the catalogue lacks the offered id. The footnote is then blank, and updateCards
    // never gives the model card an action.
    const auto offered = m_services.models.model(offeredModelID());
    // With the wait this computer made users of the model wait, once it has been measured.
    const auto waits = m_services.settings.expectedWaits();
    // The wait is appended only when the offered model is installed and a measured wait exists for
    // it. Otherwise the footnote is just the name and size joined by the middle dot. It is
    // computed once here, so installs made while the window is open do not change it.
    const QString wait = offered && m_services.models.installed().contains(offered->id) && waits.contains(offered->id)
                             ? QStringLiteral(" · ") + ExpectedWait::caption(waits.value(offered->id))
                             : QString();
    QLabel *size = caption(offered ? offered->name + QStringLiteral(" · ") + fileSizeText(offered->approxBytes) + wait
                                   : QString(),
                           m_model);
    size->setObjectName(QStringLiteral("modelSize"));
    size->setAlignment(Qt::AlignRight);
    m_model->setFootnote(size);
    column->addWidget(m_model);

    // Footer.
    column->addStretch(1);
    column->addSpacing(20);
    auto *footer = new QHBoxLayout;
    QLabel *later = tonedLabel(QStringLiteral("You can change all of this later in Settings."), Tone::secondary, this);
    later->setWordWrap(false);
    footer->addWidget(later);
    footer->addStretch();
    // Done is the default button and also the focus fallback for all three cards.
    m_done = actionButton(QStringLiteral("Done"), true, this);
    m_done->setObjectName(QStringLiteral("done"));
    m_done->setDefault(true);
    m_done->setMinimumWidth(96);
    connect(m_done, &QPushButton::clicked, this, &OnboardingView::finish);
    for (OnboardingCard *card : {m_microphone, m_insertion, m_model})
        card->setFocusFallback(m_done);
    footer->addWidget(m_done);
    column->addLayout(footer);
    // Return anywhere in the window means Done, whichever control has the focus.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // One window-wide shortcut per key, because Return and keypad Enter are distinct keys.
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_done, &QPushButton::click);
    }

    // The first update is not animated, so the cards open already showing their current state.
    updateCards(false);
    PermissionService &permissions = m_services.permissions;
    // Both permission signals reduce to granted or not. Each one schedules an update, and a grant
    // also brings the window forward.
    connect(&permissions, &PermissionService::microphoneChanged, this, [this](PermissionState state) {
        permissionChanged(state == PermissionState::granted);
    });
    connect(&permissions, &PermissionService::accessibilityChanged, this, [this](PermissionState state) {
        permissionChanged(state == PermissionState::granted);
    });
    // These only schedule, so several changes in one event-loop pass lead to a single rebuild.
    connect(&settings, &AppSettings::insertionModeChanged, this, &OnboardingView::scheduleUpdate);
    connect(&m_services.models, &ModelStore::downloadsChanged, this, &OnboardingView::scheduleUpdate);
    // Installs go through installedChanged, which may pick an active model before scheduling.
    connect(&m_services.models, &ModelStore::installedChanged, this, &OnboardingView::installedChanged);
}

OnboardingView::~OnboardingView()
{
    // Stops the permission monitor so it does not outlive the window.
    m_monitor.cancel();
}

QStringList OnboardingView::keycaps() const
{
    // The texts of the current keycaps in row order, as last built by showKeycaps.
    QStringList labels;
    for (const KeyCap *cap : m_keycaps)
        labels << cap->text();
    return labels;
}

void OnboardingView::showKeycaps()
{
    // Deletes every layout item along with its widget; stretch items have no widget, and deleting
    // a null pointer does nothing. m_keycaps is cleared next because its pointers now dangle.
    while (QLayoutItem *item = m_keycapRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_keycaps.clear();
    const auto secondary = [this](const QString &text) {
        QLabel *label = tonedLabel(text, Tone::secondary, this);
        label->setWordWrap(false);
        return label;
    };
    m_keycapRow->addStretch();
    m_keycapRow->addWidget(secondary(QStringLiteral("Hold")));
    // One KeyCap per label the shortcut service gives for the saved shortcut. The row reads
    // "Hold", the caps, then the sentence, centred by the stretches at both ends.
    for (const QString &label : m_services.shortcut.keycaps(m_services.settings.shortcut())) {
        auto *cap = new KeyCap(label, this);
        m_keycaps << cap;
        m_keycapRow->addWidget(cap);
    }
    m_keycapRow->addWidget(secondary(QStringLiteral("in any app to dictate. Parlo lives in the system tray.")));
    m_keycapRow->addStretch();
}

QString OnboardingView::percentText(double fraction)
{
    // Clamps to the range 0 to 1, rounds down, then caps the result at 99. For example, 0.4567
    // gives 45.67, then 45, shown as "45%". A fraction of 1.0 gives 100, which is capped to "99%".
    const int percent = int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100));
    return QString::number(std::min(percent, 99)) + u'%';
}

void OnboardingView::scheduleUpdate()
{
    // Merges signals: however many arrive before the zero-delay timer fires, only one updateCards
    // runs. The timer's context is this window, so it does not fire after the window is destroyed.
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, [this] {
        m_updatePending = false;
        // Animates unless a reduceMotion function is set and returns true; an empty function means
        // animate.
        updateCards(!(m_services.reduceMotion && m_services.reduceMotion()));
    });
}

void OnboardingView::updateCards(bool animated)
{
    PermissionService &permissions = m_services.permissions;
    // Each state has its own stable key, so repeated updates in the same state keep the existing
    // widget. A state outside these three cases leaves the action as it was.
    switch (permissions.microphone()) {
    case PermissionState::granted:
        m_microphone->setAction(QStringLiteral("allowed"), [this] { return doneLabel(QStringLiteral("Allowed"), m_microphone); },
                                animated);
        break;
    case PermissionState::notDetermined:
        m_microphone->setAction(QStringLiteral("allowMicrophone"), [this] {
            QPushButton *ask = actionButton(QStringLiteral("Allow Microphone…"), true, m_microphone);
            connect(ask, &QPushButton::clicked, this, [this] { m_services.permissions.requestMicrophone(); });
            return alignedRight(ask, m_microphone);
        }, animated);
        break;
    case PermissionState::denied:
        m_microphone->setAction(QStringLiteral("openSystemSettings"), [this] {
            QPushButton *open = actionButton(QStringLiteral("Open System Settings"), false, m_microphone);
            connect(open, &QPushButton::clicked, this,
                    [this] { m_services.permissions.openPrivacyPane(QStringLiteral("Privacy_Microphone")); });
            return alignedRight(open, m_microphone);
        }, animated);
        break;
    }

    // Clipboard-only mode needs no Accessibility permission, so the mode is checked before the
    // permission.
    if (m_services.settings.insertionMode() == InsertionMode::clipboardOnly) {
        m_insertion->setAction(QStringLiteral("noPermissionNeeded"), [this] {
            QLabel *label = tonedLabel(QStringLiteral("No permission needed"), Tone::secondary, m_insertion);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return label;
        }, animated);
    } else if (permissions.accessibility() == PermissionState::granted) {
        m_insertion->setAction(QStringLiteral("allowed"), [this] { return doneLabel(QStringLiteral("Allowed"), m_insertion); },
                               animated);
    } else {
        m_insertion->setAction(QStringLiteral("allowAccessibility"), [this] {
            QPushButton *ask = actionButton(QStringLiteral("Allow Accessibility…"), true, m_insertion);
            connect(ask, &QPushButton::clicked, this, [this] { m_services.permissions.requestAccessibility(); });
            return alignedRight(ask, m_insertion);
        }, animated);
    }

    const ModelStore &store = m_services.models;
    const auto offered = store.model(offeredModelID());
    // Without the offered model, the progress bar, error and action are left untouched, but tabs
    // are still re-chained for the other cards.
    if (!offered) {
        orderTabs();
        return;
    }
    // No entry for the model means the state is empty, which hides both the bar and the error.
    const auto found = store.downloads().constFind(offered->id);
    const std::optional<DownloadState> state =
        found == store.downloads().constEnd() ? std::nullopt : std::optional<DownloadState>(*found);
    const bool downloading = state && state->isDownloading();
    // The value before the bar shows: a bar on screen repaints at once for a new value.
    if (downloading)
        m_modelProgress->setValue(int(std::lround(std::clamp(state->fraction(), 0.0, 1.0) * 1000)));
    m_modelProgress->setVisible(downloading);
    m_modelFailure->setVisible(state && state->isFailed());
    m_modelFailure->setText(state && state->isFailed() ? state->message() : QString());

    // Installed takes precedence over a running download and over other installed models.
    if (store.installed().contains(offered->id)) {
        m_model->setAction(QStringLiteral("ready"), [this] { return doneLabel(QStringLiteral("Ready"), m_model); },
                           animated);
    } else if (downloading) {
        // This lambda runs only when the key changes. m_percent is a QPointer set inside it, so it
        // becomes null once the box is deleted, and the text update below is then skipped.
        m_model->setAction(QStringLiteral("downloading"), [this, offered] {
            auto *box = new QWidget(m_model);
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            row->addStretch();
            m_percent = new QLabel(box);
            m_percent->setObjectName(QStringLiteral("percent"));
            // Room for "99%" kept steady, so the digits do not make the row jump.
            m_percent->setMinimumWidth(m_percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
            m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(m_percent);
            QPushButton *cancel = actionButton(QStringLiteral("Cancel"), false, box);
            cancel->setObjectName(QStringLiteral("cancel"));
            // Captures a copy of the model, so the click does not depend on the optional returned
            // by this update.
            connect(cancel, &QPushButton::clicked, this, [this, model = *offered] { m_services.models.cancelDownload(model); });
            row->addWidget(cancel);
            return box;
        }, animated);
        // Runs on every update, even when the box is kept, so the percentage follows each
        // downloadsChanged.
        if (m_percent)
            m_percent->setText(percentText(state->fraction()));
    } else if (!store.installed().isEmpty()) {
        m_model->setAction(QStringLiteral("anotherInstalled"),
                           [this] { return doneLabel(QStringLiteral("Another model is installed"), m_model); }, animated);
    } else {
        m_model->setAction(QStringLiteral("download"), [this, offered] {
            QPushButton *download = actionButton(QStringLiteral("Download"), true, m_model);
            connect(download, &QPushButton::clicked, this, [this, model = *offered] { m_services.models.download(model); });
            return alignedRight(download, m_model);
        }, animated);
    }
    orderTabs();
}

void OnboardingView::orderTabs()
{
    // As the window reads: each card's own controls before its action, the cards top to
    // bottom, Done last. Actions are made anew with each state, after everything else.
    QWidget *segments = m_insertion->findChild<QWidget *>(QStringLiteral("insertionPicker"));
    // Chains focus in reading order. It is called after every update because actions are rebuilt
    // and append to the end of the default tab order.
    chainTabs({m_microphone->action(), segments, m_insertion->action(), m_model->action(), m_done});
}

void OnboardingView::permissionChanged(bool granted)
{
    // The update is scheduled first. On a grant, the window is opened and raised by its directory
    // name, since the user may have granted it in the system's settings.
    scheduleUpdate();
    // Granted in the desktop's settings: bring the user back here.
    if (granted) {
        m_services.windows.open(QStringLiteral("onboarding"));
        m_services.windows.bringToFront(QStringLiteral("onboarding"));
    }
}

void OnboardingView::installedChanged()
{
    // The first model to arrive becomes the active one when none is set; a choice stays.
    if (!m_services.settings.activeModelID())
        m_services.settings.setActiveModelID(m_services.rules.firstInstalledModelID());
    scheduleUpdate();
}

void OnboardingView::finish()
{
    // Completion is saved before closing; closing then deletes the window.
    m_services.settings.setOnboardingCompleted(true);
    close();
}

void OnboardingView::showEvent(QShowEvent *event)
{
    MeshBackground::showEvent(event);
    // Permissions granted in the desktop's settings show up without the user doing anything.
    if (!m_monitor.isRunning())
        m_monitor = m_services.permissions.monitor();
}

void OnboardingView::hideEvent(QHideEvent *event)
{
    // Cancelled before the base hide handling, so no monitoring happens while the window is
    // hidden; isMonitoring reports this.
    m_monitor.cancel();
    MeshBackground::hideEvent(event);
}
