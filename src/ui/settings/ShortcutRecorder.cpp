#include "ShortcutRecorder.h"

#include "shortcuts/HotkeyService.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

// A screen reader hears the label "Keyboard shortcut" and, as the button's text, the shortcut
// it shows ("Ctrl+Alt+Space", or "Press shortcut…" while waiting): Qt's own button interface
// would give only the label.
class RecorderAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit RecorderAccessible(ShortcutRecorder *recorder) : QAccessibleWidget(recorder, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? shown() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = recorder()->isRecording();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this)
                                               : QAccessibleWidget::interface_cast(t);
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            recorder()->click();
        else
            QAccessibleWidget::doAction(action);
    }

    // Read-only text: the shortcut as shown, no caret, no selection.
    QString text(int start, int end) const override { return shown().mid(start, end < 0 ? -1 : end - start); }
    int characterCount() const override { return int(shown().size()); }
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    ShortcutRecorder *recorder() const { return static_cast<ShortcutRecorder *>(object()); }
    QString shown() const { return recorder()->text(); }
};

QAccessibleInterface *recorderAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("ShortcutRecorder") && object && object->isWidgetType())
        return new RecorderAccessible(static_cast<ShortcutRecorder *>(object));
    return nullptr;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(KeyEventMonitoring &monitoring, HotkeyService *hotkey, QWidget *parent)
    : QPushButton(parent), m_catcher(monitoring), m_hotkey(hotkey)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(recorderAccessible), true);
    Q_UNUSED(accessibleInstalled);
    setObjectName(QStringLiteral("shortcutRecorder"));
    setAccessibleName(QStringLiteral("Keyboard shortcut"));
    setAccessibleDescription(accessibleHint());
    setMinimumWidth(120);
    setMinimumHeight(32);
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() + 1);
    setFont(font);
    connect(this, &QPushButton::clicked, this, [this] { setRecording(!m_recording); });
    // The keyboard is held only for Parlo's own window: an application the user turns to gets
    // its keys. Focus moving to another of Parlo's windows (the tray icon, told so by an
    // XEmbed tray) leaves no window without focus and does not count.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (!focus)
            setRecording(false);
    });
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

QSize ShortcutRecorder::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int padding = metrics.height(); // on each side
    const QSize styled = QPushButton::sizeHint();
    return {std::max(styled.width(), metrics.horizontalAdvance(text()) + 2 * padding), styled.height()};
}

QSize ShortcutRecorder::minimumSizeHint() const
{
    return sizeHint();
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
    const QString before = text();
    setText(m_recording ? recordingText() : (m_text ? m_text(m_shortcut) : m_shortcut.displayString()));
    if (text() != before && QAccessible::isActive()) {
        QAccessibleTextUpdateEvent update(this, 0, before, text());
        QAccessible::updateAccessibility(&update);
    }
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
