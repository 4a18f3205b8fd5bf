#include "ShortcutRecorder.h"

#include "shortcuts/HotkeyService.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>

ShortcutRecorder::ShortcutRecorder(KeyEventMonitoring &monitoring, HotkeyService *hotkey, QWidget *parent)
    : QPushButton(parent), m_catcher(monitoring), m_hotkey(hotkey)
{
    setObjectName(QStringLiteral("shortcutRecorder"));
    setAccessibleName(QStringLiteral("Keyboard shortcut"));
    setAccessibleDescription(accessibleHint());
    setMinimumWidth(120);
    setMinimumHeight(32);
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    setFont(font);
    connect(this, &QPushButton::clicked, this, [this] { setRecording(!m_recording); });
    updateText();
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Leaving the screen while waiting gives the keyboard and the shortcut back.
    if (m_recording) {
        m_recording = false;
        m_catcher.update(false, {});
        releaseKeyboard();
        qApp->removeEventFilter(this);
        if (m_hotkey)
            m_hotkey->setSuspended(false);
    }
}

QString ShortcutRecorder::accessibleHint()
{
    return QStringLiteral("Activate, then press a key combination, or tap a single modifier key such as Right Super");
}

void ShortcutRecorder::setShortcut(const KeyShortcut &shortcut)
{
    m_shortcut = shortcut;
    updateText();
}

void ShortcutRecorder::setShortcutText(std::function<QString(const KeyShortcut &)> text)
{
    m_text = std::move(text);
    updateText();
}

void ShortcutRecorder::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    if (m_hotkey)
        m_hotkey->setSuspended(recording);
    m_catcher.update(recording, [this](const std::optional<KeyShortcut> &shortcut) { caught(shortcut); });
    if (recording) {
        setFocus(Qt::OtherFocusReason);
        grabKeyboard();
        qApp->installEventFilter(this);
    } else {
        releaseKeyboard();
        qApp->removeEventFilter(this);
    }
    updateText();
    Q_EMIT recordingChanged(recording);
}

void ShortcutRecorder::caught(const std::optional<KeyShortcut> &shortcut)
{
    setRecording(false);
    if (shortcut)
        Q_EMIT shortcutRecorded(*shortcut);
}

void ShortcutRecorder::updateText()
{
    setText(m_recording ? recordingText() : (m_text ? m_text(m_shortcut) : m_shortcut.displayString()));
}

void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    QPushButton::focusOutEvent(event);
    // Another control took the focus; the window merely losing it to a grab does not count.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        setRecording(false);
}

bool ShortcutRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // A click anywhere else in Parlo ends the wait; the click itself goes on as usual.
    if (m_recording && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != this && !isAncestorOf(widget))
            setRecording(false);
    }
    return QPushButton::eventFilter(watched, event);
}
