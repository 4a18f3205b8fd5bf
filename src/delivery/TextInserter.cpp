#include "TextInserter.h"

#include "ClipboardGuard.h"
#include "DeliveryMessages.h"
#include "core/Futures.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPromise>
#include <QTimer>

#include <memory>
#include <vector>

// The route each delivery takes, never its text: QT_LOGGING_RULES="parlo.delivery.info=true".
Q_LOGGING_CATEGORY(lcDelivery, "parlo.delivery", QtWarningMsg)

namespace {

constexpr std::chrono::milliseconds kModifierPoll{10};
// The platform bounds its own clipboard reads; this only keeps a delivery from hanging.
constexpr std::chrono::milliseconds kSnapshotBound{4000};
// A look at the focus younger than this needs no second one before the keystroke.
constexpr std::chrono::milliseconds kFreshLook{100};

bool isTextRole(FocusedElement::Role role)
{
    return role == FocusedElement::Role::textField || role == FocusedElement::Role::textArea
        || role == FocusedElement::Role::comboBox;
}

// Text as it compares across toolkits and terminals: without white space, which wrapping
// and line ends change.
QString squeezed(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out;
}

} // namespace

// One delivery from the first look at the focus to the outcome. Lives as a child of the
// inserter and deletes itself when done.
class DeliveryRun : public QObject
{
public:
    DeliveryRun(TextInserter &inserter, const QString &text, const std::optional<InsertionTarget> &target,
                bool clipboardFallback)
        : QObject(&inserter), m_in(inserter), m_text(text), m_target(target), m_fallback(clipboardFallback)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_onTimer(); });
        m_watcher.setFuture(m_promise.future());
        // A delivery cancelled before its keystroke ends at once, having sent nothing.
        connect(&m_watcher, &QFutureWatcherBase::canceled, this, [this] {
            if (!m_keystrokeSent)
                finishCancelled();
        });
    }

    ~DeliveryRun() override
    {
        // Torn down between keystroke and restore (Parlo quitting): the target has had
        // its moment, the user's clipboard comes back.
        if (m_keystrokeSent && !m_done)
            for (ClipboardGuard &guard : m_guards)
                guard.restore();
    }

    QFuture<DeliveryOutcome> start()
    {
        m_promise.start();
        inspect([this] { firstDecision(); });
        return m_promise.future();
    }

private:
    // Finds the focused element of the application in front (when trusted), then continues.
    void inspect(std::function<void()> then)
    {
        m_element.reset();
        m_lastLook.start();
        const auto front = m_in.m_frontmost.frontmostProcessID();
        if (!front || !m_in.m_trust.isTrusted()) {
            m_lastLook.start();
            then();
            return;
        }
        Futures::within(m_in.m_elements.focusedElement(*front), TextInserter::kAnswerBound,
               std::shared_ptr<FocusedElement>(), this)
            .then(this, [this, then](std::shared_ptr<FocusedElement> element) {
                if (!element)
                    qCInfo(lcDelivery, "no focused element known after %lld ms", qint64(m_lastLook.elapsed()));
                m_element = std::move(element);
                m_lastLook.start();
                if (!cancelledEarly())
                    then();
            });
    }

    // The refusal the checks give now, or an empty string.
    QString refusal()
    {
        // Trust and the application in front are read again: the focus inspection takes time.
        if (!m_in.m_trust.isTrusted())
            return DeliveryMessages::notTrusted();
        const auto front = m_in.m_frontmost.frontmostProcessID();
        if (!m_target || !front || *front != m_target->pid)
            return DeliveryMessages::appChanged();
        if (m_element && m_element->isSecure())
            return DeliveryMessages::secureField();
        return {};
    }

    void firstDecision()
    {
        if (!m_target && m_in.m_trust.isTrusted() && !m_in.m_frontmost.seesEveryApplication()
            && !m_in.m_frontmost.frontmostProcessID()) {
            qCInfo(lcDelivery, "no application seen in front; the text stays on the clipboard");
            leaveOnClipboard(DeliveryMessages::unseenApp());
            return;
        }
        if (const QString reason = refusal(); !reason.isEmpty()) {
            refuse(reason);
            return;
        }
        if (m_element && isTextRole(m_element->role()) && m_element->isSelectedTextSettable()) {
            // An answer that does not come in time leaves it open whether the text arrived:
            // then it goes onto the clipboard rather than being pasted a second time.
            qCInfo(lcDelivery, "inserting directly into the focused field");
            QFuture<std::optional<bool>> answer =
                m_element->setSelectedText(m_text).then([](bool done) { return std::optional<bool>(done); });
            Futures::within(answer, TextInserter::kAnswerBound, std::optional<bool>(), this)
                .then(this, [this](std::optional<bool> done) {
                    if (cancelledEarly())
                        return;
                    if (done)
                        qCInfo(lcDelivery, "direct insertion answered: %s", *done ? "done" : "refused");
                    else
                        qCInfo(lcDelivery, "direct insertion unanswered; the text goes onto the clipboard");
                    if (!done)
                        copy();
                    else if (*done)
                        finish(DeliveryOutcome::inserted());
                    else
                        paste();
                });
            return;
        }
        paste();
    }

    void refuse(const QString &reason)
    {
        qCInfo(lcDelivery, "refused: %s", qPrintable(reason));
        // The user expected the text in the field: the reason goes with the copy, to be said.
        if (m_fallback)
            leaveOnClipboard(reason);
        else
            finish(DeliveryOutcome::notDelivered(reason));
    }

    // For the user to paste, with the sentence saying so.
    void leaveOnClipboard(const QString &reason)
    {
        m_in.m_board.setString(m_text);
        finish(DeliveryOutcome::copiedToClipboard(reason));
    }

    void copy()
    {
        m_in.m_board.setString(m_text);
        finish(DeliveryOutcome::copiedToClipboard());
    }

    // Waits while the user holds modifier keys; then looks again, reads what the clipboard
    // holds and posts the keystroke.
    void paste()
    {
        if (!m_in.m_keyboard.canPostPaste()) {
            qCInfo(lcDelivery, "no paste keystroke on this desktop; the text stays on the clipboard");
            leaveOnClipboard(DeliveryMessages::cannotType());
            return;
        }
        qCInfo(lcDelivery, "pasting through the clipboard");
        m_waited.start();
        waitForKeys();
    }

    void waitForKeys()
    {
        if (cancelledEarly())
            return;
        if (m_in.m_keyboard.modifiersHeld()) {
            m_keysWereHeld = true;
            if (m_waited.elapsed() >= TextInserter::kModifierWait.count()) {
                qCInfo(lcDelivery, "modifier keys still held; the text stays on the clipboard");
                // The user is still holding keys: the dictation is kept on the clipboard.
                copy();
                return;
            }
            after(kModifierPoll, [this] { waitForKeys(); });
            return;
        }
        takeSnapshot();
    }

    void takeSnapshot()
    {
        m_guards.clear();
        m_guards.emplace_back(m_in.m_board, Pasteboarding::Selection::clipboard);
        if (m_in.m_keyboard.pasteSource() == SyntheticKeyboard::PasteSource::primarySelection)
            m_guards.emplace_back(m_in.m_board, Pasteboarding::Selection::primary);
        m_previous.assign(m_guards.size(), PasteboardContents{});
        m_pendingReads = int(m_guards.size());
        for (size_t i = 0; i < m_guards.size(); ++i) {
            Futures::within(m_in.m_board.snapshot(m_guards[i].selection()), kSnapshotBound, PasteboardContents{{}, false}, this)
                .then(this, [this, i](PasteboardContents contents) {
                m_previous[i] = std::move(contents);
                if (--m_pendingReads == 0)
                    recheck();
            });
        }
    }

    // Time has passed since the first look (the key wait, the snapshot): the focus may have
    // moved, even into another application's password field. Look again.
    void recheck()
    {
        if (cancelledEarly())
            return;
        if (!m_keysWereHeld && m_lastLook.elapsed() < kFreshLook.count()) {
            readTextBefore();
            return;
        }
        inspect([this] {
            if (const QString reason = refusal(); !reason.isEmpty()) {
                refuse(reason);
                return;
            }
            readTextBefore();
        });
    }

    // What the field held before the paste, to see afterwards whether the text arrived.
    void readTextBefore()
    {
        m_textBefore.reset();
        if (!m_element || m_element->isSecure()) {
            keystroke();
            return;
        }
        Futures::within(m_element->text(), TextInserter::kAnswerBound, std::optional<QString>(), this)
            .then(this, [this](std::optional<QString> before) {
                m_textBefore = std::move(before);
                if (!cancelledEarly())
                    keystroke();
            });
    }

    void keystroke()
    {
        // Keys pressed again meanwhile: wait for them, and look again afterwards.
        if (m_in.m_keyboard.modifiersHeld()) {
            m_keysWereHeld = true;
            waitForKeys();
            return;
        }
        const auto front = m_in.m_frontmost.frontmostProcessID();
        if (!m_target || !front || *front != m_target->pid) {
            refuse(DeliveryMessages::appChanged());
            return;
        }
        m_requestsBefore.clear();
        for (size_t i = 0; i < m_guards.size(); ++i) {
            m_guards[i].put(m_text, m_previous[i]);
            m_requestsBefore.push_back(m_in.m_board.requestsServed(m_guards[i].selection()));
        }
        m_in.m_keyboard.postPaste();
        m_keystrokeSent = true;
        after(TextInserter::kRestoreDelay, [this] { confirm(); });
    }

    // Reads the field back where it can be read: a paste the target ignored leaves the
    // transcript on the clipboard instead of giving the old content back over it.
    void confirm()
    {
        if (!m_element || !m_textBefore) {
            // Nobody asked for what the keystroke was to paste: the window in front ignored
            // it, or read it as something else (an xterm takes Control+Shift+V as ^V).
            if (neverAskedFor()) {
                qCInfo(lcDelivery, "nothing asked for the pasted text; it stays on the clipboard");
                keepOnClipboard(DeliveryMessages::pasteNotTaken());
                return;
            }
            restore();
            return;
        }
        Futures::within(m_element->text(), TextInserter::kAnswerBound, std::optional<QString>(), this)
            .then(this, [this](std::optional<QString> after) {
                const QString wanted = squeezed(m_text);
                if (wanted.isEmpty()
                    || (after && squeezed(*after).count(wanted) > squeezed(*m_textBefore).count(wanted))) {
                    restore();
                    return;
                }
                // A field that answered before the paste and not after may or may not hold the
                // text: the transcript stays where the user can still paste it.
                qCInfo(lcDelivery, after ? "the pasted text is not in the field; it stays on the clipboard"
                                         : "the field did not answer after the paste; the text stays on the clipboard");
                keepOnClipboard(DeliveryMessages::pasteNotTaken());
            });
    }

    // Whether every selection the paste borrowed can tell its readers, and none was read
    // since the keystroke.
    bool neverAskedFor() const
    {
        for (size_t i = 0; i < m_guards.size(); ++i) {
            const auto now = m_in.m_board.requestsServed(m_guards[i].selection());
            if (!now || !m_requestsBefore[i] || *now != *m_requestsBefore[i] || !m_guards[i].stillOurs())
                return false;
        }
        return !m_guards.empty();
    }

    void restore()
    {
        for (ClipboardGuard &guard : m_guards)
            guard.restore();
        // What could not be read is gone with the paste: the user hears of it.
        bool whole = true;
        for (const PasteboardContents &previous : m_previous)
            whole = whole && previous.whole;
        finish(DeliveryOutcome::inserted(whole ? QString() : DeliveryMessages::clipboardNotRestored()));
    }

    void keepOnClipboard(const QString &reason)
    {
        // A newer copy of the user's took the clipboard meanwhile: the dictation goes back on.
        if (!m_guards.front().stillOurs())
            m_in.m_board.setString(m_text);
        finish(DeliveryOutcome::copiedToClipboard(reason));
    }

    void after(std::chrono::milliseconds delay, std::function<void()> step)
    {
        m_onTimer = std::move(step);
        m_timer.start(delay);
    }

    bool cancelledEarly()
    {
        if (m_done)
            return true;
        if (!m_keystrokeSent && m_promise.isCanceled()) {
            finishCancelled();
            return true;
        }
        return false;
    }

    void finishCancelled()
    {
        if (m_done)
            return;
        m_timer.stop();
        m_done = true;
        m_promise.finish();
        deleteLater();
    }

    void finish(const DeliveryOutcome &outcome)
    {
        if (m_done)
            return;
        m_timer.stop();
        m_done = true;
        m_promise.addResult(outcome);
        m_promise.finish();
        deleteLater();
    }

    TextInserter &m_in;
    const QString m_text;
    const std::optional<InsertionTarget> m_target;
    const bool m_fallback;

    QPromise<DeliveryOutcome> m_promise;
    QFutureWatcher<DeliveryOutcome> m_watcher;
    QTimer m_timer;
    std::function<void()> m_onTimer;
    QElapsedTimer m_waited;
    QElapsedTimer m_lastLook;

    std::shared_ptr<FocusedElement> m_element;
    std::optional<QString> m_textBefore;
    std::vector<ClipboardGuard> m_guards;
    std::vector<PasteboardContents> m_previous;
    std::vector<std::optional<qint64>> m_requestsBefore;
    int m_pendingReads = 0;
    bool m_keysWereHeld = false;
    bool m_keystrokeSent = false;
    bool m_done = false;
};

TextInserter::TextInserter(FrontmostApplication &frontmost, AccessibilityTrust &trust, FocusedElementSource &elements,
                           SyntheticKeyboard &keyboard, Pasteboarding &board, QObject *parent)
    : QObject(parent), m_frontmost(frontmost), m_trust(trust), m_elements(elements), m_keyboard(keyboard),
      m_board(board)
{
}

QFuture<DeliveryOutcome> TextInserter::deliver(const QString &text, const std::optional<InsertionTarget> &target,
                                               InsertionMode mode, bool clipboardFallback)
{
    if (mode == InsertionMode::clipboardOnly) {
        m_board.setString(text);
        return QtFuture::makeReadyFuture(DeliveryOutcome::copiedToClipboard());
    }
    return (new DeliveryRun(*this, text, target, clipboardFallback))->start();
}
