/*
 * Builds the Dictation pane's three sections and keeps each in step with its sources. The shortcut
 * rows are redrawn as a whole by showShortcut whenever the stored shortcut, the shortcut's error
 * or the keyboard layout changes. A recorded or restored shortcut goes through UserShortcut rather
 * than straight into the settings. The microphone picker is rebuilt by showDevices from m_devices
 * once a background listing has answered, and from the file-wide g_lastDevices before that.
 * refreshDevices starts a listing through m_listing; its finished handler stores the result in
 * both lists, rebuilds the picker and emits devicesShown.
 */
#include "DictationSettings.h"

#include "MicrophoneChoices.h"
#include "SettingsForm.h"
#include "SettingsIcons.h"
#include "ShortcutRecorder.h"
#include "dictation/DictationCoordinator.h"
#include "shortcuts/HotkeyService.h"
#include "shortcuts/UserShortcut.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SettingsForm;

namespace {
// The list of the last visit, shown while this visit's list is on its way.
std::vector<InputDevice> g_lastDevices;
} // namespace

QString DictationSettings::helpText()
{
    return QStringLiteral("Press a key combination, or tap a single modifier key such as Right Super or Fn. "
                          "A single key needs permission to read the keyboard.");
}

QString DictationSettings::recordingModeDescription(RecordingMode mode)
{
    // Any mode other than pushToTalk gets the toggle description.
    return mode == RecordingMode::pushToTalk ? QStringLiteral("Hold the shortcut while you speak, release to transcribe.")
                                             : QStringLiteral("Press the shortcut to start, press it again to stop.");
}

QString DictationSettings::inProgressNote()
{
    return QStringLiteral("A session is in progress — changes apply to the next dictation.");
}

DictationSettings::DictationSettings(AppSettings &settings, UserShortcut &userShortcut, KeyEventMonitoring &keys,
                                     HotkeyService &hotkey, DictationCoordinator &dictation, InputDevices &devices,
                                     QWidget *parent)
    : QWidget(parent), m_settings(settings), m_shortcut(userShortcut), m_inputDevices(devices)
{
    QVBoxLayout *column = paneColumn(this);

    // Keyboard Shortcut
    QFormLayout *shortcut = addSection(column, QStringLiteral("Keyboard Shortcut"), this);
    // The recorder gets the key events and the hotkey service so it can capture a combination or a
    // single modifier while it records.
    m_recorder = new ShortcutRecorder(keys, &hotkey, this);
    // The recorder asks UserShortcut for a shortcut's name, so the name follows the current
    // keyboard layout whenever showShortcut hands the shortcut over again.
    m_recorder->setShortcutText([this](const KeyShortcut &s) { return m_shortcut.text(s); });
    // The recorded shortcut goes to UserShortcut::apply; this pane redraws only through the
    // shortcutChanged and errorChanged connections below.
    connect(m_recorder, &ShortcutRecorder::shortcutRecorded, this, [this](const KeyShortcut &s) { m_shortcut.apply(s); });
    auto *recorderRow = new QHBoxLayout;
    recorderRow->addWidget(m_recorder);
    recorderRow->addStretch();
    shortcut->addRow(labelBeside(QStringLiteral("Shortcut"), m_recorder, this), recorderRow);
    // Starts empty; showShortcut fills it in and shows it only while UserShortcut reports an
    // error.
    m_shortcutError = new IconLine(Symbol::exclamationTriangle, Tone::warning, {}, this);
    m_shortcutError->setObjectName(QStringLiteral("shortcutError"));
    shortcut->addRow(m_shortcutError);
    shortcut->addRow(caption(helpText(), this));
    m_deliveryWarning = new IconLine(Symbol::exclamationTriangle, Tone::warning, {}, this);
    m_deliveryWarning->setObjectName(QStringLiteral("shortcutDeliveryWarning"));
    shortcut->addRow(m_deliveryWarning);
    // The delivery text is read once here; none of the connections below updates it.
    QLabel *delivery = caption(m_shortcut.deliveryText(), this);
    delivery->setObjectName(QStringLiteral("shortcutDelivery"));
    shortcut->addRow(delivery);
    m_restoreDefault = new QPushButton(this);
    m_restoreDefault->setObjectName(QStringLiteral("restoreDefaultShortcut"));
    // Restoring goes through UserShortcut as well, so it gets the same handling as a recorded
    // shortcut.
    connect(m_restoreDefault, &QPushButton::clicked, this, [this] { m_shortcut.restoreDefault(); });
    auto *restoreRow = new QHBoxLayout;
    restoreRow->addWidget(m_restoreDefault);
    restoreRow->addStretch();
    shortcut->addRow(restoreRow);
    // Called once before the connections so the pane opens with the current state; after that
    // every change to the shortcut, its error or the layout redraws all the shortcut rows.
    showShortcut();
    connect(&settings, &AppSettings::shortcutChanged, this, &DictationSettings::showShortcut);
    connect(&m_shortcut, &UserShortcut::errorChanged, this, &DictationSettings::showShortcut);
    connect(&m_shortcut, &UserShortcut::keyboardLayoutChanged, this, &DictationSettings::showShortcut);

    // Recording Mode
    QFormLayout *mode = addSection(column, QStringLiteral("Recording Mode"), this);
    const Choices<RecordingMode> modes{{QStringLiteral("Push-to-talk"), RecordingMode::pushToTalk},
                                       {QStringLiteral("Toggle"), RecordingMode::toggle}};
    // The segments read, write and follow AppSettings::recordingMode through its getter, setter
    // and change signal.
    QWidget *segments = bindSegments(modes, &settings, &AppSettings::recordingMode, &AppSettings::setRecordingMode,
                                     &AppSettings::recordingModeChanged, this);
    segments->setObjectName(QStringLiteral("recordingMode"));
    segments->setAccessibleName(QStringLiteral("Mode"));
    mode->addRow(QStringLiteral("Mode"), segments);
    QLabel *description = caption(recordingModeDescription(settings.recordingMode()), this);
    description->setObjectName(QStringLiteral("recordingModeDescription"));
    // With the label as context object, the connection ends when the label is destroyed.
    connect(&settings, &AppSettings::recordingModeChanged, description,
            [description](RecordingMode m) { description->setText(recordingModeDescription(m)); });
    mode->addRow(description);
    QLabel *inProgress = tonedLabel(inProgressNote(), Tone::warning, this, -1);
    inProgress->setObjectName(QStringLiteral("sessionInProgress"));
    // The same lambda sets the note for the state at construction and then for every state change,
    // so the note shows only while a session is active.
    const auto showState = [inProgress](const DictationState &state) { inProgress->setVisible(state.isActive()); };
    showState(dictation.state());
    connect(&dictation, &DictationCoordinator::stateChanged, inProgress, showState);
    mode->addRow(inProgress);

    // Input Device
    QFormLayout *input = addSection(column, QStringLiteral("Input Device"), this);
    m_microphone = new QComboBox(this);
    m_microphone->setObjectName(QStringLiteral("microphone"));
    m_microphone->setAccessibleName(QStringLiteral("Microphone"));
    // The box widens to the longest device title in the list.
    m_microphone->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only for a user's choice, not for the rebuild in showDevices. An entry with
    // null item data stores "no device" (nullopt); any other entry stores its UID string.
    connect(m_microphone, &QComboBox::activated, this, [this](int index) {
        const QVariant uid = m_microphone->itemData(index);
        m_settings.setInputDeviceUID(uid.isNull() ? std::nullopt : std::optional<QString>(uid.toString()));
    });
    input->addRow(QStringLiteral("Microphone"), m_microphone);
    // The warning's text is fixed; showDevices decides whether it shows.
    m_microphoneWarning = new IconLine(Symbol::exclamationTriangle, Tone::warning, MicrophoneChoices::disconnectedWarning(), this);
    m_microphoneWarning->setObjectName(QStringLiteral("microphoneWarning"));
    input->addRow(m_microphoneWarning);
    auto *refresh = new QPushButton(SettingsIcons::icon(Symbol::arrowClockwise), QStringLiteral("Refresh Devices"), this);
    refresh->setObjectName(QStringLiteral("refreshDevices"));
    connect(refresh, &QPushButton::clicked, this, &DictationSettings::refreshDevices);
    auto *refreshRow = new QHBoxLayout;
    refreshRow->addWidget(refresh);
    refreshRow->addStretch();
    input->addRow(refreshRow);
    // A new stored UID rebuilds the picker so the current entry follows the setting.
    connect(&settings, &AppSettings::inputDeviceUIDChanged, this, &DictationSettings::showDevices);
    connect(&m_listing, &QFutureWatcherBase::finished, this, [this] {
        // A listing that ends without a result leaves m_devices, g_lastDevices and the picker as
        // they were, and emits nothing.
        if (m_listing.future().resultCount() == 0)
            return;
        m_devices = m_listing.result();
        // Kept so the next pane built in this process shows this list until its own listing
        // answers.
        g_lastDevices = *m_devices;
        showDevices();
        Q_EMIT devicesShown();
    });
    // m_devices is still empty here, so this shows the last process-wide list (an empty list for
    // the first pane) with no missing-device warning.
    showDevices();
    refreshDevices();

    alignFormFields(this);
    column->addStretch();
}

DictationSettings::~DictationSettings() = default;

void DictationSettings::refreshDevices()
{
    // Setting a new future makes the watcher stop following the previous one, so only the latest
    // listing's finished signal reaches the handler.
    m_listing.setFuture(m_inputDevices.listInBackground());
}

void DictationSettings::showShortcut()
{
    const KeyShortcut current = m_settings.shortcut();
    m_recorder->setShortcut(current); // named anew, also when only the layout changed
    // The default shortcut is named in the current layout too, inside the button's text.
    m_restoreDefault->setText(
        QStringLiteral("Restore Default (%1)").arg(m_shortcut.text(KeyShortcut::defaultShortcut())));
    const auto &error = m_shortcut.error();
    // Each message line gets an empty text and is hidden when there is no message.
    m_shortcutError->setText(error.value_or(QString()));
    m_shortcutError->setVisible(error.has_value());
    const auto warning = m_shortcut.deliveryWarning();
    m_deliveryWarning->setText(warning.value_or(QString()));
    m_deliveryWarning->setVisible(warning.has_value());
    // Only operator== is used, so the button is enabled exactly when the current shortcut differs
    // from the default.
    m_restoreDefault->setEnabled(!(current == KeyShortcut::defaultShortcut()));
}

void DictationSettings::showDevices()
{
    // Before this pane's first listing arrives, the list from an earlier pane is shown.
    const std::vector<InputDevice> &devices = m_devices ? *m_devices : g_lastDevices;
    const auto stored = m_settings.inputDeviceUID();
    // Keeps clear, addItem and setCurrentIndex from emitting the box's signals during the rebuild.
    const QSignalBlocker blocker(m_microphone);
    m_microphone->clear();
    // The entry whose UID equals the stored one becomes current; two nullopt values compare equal,
    // so a "no device" entry is picked when nothing is stored. If several entries match, the last
    // one wins.
    for (const MicrophoneChoice &choice : MicrophoneChoices::entries(devices, stored)) {
        m_microphone->addItem(choice.title, choice.uid ? QVariant(*choice.uid) : QVariant());
        if (choice.uid == stored)
            m_microphone->setCurrentIndex(m_microphone->count() - 1);
    }
    // Until the server answered, a stored device is not called missing.
    m_microphoneWarning->setVisible(m_devices && MicrophoneChoices::storedDeviceMissing(devices, stored));
}
