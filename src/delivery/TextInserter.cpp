#include "TextInserter.h"

#include "ClipboardGuard.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>

namespace {

constexpr std::chrono::milliseconds kModifierPoll{10};

bool isTextRole(FocusedElement::Role role)
{
    return role == FocusedElement::Role::textField || role == FocusedElement::Role::textArea
        || role == FocusedElement::Role::comboBox;
}

QFuture<DeliveryOutcome> ready(const DeliveryOutcome &outcome)
{
    return QtFuture::makeReadyFuture(outcome);
}

// One paste, from the wait for the user's modifier keys to the clipboard given back. The
// event loop keeps running throughout: while Parlo owns the clipboard it has to answer the
// target's request for its content.
class PasteRun : public QObject
{
public:
    PasteRun(const QString &text, SyntheticKeyboard &keyboard, Pasteboarding &board, QObject *parent)
        : QObject(parent), m_text(text), m_keyboard(keyboard), m_guard(board)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_watcher.setFuture(m_promise.future());
        // A cancelled delivery cuts its waits short and carries on at once.
        connect(&m_watcher, &QFutureWatcherBase::canceled, this, [this] {
            if (m_timer.isActive()) {
                m_timer.stop();
                step();
            }
        });
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
    }

    QFuture<DeliveryOutcome> start()
    {
        m_promise.start();
        m_waited.start();
        step();
        return m_promise.future();
    }

private:
    enum class Phase { waitingForKeys, waitingToRestore, done };

    void step()
    {
        switch (m_phase) {
        case Phase::waitingForKeys:
            if (!m_promise.isCanceled() && m_waited.elapsed() < TextInserter::kModifierWait.count()
                && m_keyboard.modifiersHeld()) {
                m_timer.start(kModifierPoll);
                return;
            }
            m_guard.put(m_text);
            m_keyboard.postPaste();
            m_phase = Phase::waitingToRestore;
            if (!m_promise.isCanceled()) {
                m_timer.start(TextInserter::kRestoreDelay);
                return;
            }
            [[fallthrough]];
        case Phase::waitingToRestore:
            m_guard.restore();
            m_phase = Phase::done;
            m_promise.addResult(DeliveryOutcome::inserted());
            m_promise.finish();
            deleteLater();
            return;
        case Phase::done:
            return;
        }
    }

    QString m_text;
    SyntheticKeyboard &m_keyboard;
    ClipboardGuard m_guard;
    QPromise<DeliveryOutcome> m_promise;
    QFutureWatcher<DeliveryOutcome> m_watcher;
    QTimer m_timer;
    QElapsedTimer m_waited;
    Phase m_phase = Phase::waitingForKeys;
};

} // namespace

TextInserter::TextInserter(FrontmostApplication &frontmost, AccessibilityTrust &trust, FocusedElementSource &elements,
                           SyntheticKeyboard &keyboard, Pasteboarding &board, QObject *parent)
    : QObject(parent), m_frontmost(frontmost), m_trust(trust), m_elements(elements), m_keyboard(keyboard),
      m_board(board)
{
}

QFuture<DeliveryOutcome> TextInserter::deliver(const QString &text, const std::optional<InsertionTarget> &target,
                                               InsertionMode mode, bool clipboardFallback)
{
    if (mode == InsertionMode::clipboardOnly)
        return copy(text);

    std::unique_ptr<FocusedElement> element;
    if (const auto front = m_frontmost.frontmostProcessID(); front && m_trust.isTrusted())
        element = m_elements.focusedElement(*front);

    // Trust and the application in front are read again: the focus inspection takes time.
    const bool trusted = m_trust.isTrusted();
    const auto front = m_frontmost.frontmostProcessID();

    QString refusal;
    if (!trusted)
        refusal = notTrustedReason();
    else if (!target || !front || *front != target->pid)
        refusal = appChangedReason();
    else if (element && element->isSecure())
        refusal = secureFieldReason();
    if (!refusal.isEmpty())
        return clipboardFallback ? copy(text) : ready(DeliveryOutcome::notDelivered(refusal));

    if (element && isTextRole(element->role()) && element->isSelectedTextSettable() && element->setSelectedText(text))
        return ready(DeliveryOutcome::inserted());
    return paste(text);
}

QFuture<DeliveryOutcome> TextInserter::copy(const QString &text)
{
    m_board.setString(text);
    return ready(DeliveryOutcome::copiedToClipboard());
}

QFuture<DeliveryOutcome> TextInserter::paste(const QString &text)
{
    auto *run = new PasteRun(text, m_keyboard, m_board, this);
    return run->start();
}
