// Time from deliver() to the text being in the field, for both ways in: direct insertion
// through AT-SPI and the paste (clipboard + XTest keystroke). Runs inside the headless desktop
// (bench/delivery.sh starts it). The Qt test window reports, with the monotonic clock, the
// moment its text changed; the runs of the two paths alternate, A B A B.
#include "AwaitFocus.h"
#include "TargetApp.h"
#include "delivery/TextInserter.h"
#include "platform/freedesktop/AtspiFocusedElements.h"
#include "platform/freedesktop/DesktopAccessibilityTrust.h"
#include "platform/freedesktop/SystemPasteboard.h"
#include "platform/x11/X11ActiveWindow.h"
#include "platform/x11/XTestKeyboard.h"

#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

// The text mixes accented Latin, CJK and an emoji outside the Basic Multilingual Plane; every run
// waits for the field to equal it exactly, so a path that lost or altered a character times out
// instead of being timed.
const QString kText = QStringLiteral("Grüße, 日本語 😀");

// Uses CLOCK_MONOTONIC, the clock the test window stamps its text change with, so fieldChangedAt()
// minus this value is a real interval between two processes.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Checks the condition before the deadline, so a condition that already holds returns true at
// once; between checks QTest::qWait(2) runs the event loop, which lets futures finish and
// child-process output arrive.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(2);
    }
    return true;
}

// Takes a copy and sorts it; at(q) picks index q·(n−1) rounded, e.g. n=15, q=0.5 gives 7.5,
// truncated to 7, the middle of 0..14. The list must not be empty, and each caller passes `pairs`
// values, at least 3.
QString stats(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values.at(qMin(values.size() - 1, qsizetype(q * (values.size() - 1) + 0.5))); };
    return QStringLiteral("median %1 ms (min %2, max %3, n=%4)")
        .arg(at(0.5), 0, 'f', 1)
        .arg(values.first(), 0, 'f', 1)
        .arg(values.last(), 0, 'f', 1)
        .arg(values.size());
}

int fail(const QString &why)
{
    QTextStream(stderr) << "delivery benchmark: " << why << '\n';
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // An unset or non-numeric PAIRS reads as 0 and gives 15; any value below 3, such as 2, is
    // raised to 3.
    const int pairs = qMax(3, qEnvironmentVariableIntValue("PAIRS") ? qEnvironmentVariableIntValue("PAIRS") : 15);

    X11ActiveWindow activeWindow;
    XTestKeyboard keyboard(activeWindow);
    DesktopAccessibilityTrust trust{[&keyboard] { return keyboard.isAvailable(); }};
    AtspiFocusedElements elements;
    SystemPasteboard board;
    TextInserter inserter(activeWindow, trust, elements, keyboard, board);
    // The trust check here is the keyboard's XTest availability, so both paths can work only when
    // this holds.
    if (!activeWindow.display() || !trust.isTrusted())
        return fail(QStringLiteral("no X display with XTest"));

    // The witness holds what the user had copied; the two fields are the targets.
    TargetApp witness, direct, pasted;
    // Only `direct` runs with accessibility; the witness and `pasted` run without it, so text for
    // `pasted` has to go through the paste.
    witness.start(QStringLiteral(PARLO_TEST_FIELD), {QStringLiteral("--no-accessibility")});
    const auto witnessReady = witness.awaitLine(QStringLiteral("ready"));
    direct.start(QStringLiteral(PARLO_TEST_FIELD), {});
    const auto directReady = direct.awaitLine(QStringLiteral("ready"));
    pasted.start(QStringLiteral(PARLO_TEST_FIELD), {QStringLiteral("--no-accessibility")});
    const auto pastedReady = pasted.awaitLine(QStringLiteral("ready"));
    if (!witnessReady || !directReady || !pastedReady)
        return fail(QStringLiteral("the test windows did not start"));
    // A GTK entry: insertion through AT-SPI is synchronous and read back, so the text is in
    // the field when deliver() returns.
    TargetApp gtk;
    gtk.start(QStringLiteral("zenity"), {QStringLiteral("--entry")});
    if (!waitFor([&] { return activeWindow.frontmostProcessID() == gtk.pid(); })
        || !waitFor([&] { return awaitFocus(elements, gtk.pid()) != nullptr; }))
        return fail(QStringLiteral("zenity did not start"));
    // The zenity window is read while it is still frontmost, so each round can bring it back by
    // id.
    QProcess active;
    active.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    active.waitForFinished(5000);
    const QString gtkWindow = QString::fromLatin1(active.readAllStandardOutput()).trimmed();
    QList<double> gtkDirect;

    struct Target
    {
        TargetApp *app;
        QString window;
        QList<double> toField;   // deliver() → text in the field
        QList<double> toOutcome; // deliver() → outcome (the paste gives the clipboard back first)
    };
    // The ready line's second space-separated word is the window id, e.g. "ready 12345" gives
    // "12345".
    Target targets[] = {{&direct, directReady->section(u' ', 1, 1), {}, {}},
                        {&pasted, pastedReady->section(u' ', 1, 1), {}, {}}};

    for (int round = 0; round < pairs; ++round) {
        for (Target &target : targets) {
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), target.window});
            if (!waitFor([&] { return activeWindow.frontmostProcessID() == target.app->pid(); }))
                return fail(QStringLiteral("a test window did not come to the front"));
            // Clears the field first, so the later wait for equality cannot match text left over
            // from the previous round.
            target.app->send(QStringLiteral("set"));
            if (!waitFor([&] { return target.app->fieldText().isEmpty(); }))
                return fail(QStringLiteral("a test window did not clear its field"));
            // The witness copies again each run, so the paste always finds a clipboard owner whose
            // content it must give back.
            const qint64 before = board.changeCount();
            witness.send(QStringLiteral("copy text/plain ") + QString::fromLatin1(QByteArray("copied before").toBase64()));
            if (!waitFor([&] { return board.changeCount() > before; }))
                return fail(QStringLiteral("the clipboard did not change"));
            // Only the direct target waits for its accessible field, and it does so before the
            // clock starts, so finding the field is not part of the timing.
            if (&target == &targets[0] && !waitFor([&] { return awaitFocus(elements, target.app->pid()) != nullptr; }))
                return fail(QStringLiteral("the accessible field was not found"));

            const qint64 start = monotonicNs();
            QFuture<DeliveryOutcome> future = inserter.deliver(kText, InsertionTarget{target.app->pid()}, InsertionMode::automatic, false);
            if (!waitFor([&] { return target.app->fieldText() == kText; }))
                return fail(QStringLiteral("the text did not arrive"));
            // Uses the moment the window reported, not the moment the 2 ms poll saw the text, so
            // polling does not add to toField.
            const double toField = double(target.app->fieldChangedAt() - start) / 1e6;
            if (!waitFor([&] { return future.isFinished(); }))
                return fail(QStringLiteral("the delivery did not finish"));
            target.toOutcome.append(double(monotonicNs() - start) / 1e6);
            target.toField.append(toField);
        }

        // A GTK entry is expected to take the text synchronously: the time is taken as soon as
        // deliver() returns, and the future must already be finished with the clipboard's change
        // count untouched.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), gtkWindow});
        if (!waitFor([&] { return activeWindow.frontmostProcessID() == gtk.pid(); }))
            return fail(QStringLiteral("zenity did not come to the front"));
        const qint64 before = board.changeCount();
        const qint64 start = monotonicNs();
        QFuture<DeliveryOutcome> future = inserter.deliver(kText, InsertionTarget{gtk.pid()}, InsertionMode::automatic, false);
        gtkDirect.append(double(monotonicNs() - start) / 1e6);
        if (!future.isFinished() || board.changeCount() != before)
            return fail(QStringLiteral("the GTK entry was not written directly"));
    }
    // Return closes zenity, which prints the entry; each round appended kText once, so the output
    // must be kText repeated `pairs` times.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    if (!gtk.process().waitForFinished(5000) || QString::fromUtf8(gtk.output()).trimmed() != kText.repeated(pairs))
        return fail(QStringLiteral("the GTK entry does not hold the delivered text"));

    // Ratios are taken within each pair before the median, so a drift in machine speed cancels,
    // e.g. 12 ms paste over 4 ms direct gives 3.0.
    QList<double> ratios;
    for (int i = 0; i < pairs; ++i)
        ratios.append(targets[1].toField.at(i) / targets[0].toField.at(i));
    std::sort(ratios.begin(), ratios.end());

    QTextStream out(stdout);
    out << "From deliver() to the text in a Qt field, " << pairs << " runs of each path, alternating:\n"
        << "  direct (AT-SPI insert, read back):       " << stats(targets[0].toField) << '\n'
        << "  paste (clipboard + Control+V via XTest): " << stats(targets[1].toField) << '\n'
        << "  paste / direct, median of pair ratios:   " << QString::number(ratios.at(ratios.size() / 2), 'f', 1) << '\n'
        << "  direct into a GTK entry (zenity), deliver() returning with the text read back: " << stats(gtkDirect) << '\n'
        << "From deliver() to its outcome:\n"
        << "  direct: " << stats(targets[0].toOutcome) << '\n'
        << "  paste (the clipboard given back after " << TextInserter::kRestoreDelay.count() << " ms): "
        << stats(targets[1].toOutcome) << '\n';
    return 0;
}
