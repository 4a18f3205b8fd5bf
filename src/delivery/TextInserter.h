#pragma once
// Puts a finished transcript into the focused field of the application that was in front
// when the dictation began, or onto the clipboard.
//
// The checks run in a fixed order: clipboard-only mode copies; then accessibility trust, the
// application in front and a secure field can each refuse (a refusal becomes a copy when the
// clipboard fallback is on). Otherwise the text goes straight into the focused field through
// the accessibility interface, and where that is not possible it is pasted: the clipboard is
// borrowed, the paste keystroke posted, and 350 ms later the clipboard is given back, unless
// nothing shows the paste was taken (the field reads back without the text, or, where the
// field cannot be read, no application asked for the clipboard): then the transcript stays
// there and the outcome says so. What could not be read of the clipboard before is said too. Where
// the desktop lets Parlo post no keystroke, the text is left on the clipboard for the user to
// paste, whatever the fallback setting: it reached no field, and is not to be lost. The same
// where the desktop shows Parlo only some applications and none of them was in front, from
// the start to the end: the keystroke could go anywhere.
//
// Nothing here waits on another application: the focus look-ups, the clipboard snapshot and
// the read-back are futures, each with a bound, and the event loop runs throughout.

#include "platform/Pasteboarding.h"
#include "dictation/TextDelivering.h"
#include "platform/AccessibilityTrust.h"
#include "platform/FocusedElement.h"
#include "platform/FrontmostApplication.h"
#include "platform/SyntheticKeyboard.h"

#include <QObject>

#include <chrono>

class TextInserter : public QObject, public TextDelivering
{
    Q_OBJECT

public:
    // The target reads the clipboard a few milliseconds after the keystroke; giving the
    // clipboard back any sooner would paste the old content.
    static constexpr std::chrono::milliseconds kRestoreDelay{350};
    // A paste posted while the user still holds a modifier would combine with it (Alt held
    // turns Control+V into Control+Alt+V) and paste nothing, so the paste waits for the
    // modifiers to come up. Past this the transcript is left on the clipboard instead.
    static constexpr std::chrono::milliseconds kModifierWait{8000};
    // The longest one question to the other application (its focused element, its text)
    // may take before it counts as unanswered.
    static constexpr std::chrono::milliseconds kAnswerBound{2000};

    // The collaborators must outlive the inserter.
    TextInserter(FrontmostApplication &frontmost, AccessibilityTrust &trust, FocusedElementSource &elements,
                 SyntheticKeyboard &keyboard, Pasteboarding &board, QObject *parent = nullptr);

    // Cancelling the returned future before the paste keystroke sends nothing and leaves
    // the clipboard alone; after it, the clipboard is still given back on time.
    QFuture<DeliveryOutcome> deliver(const QString &text, const std::optional<InsertionTarget> &target,
                                     InsertionMode mode, bool clipboardFallback) override;

private:
    friend class DeliveryRun;

    FrontmostApplication &m_frontmost;
    AccessibilityTrust &m_trust;
    FocusedElementSource &m_elements;
    SyntheticKeyboard &m_keyboard;
    Pasteboarding &m_board;
};
