#pragma once
// Puts a finished transcript into the focused field of the application that was in front
// when the dictation began, or onto the clipboard.
//
// The checks run in a fixed order: clipboard-only mode copies; then accessibility trust, the
// application in front and a secure field can each refuse (a refusal becomes a copy when the
// clipboard fallback is on). Otherwise the text goes straight into the focused field through
// the accessibility interface, and where that is not possible it is pasted: the clipboard is
// borrowed, the paste keystroke posted, and 350 ms later the clipboard is given back.

#include "Pasteboarding.h"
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
    // turns Control+V into Control+Alt+V), so the paste waits for the modifiers to come up,
    // but no longer than this.
    static constexpr std::chrono::milliseconds kModifierWait{2000};

    static QString notTrustedReason() { return QStringLiteral("Parlo needs Accessibility permission to insert text."); }
    static QString appChangedReason() { return QStringLiteral("The active app changed before the text was ready."); }
    static QString secureFieldReason() { return QStringLiteral("The focused field is a secure field."); }

    // The collaborators must outlive the inserter.
    TextInserter(FrontmostApplication &frontmost, AccessibilityTrust &trust, FocusedElementSource &elements,
                 SyntheticKeyboard &keyboard, Pasteboarding &board, QObject *parent = nullptr);

    QFuture<DeliveryOutcome> deliver(const QString &text, const std::optional<InsertionTarget> &target,
                                     InsertionMode mode, bool clipboardFallback) override;

private:
    QFuture<DeliveryOutcome> copy(const QString &text);
    QFuture<DeliveryOutcome> paste(const QString &text);

    FrontmostApplication &m_frontmost;
    AccessibilityTrust &m_trust;
    FocusedElementSource &m_elements;
    SyntheticKeyboard &m_keyboard;
    Pasteboarding &m_board;
};
