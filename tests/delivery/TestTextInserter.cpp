// The inserter's decisions and its paste, with fake platform services.
#include "FakeAccessibilityTrust.h"
#include "FakeFocusedElements.h"
#include "FakeFrontmostApplication.h"
#include "FakePasteboard.h"
#include "FakeSyntheticKeyboard.h"
#include "delivery/DeliveryMessages.h"
#include "delivery/TextInserter.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

using Role = FocusedElement::Role;
// Which visible effect a delivery had, as decides checks it: copy writes the text to the clipboard
// exactly once, direct hands it to the focused element, paste posts one paste keystroke, and
// nothing leaves both the keyboard and the clipboard untouched.
enum class Path { copy, direct, paste, nothing };

// Marks an absent pid or captured target in the data tables; decides and unseenApplication turn it
// into std::nullopt before it reaches the fakes or the inserter.
constexpr int kNone = -1;
// In an element column it means no focused element: the row sets no FakeElementSpec, so
// elements.element keeps the value init gave it.
constexpr int kElementNone = -1;

// Accented Latin, CJK and an emoji, so the transcript crosses the clipboard and the element with
// multi-byte UTF-8 and a character that takes a surrogate pair in UTF-16.
const QString kText = QStringLiteral("Grüße, 日本語 😀");

// A clipboard with several formats, standing for what the user had copied before; tests compare
// board.contents() with a fresh call to see that every format came back. Its "before" text is what
// unseenApplication and silentPartnersAreBounded expect when the clipboard was left alone or given
// back.
PasteboardContents richContents()
{
    return {{{QStringLiteral("text/plain"), "before"},
             {QStringLiteral("text/html"), "<b>before</b>"},
             {QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n-pixels-", 17)}}};
}

} // namespace

// Registers the types with Qt's meta-type system so QTest columns and QFETCH can carry them.
Q_DECLARE_METATYPE(Path)
Q_DECLARE_METATYPE(SyntheticKeyboard::PasteSource)

class TestTextInserter : public QObject
{
    Q_OBJECT

    FakeFrontmostApplication frontmost;
    FakeAccessibilityTrust trust;
    FakeFocusedElementSource elements;
    FakeSyntheticKeyboard keyboard;
    FakePasteboard board;
    // Built in init over references to the five fakes above, which therefore outlive it; each test
    // function and row gets a fresh one.
    std::unique_ptr<TextInserter> inserter;

    // Waits for the delivery's future while the event loop runs, so the inserter's timers and the
    // fakes' callbacks keep firing, then returns its result.
    DeliveryOutcome settle(QFuture<DeliveryOutcome> future)
    {
        // The QTRY macros return from the enclosing function on failure, which only compiles in a
        // void function; the lambda gives them one so settle can still return a value.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 5000); }();
        return future.result();
    }

private Q_SLOTS:
    // Runs before every test function and every data row: resets each fake to its defaults and
    // rebuilds the inserter, so counters such as writes, pastes and askedFor, held keys and a
    // leftover element never carry from one row to the next.
    void init()
    {
        frontmost = {};
        trust = {};
        elements = {};
        keyboard = {};
        board = {};
        inserter = std::make_unique<TextInserter>(frontmost, trust, elements, keyboard, board);
    }

    // One row per decision path: the mode, the trust, the pid in front at the first look and when
    // deciding, the captured target, the focused element, the fallback flag, and then the outcome
    // and the path it must take.
    void decides_data()
    {
        QTest::addColumn<bool>("clipboardOnly");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<int>("front");      // pid in front at the first look
        QTest::addColumn<int>("frontLater"); // pid in front when deciding
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("element");    // Role, or kElementNone
        QTest::addColumn<bool>("secure");
        QTest::addColumn<bool>("settable");
        QTest::addColumn<bool>("setSucceeds");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<DeliveryOutcome>("outcome");
        QTest::addColumn<Path>("path");

        // Roles are stored as int so kElementNone can sit in the same column; decides turns them
        // back with Role(element).
        const int field = int(Role::textField), area = int(Role::textArea), combo = int(Role::comboBox),
                  web = int(Role::webArea), other = int(Role::other);
        const auto inserted = DeliveryOutcome::inserted();
        const auto copied = DeliveryOutcome::copiedToClipboard();
        const auto notTrusted = DeliveryOutcome::notDelivered(DeliveryMessages::notTrusted());
        const auto changed = DeliveryOutcome::notDelivered(DeliveryMessages::appChanged());
        const auto secure = DeliveryOutcome::notDelivered(DeliveryMessages::secureField());

        // clipboardOnly copies whatever the rest says, and even with fallback off.
        QTest::newRow("clipboard only") << true << true << 7 << 7 << 7 << area << false << true << true << false << copied << Path::copy;
        // clipboardOnly overrides every refusal at once: untrusted, pid 8 in front against target
        // 7, and a secure field, yet a plain copy with no message.
        QTest::newRow("clipboard only, untrusted, other app") << true << false << 8 << 8 << 7 << area << true << true << true << false << copied << Path::copy;
        QTest::newRow("untrusted") << false << false << 7 << 7 << 7 << area << false << true << true << false << notTrusted << Path::nothing;
        // With the fallback on, a refusal becomes a copy that carries the refusal's own message
        // instead of the plain copiedToClipboard().
        QTest::newRow("untrusted, fallback") << false << false << 7 << 7 << 7 << area << false << true << true << true << DeliveryOutcome::copiedToClipboard(DeliveryMessages::notTrusted()) << Path::copy;
        QTest::newRow("other app in front") << false << true << 8 << 8 << 7 << area << false << true << true << false << changed << Path::nothing;
        QTest::newRow("other app in front, fallback") << false << true << 8 << 8 << 7 << area << false << true << true << true << DeliveryOutcome::copiedToClipboard(DeliveryMessages::appChanged()) << Path::copy;
        // Pid 7 in front at the first look but 8 when deciding: a switch during the look counts as
        // a change even though the first look matched the target.
        QTest::newRow("app switched during the look") << false << true << 7 << 8 << 7 << area << false << true << true << false << changed << Path::nothing;
        QTest::newRow("no target captured") << false << true << 7 << 7 << kNone << area << false << true << true << false << changed << Path::nothing;
        // No app in front at all is reported as a change; kElementNone here also keeps the element
        // unset, and with front kNone decides expects no look at an element.
        QTest::newRow("no app in front") << false << true << kNone << kNone << 7 << kElementNone << false << true << true << false << changed << Path::nothing;
        QTest::newRow("secure field") << false << true << 7 << 7 << 7 << field << true << true << true << false << secure << Path::nothing;
        QTest::newRow("secure field, fallback") << false << true << 7 << 7 << 7 << field << true << true << true << true << DeliveryOutcome::copiedToClipboard(DeliveryMessages::secureField()) << Path::copy;
        // The application check comes before the secure-field check: a secure field in pid 8 is
        // reported as a change, not as a secure field.
        QTest::newRow("secure field in another app") << false << true << 8 << 8 << 7 << field << true << true << true << false << changed << Path::nothing;
        QTest::newRow("text area") << false << true << 7 << 7 << 7 << area << false << true << true << false << inserted << Path::direct;
        // The fallback flag only matters for refusals; a settable field still takes the text
        // directly.
        QTest::newRow("text field") << false << true << 7 << 7 << 7 << field << false << true << true << true << inserted << Path::direct;
        QTest::newRow("combo box") << false << true << 7 << 7 << 7 << combo << false << true << true << false << inserted << Path::direct;
        // Each row from here on falls back to the paste keystroke: an element that cannot or will
        // not take the text, a role not set directly, or no element.
        QTest::newRow("not settable") << false << true << 7 << 7 << 7 << field << false << false << true << false << inserted << Path::paste;
        QTest::newRow("setting fails") << false << true << 7 << 7 << 7 << area << false << true << false << false << inserted << Path::paste;
        QTest::newRow("web area") << false << true << 7 << 7 << 7 << web << false << true << true << false << inserted << Path::paste;
        QTest::newRow("other role") << false << true << 7 << 7 << 7 << other << false << true << true << false << inserted << Path::paste;
        QTest::newRow("no focused element") << false << true << 7 << 7 << 7 << kElementNone << false << true << true << false << inserted << Path::paste;
    }

    void decides()
    {
        QFETCH(bool, clipboardOnly);
        QFETCH(bool, trusted);
        QFETCH(int, front);
        QFETCH(int, frontLater);
        QFETCH(int, target);
        QFETCH(int, element);
        QFETCH(bool, secure);
        QFETCH(bool, settable);
        QFETCH(bool, setSucceeds);
        QFETCH(bool, fallback);
        QFETCH(DeliveryOutcome, outcome);
        QFETCH(Path, path);

        // Turns the table's kNone into std::nullopt, any other number into that pid.
        const auto pid = [](int p) { return p == kNone ? std::nullopt : std::optional<qint32>(p); };
        trust.trusted = trusted;
        // The script lists the front pid for successive looks, first look then decision; pid holds
        // the later value as well.
        frontmost.script = {pid(front), pid(frontLater)};
        frontmost.pid = pid(frontLater);
        if (element != kElementNone) {
            FakeElementSpec spec;
            spec.role = Role(element);
            spec.secure = secure;
            spec.settable = settable;
            spec.setSucceeds = setSucceeds;
            elements.element = spec;
        }
        // kNone means no target was captured at all, which the table expects to be refused as a
        // change.
        const auto captured = target == kNone ? std::nullopt : std::optional(InsertionTarget{target});

        const DeliveryOutcome result = settle(inserter->deliver(
            kText, captured, clipboardOnly ? InsertionMode::clipboardOnly : InsertionMode::automatic, fallback));
        QCOMPARE(result, outcome);

        // The focused element is looked at only in automatic mode, trusted, in the app in front.
        const bool inspects = !clipboardOnly && trusted && front != kNone;
        QCOMPARE(elements.askedFor.isEmpty(), !inspects);
        for (const qint32 asked : elements.askedFor)
            QCOMPARE(asked, front);

        // Exactly one keystroke on the paste path and none otherwise; the element receives the
        // text exactly once on the direct path and never otherwise.
        QCOMPARE(keyboard.pastes, path == Path::paste ? 1 : 0);
        QCOMPARE(elements.received, path == Path::direct ? QStringList{kText} : QStringList{});
        switch (path) {
        case Path::copy:
            QCOMPARE(board.string(), kText);
            // One write only: the copy path puts the text there and nothing restores over it.
            QCOMPARE(board.writes, 1);
            break;
        case Path::direct:
        case Path::nothing:
            // The direct path and a refusal never write the clipboard, not even to save and
            // restore it.
            QCOMPARE(board.writes, 0);
            break;
        case Path::paste:
            // Borrowed and, the clipboard having been empty, left holding the text.
            QCOMPARE(board.string(), kText);
            break;
        }
    }

    // A paste borrows the clipboard: the text must be there when the keystroke is posted, and
    // every format of the old contents must come back, but not before kRestoreDelay has passed.
    void pasteGivesEveryFormatBackAfterTheDelay()
    {
        frontmost.pid = 7;
        board.setContents(richContents());
        std::optional<QString> atKeystroke;
        // Records what the clipboard held at the very moment of the keystroke.
        keyboard.onPaste = [&] { atKeystroke = board.string(); };
        QElapsedTimer clock;
        clock.start();
        auto future = inserter->deliver(kText, InsertionTarget{7}, InsertionMode::automatic, false);

        QTRY_COMPARE(atKeystroke, kText);
        QVERIFY(!future.isFinished()); // the target has not read the clipboard yet
        QCOMPARE(settle(future), DeliveryOutcome::inserted());
        // The future only finishes after the restore, so its time since the start bounds the delay
        // from below.
        QVERIFY(clock.elapsed() >= TextInserter::kRestoreDelay.count());
        QCOMPARE(board.contents(), richContents());
    }

    // A copy the user makes 100 ms after the keystroke must survive the restore: the clipboard
    // ends with the user's text, not with richContents.
    void pasteLeavesANewerCopyAlone()
    {
        frontmost.pid = 7;
        board.setContents(richContents());
        keyboard.onPaste = [&] {
            QTimer::singleShot(100, [&] { board.setString(QStringLiteral("copied by the user")); });
        };
        QCOMPARE(settle(inserter->deliver(kText, InsertionTarget{7}, InsertionMode::automatic, false)),
                 DeliveryOutcome::inserted());
        QCOMPARE(board.string(), QStringLiteral("copied by the user"));
    }

    // While modifier keys are held the keystroke is postponed, and with it the borrowing of the
    // clipboard.
    void pasteWaitsForHeldModifiers()
    {
        frontmost.pid = 7;
        keyboard.held = true;
        auto future = inserter->deliver(kText, InsertionTarget{7}, InsertionMode::automatic, false);
        // 200 ms with the keys held: neither a keystroke nor a write may happen in that time.
        QTest::qWait(200);
        QCOMPARE(keyboard.pastes, 0);
        QCOMPARE(board.writes, 0); // the clipboard is not borrowed before the keystroke is due
        // Releasing the keys lets the same delivery go on and paste once.
        keyboard.held = false;
        QTRY_COMPARE(keyboard.pastes, 1);
        QCOMPARE(settle(future), DeliveryOutcome::inserted());
    }

    // Keys held past the bound: no keystroke the target would ignore, and the dictation
    // stays on the clipboard.
    void keysHeldPastTheBoundLeaveTheTextOnTheClipboard()
    {
        frontmost.pid = 7;
        board.setContents(richContents());
        keyboard.held = true;
        auto future = inserter->deliver(kText, InsertionTarget{7}, InsertionMode::automatic, false);
        // Halfway through kModifierWait the delivery must still be pending.
        QTest::qWait(int(TextInserter::kModifierWait.count()) / 2);
        QVERIFY(!future.isFinished()); // still waiting: the user is holding the keys
        // The bound plus 5 s of slack; the lambda gives the QTRY macro a void function to return
        // from.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), int(TextInserter::kModifierWait.count()) + 5000); }();
        // A plain copy with no message, without a keystroke, and the text stays on the clipboard.
        QCOMPARE(future.result(), DeliveryOutcome::copiedToClipboard());
        QCOMPARE(keyboard.pastes, 0);
        QCOMPARE(board.string(), kText);
    }

    // What may change while the keys are held, and what the delivery then does.
    void looksAgainAfterWaitingForKeys_data()
    {
        QTest::addColumn<int>("frontAfter");
        QTest::addColumn<bool>("secureAfter");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<DeliveryOutcome>("outcome");

        const auto changed = DeliveryOutcome::notDelivered(DeliveryMessages::appChanged());
        const auto secure = DeliveryOutcome::notDelivered(DeliveryMessages::secureField());
        QTest::newRow("nothing changed") << 7 << false << false << DeliveryOutcome::inserted();
        // The same checks as before the wait are made again: a new app in front refuses or, with
        // the fallback, copies with appChanged.
        QTest::newRow("another app came in front") << 8 << false << false << changed;
        QTest::newRow("another app came in front, fallback")
            << 8 << false << true << DeliveryOutcome::copiedToClipboard(DeliveryMessages::appChanged());
        QTest::newRow("focus moved into a password field") << 7 << true << false << secure;
        QTest::newRow("password field, fallback")
            << 7 << true << true << DeliveryOutcome::copiedToClipboard(DeliveryMessages::secureField());
        // A change of app outranks the password field, as in decides.
        QTest::newRow("another app's password field") << 8 << true << false << changed;
    }

    void looksAgainAfterWaitingForKeys()
    {
        QFETCH(int, frontAfter);
        QFETCH(bool, secureAfter);
        QFETCH(bool, fallback);
        QFETCH(DeliveryOutcome, outcome);

        // A web area takes the paste path, so the delivery reaches the wait for keys after its
        // first look at the element.
        frontmost.pid = 7;
        FakeElementSpec web;
        web.role = Role::webArea;
        elements.element = web;
        board.setContents(richContents());
        keyboard.held = true;
        auto future = inserter->deliver(kText, InsertionTarget{7}, InsertionMode::automatic, fallback);
        // Waits for the first look before changing anything, so the changes below can only be seen
        // by a second look.
        QTRY_COMPARE(elements.askedFor.size(), 1);
        QTest::qWait(50);
        frontmost.pid = frontAfter;
        elements.element->secure = secureAfter;
        // Releasing the keys lets the delivery proceed; it must look again, hence the two asks
        // checked below.
        keyboard.held = false;

        QCOMPARE(settle(future), outcome);
        QCOMPARE(elements.askedFor.size(), 2);
        const bool pasted = outcome == DeliveryOutcome::inserted();
        QCOMPARE(keyboard.pastes, pasted ? 1 : 0);
        // A copy leaves the text; an insert restores richContents, and a refusal never touched it,
        // so both compare equal to it.
        if (outcome.kind() == DeliveryOutcome::Kind::copiedToClipboard)
            QCOMPARE(board.string(), kText);
        else
            QCOMPARE(board.contents(), richContents());
    }

    // Cancelled while waiting for the keys: nothing is sent and the clipboard is not touched.
    // Cancelled after the keystroke: the target still gets its moment before the clipboard
    // comes back.
    void cancel_data()
    {
        QTest::addColumn<bool>("afterKeystroke");
        QTest::newRow("while waiting for the keys") << false;
        QTest::newRow("after the keystroke") << true;
    }

    void cancel()
    {
        QFETCH(bool, afterKeystroke);
        frontmost.pid = 7;
        board.setContents(richContents());
        const int writesBefore = board.writes;
        // Before the keystroke the keys are held so the delivery is still waiting when cancelled;
        // after it, they are free so the keystroke happens first.
        keyboard.held = !afterKeystroke;
        auto future = inserter->deliver(kText, InsertionTarget{7}, InsertionMode::automatic, false);
        if (afterKeystroke)
            QTRY_COMPARE(keyboard.pastes, 1);
        else
            QTest::qWait(50);
        future.cancel();
        // Releasing the keys after the cancel: a delivery that ignored the cancel would paste now,
        // which the checks below would see.
        keyboard.held = false;
        QTest::qWait(50);
        if (!afterKeystroke) {
            QCOMPARE(keyboard.pastes, 0);
            QCOMPARE(board.writes, writesBefore);
            QCOMPARE(board.snapshots, 0);
            return;
        }
        // Right after the cancel the text is still there, so the target can still read it; only
        // later does the old content return.
        QCOMPARE(board.string(), kText); // not given back at once
        QTRY_COMPARE(board.contents(), richContents());
    }

    // Where the field can be read back, a paste that did not arrive leaves the transcript on
    // the clipboard and says so.
    void confirmsThePaste_data()
    {
        QTest::addColumn<bool>("arrives");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("answersAfter");
        QTest::addColumn<DeliveryOutcome>("outcome");
        QTest::newRow("arrived") << true << true << true << DeliveryOutcome::inserted();
        const auto notTaken = DeliveryOutcome::copiedToClipboard(DeliveryMessages::pasteNotTaken());
        QTest::newRow("ignored") << false << true << true << notTaken;
        QTest::newRow("unreadable field") << false << false << false << DeliveryOutcome::inserted();
        // Read before but not after: nobody knows whether it arrived, so the text stays.
        QTest::newRow("no answer after the paste") << true << true << false << notTaken;
    }

    void confirmsThePaste()
    {
        QFETCH(bool, arrives);
        QFETCH(bool, readable);
        QFETCH(bool, answersAfter);
        QFETCH(DeliveryOutcome, outcome);
        frontmost.pid = 7;
        board.setContents(richContents());
        // A terminal: no editable text, but its screen reads as text.
        elements.element = FakeElementSpec{Role::other, false, false, false,
                                           readable ? std::optional(QStringLiteral("$ ")) : std::nullopt};
        // Arrival appends the text to the screen; without an answer after the keystroke the text
        // is dropped, so the read-back fails even when the paste arrived.
        keyboard.onPaste = [&] {
            if (arrives)
                elements.element->text = QStringLiteral("$ ") + kText;
            if (!answersAfter)
                elements.element->text.reset();
        };
        QCOMPARE(settle(inserter->deliver(kText, InsertionTarget{7}, InsertionMode::automatic, false)), outcome);
        QCOMPARE(keyboard.pastes, 1);
        if (outcome == DeliveryOutcome::inserted())
            QCOMPARE(board.contents(), richContents());
        else
            QCOMPARE(board.string(), kText);
    }

    // Where the field cannot be read back, a paste is taken when the window reads what the
    // keystroke pastes (the clipboard, or the selection for the xterm family); one that reads
    // nothing (an xterm given Control+Shift+V takes it as ^V) leaves the transcript on the
    // clipboard and says so. Where the clipboard cannot tell its readers, it is given back.
    void pasteNobodyAskedFor_data()
    {
        QTest::addColumn<bool>("tells");
        QTest::addColumn<SyntheticKeyboard::PasteSource>("source");
        QTest::addColumn<QList<Pasteboarding::Selection>>("read");
        QTest::addColumn<DeliveryOutcome>("outcome");
        using S = Pasteboarding::Selection;
        const auto clipboard = SyntheticKeyboard::PasteSource::clipboard;
        const auto primary = SyntheticKeyboard::PasteSource::primarySelection;
        const auto notTaken = DeliveryOutcome::copiedToClipboard(DeliveryMessages::pasteNotTaken());
        QTest::newRow("clipboard read") << true << clipboard << QList<S>{S::clipboard} << DeliveryOutcome::inserted();
        QTest::newRow("nothing read") << true << clipboard << QList<S>{} << notTaken;
        QTest::newRow("selection read") << true << primary << QList<S>{S::primary} << DeliveryOutcome::inserted();
        QTest::newRow("selection not read") << true << primary << QList<S>{} << notTaken;
        QTest::newRow("readers unknown") << false << clipboard << QList<S>{} << DeliveryOutcome::inserted();
    }

    void pasteNobodyAskedFor()
    {
        QFETCH(bool, tells);
        QFETCH(SyntheticKeyboard::PasteSource, source);
        QFETCH(QList<Pasteboarding::Selection>, read);
        QFETCH(DeliveryOutcome, outcome);
        frontmost.pid = 7;
        board.setContents(richContents());
        // The primary selection holds its own text, which a clipboard paste must leave as it was.
        board.setString(QStringLiteral("selected"), Pasteboarding::Selection::primary);
        board.tellsRequests = tells;
        // A request made before the keystroke must not count as the target reading the paste.
        board.request(Pasteboarding::Selection::clipboard); // read before: not the paste
        keyboard.source = source;
        // During the keystroke the target reads the listed selections; an empty list stands for a
        // window that read nothing.
        keyboard.onPaste = [&] {
            for (const auto selection : read)
                board.request(selection);
        };
        QCOMPARE(settle(inserter->deliver(kText, InsertionTarget{7}, InsertionMode::automatic, false)), outcome);
        QCOMPARE(keyboard.pastes, 1);
        if (outcome.kind() == DeliveryOutcome::Kind::inserted) {
            QCOMPARE(board.contents(), richContents());
            // The primary selection is checked too, so a restore of one selection must not disturb
            // the other.
            QCOMPARE(board.string(Pasteboarding::Selection::primary), QStringLiteral("selected"));
        } else {
            QCOMPARE(board.string(), kText);
        }
    }

    // A desktop where Parlo can post no keystroke: the text goes straight into a field that
    // takes it; anywhere else it is left on the clipboard with a sentence saying to paste it,
    // even with the fallback off, and never reported as inserted. The checks before still refuse.
    void withoutKeystrokes_data()
    {
        QTest::addColumn<int>("element");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<bool>("settable");
        QTest::addColumn<bool>("setSucceeds");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<DeliveryOutcome>("outcome");

        const int field = int(Role::textField), other = int(Role::other);
        const auto left = DeliveryOutcome::copiedToClipboard(DeliveryMessages::cannotType());
        QTest::newRow("field takes the text") << field << false << true << true << false << DeliveryOutcome::inserted();
        QTest::newRow("no focused element") << kElementNone << false << true << true << false << left;
        QTest::newRow("no field in focus") << other << false << true << true << false << left;
        QTest::newRow("not settable") << field << false << false << true << false << left;
        QTest::newRow("setting refused") << field << false << true << false << false << left;
        QTest::newRow("setting refused, fallback") << field << false << true << false << true << left;
        QTest::newRow("secure field") << field << true << true << true << false
                                      << DeliveryOutcome::notDelivered(DeliveryMessages::secureField());
    }

    void withoutKeystrokes()
    {
        QFETCH(int, element);
        QFETCH(bool, secure);
        QFETCH(bool, settable);
        QFETCH(bool, setSucceeds);
        QFETCH(bool, fallback);
        QFETCH(DeliveryOutcome, outcome);
        // The keyboard cannot reach other applications: every row expects zero keystrokes, and
        // anything not set directly is left on the clipboard with cannotType, even with the
        // fallback off.
        keyboard.reachesOthers = false;
        frontmost.pid = 7;
        board.setContents(richContents());
        if (element != kElementNone)
            elements.element = FakeElementSpec{Role(element), secure, settable, setSucceeds, std::nullopt};

        QCOMPARE(settle(inserter->deliver(kText, InsertionTarget{7}, InsertionMode::automatic, fallback)), outcome);
        QCOMPARE(keyboard.pastes, 0);
        if (outcome.kind() == DeliveryOutcome::Kind::copiedToClipboard)
            QCOMPARE(board.string(), kText);
        else
            QCOMPARE(board.contents(), richContents());
    }

    // Where Parlo sees only some applications, none seen in front from start to end is an
    // application it cannot see: the text is left on the clipboard, said so, rather than
    // refused as a change or typed blindly. Anything else seen to change still refuses.
    void unseenApplication_data()
    {
        QTest::addColumn<bool>("seesAll");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("front");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<DeliveryOutcome>("outcome");

        const auto left = DeliveryOutcome::copiedToClipboard(DeliveryMessages::unseenApp());
        const auto changed = DeliveryOutcome::notDelivered(DeliveryMessages::appChanged());
        QTest::newRow("none seen throughout") << false << kNone << kNone << false << left;
        QTest::newRow("none seen throughout, fallback") << false << kNone << kNone << true << left;
        QTest::newRow("one came in front") << false << kNone << 7 << false << changed;
        QTest::newRow("the one in front went out of sight") << false << 7 << kNone << false << changed;
        QTest::newRow("every application seen, none in front") << true << kNone << kNone << false << changed;
    }

    void unseenApplication()
    {
        QFETCH(bool, seesAll);
        QFETCH(int, target);
        QFETCH(int, front);
        QFETCH(bool, fallback);
        QFETCH(DeliveryOutcome, outcome);
        // seesAll off means some applications are invisible; target and front kNone together stand
        // for one such application in front from start to end.
        frontmost.seesAll = seesAll;
        frontmost.pid = front == kNone ? std::nullopt : std::optional<qint32>(front);
        board.setContents(richContents());
        elements.element = FakeElementSpec{Role::other, false, false, false, std::nullopt};
        const auto captured = target == kNone ? std::nullopt : std::optional(InsertionTarget{target});

        QCOMPARE(settle(inserter->deliver(kText, captured, InsertionMode::automatic, fallback)), outcome);
        QCOMPARE(keyboard.pastes, 0);
        // Only the appChanged refusal leaves the clipboard alone with richContents' "before"; the
        // unseen-app copy leaves the text.
        QCOMPARE(board.string(), outcome == DeliveryOutcome::notDelivered(DeliveryMessages::appChanged())
                                     ? QStringLiteral("before")
                                     : kText);
    }

    // Terminals of the xterm family paste the primary selection: both selections carry the
    // transcript at the keystroke and both come back.
    void primarySelectionIsBorrowedToo()
    {
        frontmost.pid = 7;
        keyboard.source = SyntheticKeyboard::PasteSource::primarySelection;
        // A primary selection with a single text format, distinct from the clipboard's, so each
        // comes back to its own contents.
        const PasteboardContents selected{{{QStringLiteral("text/plain"), "selected before"}}};
        board.setContents(richContents());
        board.setContents(selected, Pasteboarding::Selection::primary);
        std::optional<QString> clipboardAtKeystroke, primaryAtKeystroke;
        // Records both selections at the keystroke: each must hold the transcript then.
        keyboard.onPaste = [&] {
            clipboardAtKeystroke = board.string();
            primaryAtKeystroke = board.string(Pasteboarding::Selection::primary);
        };
        QCOMPARE(settle(inserter->deliver(kText, InsertionTarget{7}, InsertionMode::automatic, false)),
                 DeliveryOutcome::inserted());
        QCOMPARE(clipboardAtKeystroke, kText);
        QCOMPARE(primaryAtKeystroke, kText);
        QCOMPARE(board.contents(), richContents());
        QCOMPARE(board.contents(Pasteboarding::Selection::primary), selected);
    }

    // Another application that never answers costs a bounded time: a focus look-up that
    // does not come back counts as no element, a clipboard owner that does not answer as an
    // empty clipboard, and the user is told that its content was not given back.
    void silentPartnersAreBounded_data()
    {
        QTest::addColumn<bool>("silentFocus");
        QTest::addColumn<bool>("silentOwner");
        QTest::newRow("focus look-up") << true << false;
        QTest::newRow("clipboard owner") << false << true;
    }

    void silentPartnersAreBounded()
    {
        QFETCH(bool, silentFocus);
        QFETCH(bool, silentOwner);
        frontmost.pid = 7;
        // A focus look-up that never answers must count as no element, which leads to the paste
        // path and one keystroke.
        elements.silent = silentFocus;
        // An owner that never answers counts as an empty clipboard, so there is nothing to give
        // back and the text stays.
        board.silentOwner = silentOwner;
        board.setContents(richContents());
        auto future = inserter->deliver(kText, InsertionTarget{7}, InsertionMode::automatic, false);
        // Ten seconds bounds the whole delivery including both silent waits.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000); }();
        // Only the silent owner adds the clipboardNotRestored message; a silent focus look-up is
        // an ordinary insert with no message.
        QCOMPARE(future.result(),
                 DeliveryOutcome::inserted(silentOwner ? DeliveryMessages::clipboardNotRestored() : QString()));
        QCOMPARE(keyboard.pastes, 1);
        QCOMPARE(board.string(), silentOwner ? std::optional(kText) : std::optional(QStringLiteral("before")));
    }
};

// A main without a GUI that still runs an event loop, which the QTRY waits, QTimer and the
// inserter's futures need.
QTEST_GUILESS_MAIN(TestTextInserter)
#include "TestTextInserter.moc"
