/*
 * Tests that a WindowDirectory makes each registered window through its factory once while that
 * window lives, returns null for names never registered, and raises a window by activating it
 * repeatedly through a WindowRaising service. RecordingRaiser stands in for that service and logs
 * every request in call order. The raise runs on the event loop, so the tests wait with QTRY
 * macros before counting. Each test deletes the windows it opened.
 */
#include "ui/WindowDirectory.h"
#include "platform/WindowRaising.h"

#include <QTest>
#include <QWindow>

namespace {

// Records what the window manager was asked to do.
class RecordingRaiser : public WindowRaising
{
public:
    void activate(QWindow *window) override { activations << window; }
    void setKeepAbove(QWindow *window, bool above) override { keepAbove << std::pair{window, above}; }

    QList<QWindow *> activations;
    // One window/flag pair per keep-above request, in call order; a finished raise is expected to
    // leave exactly a true followed by a false.
    QList<std::pair<QWindow *, bool>> keepAbove;
};

} // namespace

class TestWindowDirectory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowsOpenOnceAndUnknownOnesNever()
    {
        WindowDirectory windows;
        // Counts factory calls: it stays at one after a hidden window is reopened, and reaches two
        // only once the first window has been deleted.
        int made = 0;
        windows.registerWindow(QStringLiteral("settings"), [&made] {
            ++made;
            return new QWidget;
        });
        QWidget *first = windows.open(QStringLiteral("settings"));
        QVERIFY(first && first->isVisible());
        first->hide();
        // Hiding does not drop the window, so the same object comes back and the factory is not
        // called again.
        QCOMPARE(windows.open(QStringLiteral("settings")), first);
        QCOMPARE(made, 1);
        QCOMPARE(windows.open(QStringLiteral("onboarding")), nullptr);
        delete first; // a closed and destroyed window is made anew
        QVERIFY(windows.open(QStringLiteral("settings")));
        QCOMPARE(made, 2);
        delete windows.find(QStringLiteral("settings"));
    }

    // Six activations over 1.83 s, kept above meanwhile and ordinary after; the native window
    // stays the same one throughout (a flag change would recreate it).
    void bringToFrontActivatesSixTimesWithoutRecreatingTheWindow()
    {
        RecordingRaiser raiser;
        WindowDirectory windows(&raiser);
        windows.registerWindow(QStringLiteral("settings"), [] { return new QWidget; });
        QWidget *window = windows.open(QStringLiteral("settings"));
        const WId id = window->winId();
        const Qt::WindowFlags flags = window->windowFlags();
        windows.bringToFront(QStringLiteral("settings"));
        QTRY_VERIFY(windows.isKeptAbove(QStringLiteral("settings")));
        // Waits up to 4000 ms for the keep-above span to end; the six activations are counted only
        // after it ends.
        QTRY_VERIFY_WITH_TIMEOUT(!windows.isKeptAbove(QStringLiteral("settings")), 4000);
        QCOMPARE(raiser.activations.size(), 6);
        QCOMPARE(raiser.activations.front(), window->windowHandle());
        const QList<std::pair<QWindow *, bool>> expected{{window->windowHandle(), true},
                                                         {window->windowHandle(), false}};
        QCOMPARE(raiser.keepAbove, expected);
        QCOMPARE(window->winId(), id);
        QCOMPARE(window->windowFlags(), flags);
        QVERIFY(window->isVisible());
        delete window;
    }

    // A second request while one runs takes over: one keep-above span, ended by the newer run.
    void aNewRaiseTakesOverFromTheRunningOne()
    {
        RecordingRaiser raiser;
        WindowDirectory windows(&raiser);
        windows.registerWindow(QStringLiteral("settings"), [] { return new QWidget; });
        QWidget *window = windows.open(QStringLiteral("settings"));
        windows.bringToFront(QStringLiteral("settings"));
        // Waits until the first run has made two activations, so the second request arrives while
        // that run is still going.
        QTRY_COMPARE(raiser.activations.size(), 2);
        windows.bringToFront(QStringLiteral("settings"));
        QTRY_VERIFY_WITH_TIMEOUT(!windows.isKeptAbove(QStringLiteral("settings")), 4000);
        // The extra 300 ms would let a leftover activation from the first run be counted before
        // the totals are checked.
        QTest::qWait(300);
        // Two from the first run and a full six from the newer one, so the first run stopped when
        // it was taken over.
        QCOMPARE(raiser.activations.size(), 2 + 6);
        QCOMPARE(raiser.keepAbove.size(), 2);
        delete window;
    }
};

QTEST_MAIN(TestWindowDirectory)
#include "TestWindowDirectory.moc"
