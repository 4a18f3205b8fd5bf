#pragma once
// The button with which the user records the global shortcut. It shows the current shortcut;
// pressed, it reads "Press shortcut…" and waits for the next key combination or single
// modifier tap, then hands the result to its owner (shortcutRecorded) and shows the shortcut
// again. Escape, pressing the button again, clicking elsewhere or another application taking
// the keyboard focus ends the wait without a result.
//
// While it waits it holds the keyboard: every key comes to it and none reaches another
// control, a combination another program holds arrives too (so it can be refused with a
// reason), and the global shortcut starts no dictation.

#include "core/KeyShortcut.h"
#include "shortcuts/KeyCatcherCoordinator.h"

#include <QPushButton>

#include <functional>

class HotkeyService;
class KeyEventMonitoring;

class ShortcutRecorder : public QPushButton
{
    Q_OBJECT

public:
    // hotkey, when given, is suspended while recording. Both must outlive the recorder.
    ShortcutRecorder(KeyEventMonitoring &monitoring, HotkeyService *hotkey, QWidget *parent = nullptr);
    ~ShortcutRecorder() override;
    // Room around the shortcut's text: the style's own margin lets a long one touch the edges.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QString recordingText() { return QStringLiteral("Press shortcut…"); }
    static QString accessibleHint();

    KeyShortcut shortcut() const { return m_shortcut; }
    void setShortcut(const KeyShortcut &shortcut);
    // How a shortcut is written on the button; displayString unless set.
    void setShortcutText(std::function<QString(const KeyShortcut &)> text);

    bool isRecording() const { return m_recording; }
    void setRecording(bool recording);

Q_SIGNALS:
    // A newly recorded shortcut, not validated: the owner applies it.
    void shortcutRecorded(const KeyShortcut &shortcut);
    void recordingChanged(bool recording);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void caught(const std::optional<KeyShortcut> &shortcut);
    void updateText();

    KeyCatcherCoordinator m_catcher;
    HotkeyService *m_hotkey;
    KeyShortcut m_shortcut;
    std::function<QString(const KeyShortcut &)> m_text;
    bool m_recording = false;
};
