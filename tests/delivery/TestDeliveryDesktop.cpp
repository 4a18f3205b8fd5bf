// Text delivery into real applications on the headless desktop: a GTK entry (zenity), a Qt
// window with and without accessibility, a secure field, a terminal. The inserter runs with
// the real X11, AT-SPI and clipboard services, as in Parlo.
#include "AwaitFocus.h"
#include "BareOwner.h"
#include "TargetApp.h"
#include "delivery/DeliveryMessages.h"
#include "delivery/TextInserter.h"
#include "platform/freedesktop/AtspiFocusedElements.h"
#include "platform/freedesktop/DesktopAccessibilityTrust.h"
#include "platform/freedesktop/SystemPasteboard.h"
#include "platform/x11/X11ActiveWindow.h"
#include "platform/freedesktop/PasteKeys.h"
#include "platform/x11/XTestKeyboard.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>

namespace {

const QString kText = QStringLiteral("Grüße, 日本語 😀");

enum class App { gtkEntry, qtField };

QString b64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(QColor(10, 120, 200, 180));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What the user had copied before the dictation: text, rich text, an image and a format of
// some application's own.
QList<QPair<QString, QByteArray>> previousFormats()
{
    return {{QStringLiteral("text/plain"), "copied before"},
            {QStringLiteral("text/html"), "<i>copied</i> before"},
            {QStringLiteral("image/png"), pngBytes()},
            {QStringLiteral("application/x-parlo-test"), QByteArray("\x00\x01\xfe binary", 10)}};
}

QMap<QString, QByteArray> parseDump(const QString &line)
{
    QMap<QString, QByteArray> formats;
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i + 1 < words.size(); i += 2)
        formats.insert(words.at(i), words.at(i + 1) == u"-" ? QByteArray() : QByteArray::fromBase64(words.at(i + 1).toLatin1()));
    return formats;
}

} // namespace

Q_DECLARE_METATYPE(App)
Q_DECLARE_METATYPE(PasteKeys)

class TestDeliveryDesktop : public QObject
{
    Q_OBJECT

    X11ActiveWindow activeWindow;
    XTestKeyboard keyboard{activeWindow};
    DesktopAccessibilityTrust trust{[this] { return keyboard.isAvailable(); }};
    AtspiFocusedElements elements;
    SystemPasteboard board;
    TextInserter inserter{activeWindow, trust, elements, keyboard, board};
    QList<TargetApp *> apps;

    TargetApp *launch(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        auto *app = new TargetApp(this);
        apps.append(app);
        app->start(program, arguments, environment);
        return app;
    }

    // The test window; with accessibility off it stays off the accessibility bus.
    TargetApp *launchField(bool accessible, const QString &text = {})
    {
        QStringList arguments;
        if (!accessible)
            arguments << QStringLiteral("--no-accessibility");
        TargetApp *app = launch(QStringLiteral(PARLO_TEST_FIELD), arguments);
        if (!app->awaitLine(QStringLiteral("ready")))
            return nullptr;
        if (!text.isEmpty()) {
            app->send(QStringLiteral("set ") + b64(text.toUtf8()));
            if (!app->awaitLine(QStringLiteral("text ")))
                return nullptr;
        }
        return app;
    }

    TargetApp *launchZenity(const QStringList &arguments, bool accessible = true)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!accessible)
            environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        return launch(QStringLiteral("zenity"), arguments, environment);
    }

    bool inFront(TargetApp *app)
    {
        [&] { QTRY_COMPARE_WITH_TIMEOUT(activeWindow.frontmostProcessID(), std::optional(app->pid()), 10000); }();
        return !QTest::currentTestFailed();
    }

    bool focusFound(TargetApp *app)
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(awaitFocus(elements, app->pid()) != nullptr, 10000); }();
        return !QTest::currentTestFailed();
    }

    // The future's result, waiting in an event loop that sleeps until something happens;
    // none after 10 s.
    template <typename T> static std::optional<T> inLoop(QFuture<T> future)
    {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
        if (!future.isFinished() || future.isCanceled())
            return std::nullopt;
        return future.result();
    }

    DeliveryOutcome settle(QFuture<DeliveryOutcome> future)
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 5000); }();
        return future.isFinished() ? future.result() : DeliveryOutcome::notDelivered(QStringLiteral("timed out"));
    }

    bool clipboardChanges(qint64 since)
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(board.changeCount() > since, 5000); }();
        return !QTest::currentTestFailed();
    }

    void holdAlt(bool down)
    {
        Display *display = activeWindow.display();
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Alt_L), down ? True : False, CurrentTime);
        XFlush(display);
        [&] { QTRY_COMPARE(keyboard.modifiersHeld(), down); }();
    }

    // Puts these formats on the clipboard from another application.
    bool copyWith(TargetApp *app, const QList<QPair<QString, QByteArray>> &formats)
    {
        const qint64 before = board.changeCount();
        QStringList copy{QStringLiteral("copy")};
        for (const auto &[format, bytes] : formats)
            copy << format << b64(bytes);
        app->send(copy.join(u' '));
        return app->awaitLine(QStringLiteral("copied")) && clipboardChanges(before);
    }

    std::optional<QString> dumpClipboard(TargetApp *app)
    {
        const qsizetype from = app->lines().size();
        app->send(QStringLiteral("dump"));
        return app->awaitLine(QStringLiteral("clipboard"), from);
    }

    // The plain text on the clipboard as another application reads it.
    QByteArray clipboardText(TargetApp *app)
    {
        const auto dump = dumpClipboard(app);
        return dump ? parseDump(*dump).value(QStringLiteral("text/plain")) : QByteArray("(no answer)");
    }

    // One target of a selection as another X client reads it (this process may serve it:
    // its event loop runs meanwhile); none when it is not offered or not sent.
    std::optional<QByteArray> readTarget(const char *selection, const QByteArray &target)
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                             QString::fromLatin1(selection), QStringLiteral("-t"),
                                             QString::fromLatin1(target)});
        if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000) || xclip.exitCode() != 0)
            return std::nullopt;
        return xclip.readAllStandardOutput();
    }

    // Enter confirms zenity's entry: it prints the text and exits.
    QString confirmZenity(TargetApp *zenity)
    {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        if (!zenity->process().waitForFinished(5000))
            return QStringLiteral("(zenity did not finish)");
        QString text = QString::fromUtf8(zenity->output());
        if (text.endsWith(u'\n'))
            text.chop(1);
        return text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(activeWindow.display(), "no X display");
        QVERIFY(trust.isTrusted());
    }

    void cleanup()
    {
        qDeleteAll(apps);
        apps.clear();
    }

    // A window that does not name its process (no _NET_WM_PID) is traced through its X
    // connection to the process behind it.
    void frontmostWithoutAProcessProperty()
    {
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
        XStoreName(display, window, "no pid");
        XMapRaised(display, window);
        XFlush(display);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(window)});
        QTRY_COMPARE(activeWindow.frontmostProcessID(), std::optional(qint32(QCoreApplication::applicationPid())));
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    // Asking for trust switches the accessibility bus on, so that applications started from
    // then on expose their fields.
    void requestTrustEnablesTheAccessibilityBus()
    {
        const auto property = [](const QStringList &call) {
            QProcess gdbus;
            gdbus.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                                             QStringLiteral("-d"), QStringLiteral("org.a11y.Bus"),
                                                             QStringLiteral("-o"), QStringLiteral("/org/a11y/bus"),
                                                             QStringLiteral("-m")} + call);
            gdbus.waitForFinished(5000);
            return gdbus.readAllStandardOutput();
        };
        const auto busEnabled = [&] {
            return property({QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("org.a11y.Status"),
                             QStringLiteral("IsEnabled")})
                .contains("true");
        };
        property({QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("org.a11y.Status"),
                  QStringLiteral("IsEnabled"), QStringLiteral("<false>")});
        QVERIFY(!busEnabled());
        QVERIFY(trust.requestTrust());
        QTRY_VERIFY(busEnabled());
    }

    // Both paths into both toolkits, replacing a selection; the clipboard is borrowed only
    // by the paste and then holds every format it held before.
    void delivers_data()
    {
        QTest::addColumn<App>("app");
        QTest::addColumn<bool>("accessible");
        QTest::addColumn<QString>("expected");

        QTest::newRow("GTK entry, direct") << App::gtkEntry << true << kText;
        QTest::newRow("GTK entry, paste") << App::gtkEntry << false << kText;
        QTest::newRow("Qt field, direct") << App::qtField << true << QStringLiteral("abc ") + kText;
        QTest::newRow("Qt field, paste") << App::qtField << false << QStringLiteral("abc ") + kText;
    }

    void delivers()
    {
        QFETCH(App, app);
        QFETCH(bool, accessible);
        QFETCH(QString, expected);

        // A second window holds what the user had copied and later shows what is there.
        TargetApp *witness = launchField(false);
        QVERIFY(witness);
        const qint64 beforeCopy = board.changeCount();
        QStringList copy{QStringLiteral("copy")};
        for (const auto &[format, bytes] : previousFormats())
            copy << format << b64(bytes);
        witness->send(copy.join(u' '));
        QVERIFY(witness->awaitLine(QStringLiteral("copied")));
        QVERIFY(clipboardChanges(beforeCopy));

        TargetApp *target = nullptr;
        if (app == App::gtkEntry) {
            // zenity selects its initial text: the delivery replaces it.
            target = launchZenity({QStringLiteral("--entry"), QStringLiteral("--entry-text=hello world")}, accessible);
        } else {
            target = launchField(accessible, QStringLiteral("abc def"));
            QVERIFY(target);
            target->send(QStringLiteral("select 4 7"));
            QVERIFY(target->awaitLine(QStringLiteral("selected")));
        }
        QVERIFY(inFront(target));
        if (accessible)
            QVERIFY(focusFound(target));
        else
            QVERIFY(!awaitFocus(elements, target->pid()));

        const qint64 beforeDelivery = board.changeCount();
        QFuture<DeliveryOutcome> future = inserter.deliver(kText, InsertionTarget{target->pid()}, InsertionMode::automatic, false);
        QCOMPARE(settle(future), DeliveryOutcome::inserted());
        if (accessible) // no keystroke: the clipboard was not borrowed
            QCOMPARE(board.changeCount(), beforeDelivery);

        if (app == App::gtkEntry)
            QCOMPARE(confirmZenity(target), expected);
        else
            QTRY_COMPARE(target->fieldText(), expected);

        const qsizetype from = witness->lines().size();
        witness->send(QStringLiteral("dump"));
        const auto dump = witness->awaitLine(QStringLiteral("clipboard"), from);
        QVERIFY(dump);
        const QMap<QString, QByteArray> now = parseDump(*dump);
        for (const auto &[format, bytes] : previousFormats())
            QCOMPARE(now.value(format), bytes);
    }

    // GTK's bridge offers each reader a private connection, which the GUI thread's loop would
    // also watch. However the two threads are scheduled, every insertion and every read of a
    // GTK field is answered while the GUI thread waits in its event loop, as Parlo's does.
    void gtkFieldAnswersEveryRequest()
    {
        TargetApp *zenity = launchZenity({QStringLiteral("--entry")});
        QVERIFY(inFront(zenity));
        QVERIFY(focusFound(zenity));
        const std::shared_ptr<FocusedElement> field = awaitFocus(elements, zenity->pid());
        QVERIFY(field);
        // Lost answers were a few in a hundred.
        const int rounds = 150;
        int unanswered = 0;
        for (int i = 0; i < rounds; ++i) {
            unanswered += !inLoop(field->setSelectedText(QStringLiteral("a"))).value_or(false);
            unanswered += !inLoop(field->text()).value_or(std::nullopt).has_value();
        }
        QCOMPARE(unanswered, 0);
        QCOMPARE(confirmZenity(zenity), QString(rounds, u'a'));
    }

    void newerCopyWithinTheDelayStays()
    {
        TargetApp *witness = launchField(false);
        QVERIFY(witness);
        const qint64 beforeCopy = board.changeCount();
        witness->send(QStringLiteral("copy text/plain ") + b64("copied before"));
        QVERIFY(clipboardChanges(beforeCopy));
        TargetApp *target = launchField(false);
        QVERIFY(target);
        QVERIFY(inFront(target));

        QFuture<DeliveryOutcome> future = inserter.deliver(kText, InsertionTarget{target->pid()}, InsertionMode::automatic, false);
        QTRY_COMPARE(target->fieldText(), kText);
        QVERIFY(!future.isFinished());
        witness->send(QStringLiteral("copy text/plain ") + b64("copied meanwhile"));
        QCOMPARE(settle(future), DeliveryOutcome::inserted());

        const qsizetype from = witness->lines().size();
        witness->send(QStringLiteral("dump"));
        const auto dump = witness->awaitLine(QStringLiteral("clipboard"), from);
        QVERIFY(dump);
        QCOMPARE(parseDump(*dump).value(QStringLiteral("text/plain")), QByteArray("copied meanwhile"));
    }

    void emptyClipboardKeepsTheText()
    {
        QGuiApplication::clipboard()->clear();
        QTRY_VERIFY(!board.string());
        TargetApp *target = launchField(false);
        QVERIFY(target);
        QVERIFY(inFront(target));
        QCOMPARE(settle(inserter.deliver(kText, InsertionTarget{target->pid()}, InsertionMode::automatic, false)),
                 DeliveryOutcome::inserted());
        QCOMPARE(target->fieldText(), kText);
        QCOMPARE(board.string(), kText);
    }

    void refuses_data()
    {
        QTest::addColumn<bool>("secureField");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<DeliveryOutcome>("outcome");

        QTest::newRow("secure field") << true << false << DeliveryOutcome::notDelivered(DeliveryMessages::secureField());
        QTest::newRow("secure field, fallback")
            << true << true << DeliveryOutcome::copiedToClipboard(DeliveryMessages::secureField());
        QTest::newRow("other app in front") << false << false << DeliveryOutcome::notDelivered(DeliveryMessages::appChanged());
        QTest::newRow("other app in front, fallback")
            << false << true << DeliveryOutcome::copiedToClipboard(DeliveryMessages::appChanged());
    }

    void refuses()
    {
        QFETCH(bool, secureField);
        QFETCH(bool, fallback);
        QFETCH(DeliveryOutcome, outcome);

        QGuiApplication::clipboard()->clear();
        QTRY_VERIFY(!board.string());
        qint32 target = 0;
        TargetApp *front = nullptr;
        if (secureField) {
            front = launchZenity({QStringLiteral("--password")});
            target = front->pid();
        } else {
            TargetApp *dictatedInto = launchField(true, QStringLiteral("untouched"));
            QVERIFY(dictatedInto);
            QVERIFY(inFront(dictatedInto));
            target = dictatedInto->pid();
            front = launchZenity({QStringLiteral("--entry")}); // comes to the front meanwhile
        }
        QVERIFY(inFront(front));
        QVERIFY(focusFound(front));

        QCOMPARE(settle(inserter.deliver(kText, InsertionTarget{target}, InsertionMode::automatic, fallback)), outcome);
        QCOMPARE(board.string(), fallback ? std::optional(kText) : std::nullopt);
        // Nothing was typed into the field in front.
        if (!secureField)
            QCOMPARE(confirmZenity(front), QString());
    }

    // Each terminal with the keystroke it pastes on by default: stock xterm (no extra
    // resources) takes Shift+Insert and pastes the primary selection, a VTE terminal takes
    // Control+Shift+V. The program in the terminal writes what it receives to a file; the
    // user's clipboard and selection come back afterwards.
    void pastesIntoATerminal_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<PasteKeys>("keys");
        QTest::newRow("xterm") << QStringLiteral("xterm") << PasteKeys::shiftInsert;
        QTest::newRow("VTE (sakura)") << QStringLiteral("sakura") << PasteKeys::controlShiftV;
    }

    void pastesIntoATerminal()
    {
        QFETCH(QString, program);
        QFETCH(PasteKeys, keys);
        if (program == u"sakura" && QStandardPaths::findExecutable(program).isEmpty())
            QFAIL("sakura is not installed (tools/setup.sh installs it)");

        TargetApp *witness = launchField(false);
        QVERIFY(witness);
        QVERIFY(copyWith(witness, {{QStringLiteral("text/plain"), "copied before"}}));
        QGuiApplication::clipboard()->setText(QStringLiteral("selected before"), QClipboard::Selection);

        QTemporaryDir dir;
        const QString received = dir.filePath(QStringLiteral("received"));
        const QString listening = dir.filePath(QStringLiteral("listening"));
        const int bytes = int(kText.toUtf8().size());
        const QString script =
            QStringLiteral("stty raw -echo; : > '%3'; head -c %1 | tee '%2'; sleep 30").arg(bytes).arg(received, listening);
        QStringList arguments;
        if (program == u"xterm")
            arguments << QStringLiteral("-u8") << QStringLiteral("-e") << QStringLiteral("sh") << QStringLiteral("-c") << script;
        else // one command line, split by the terminal
            arguments << QStringLiteral("-x") << QStringLiteral("sh -c \"%1\"").arg(script);
        TargetApp *terminal = launch(program, arguments);
        QVERIFY(inFront(terminal));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(listening), 10000);
        QCOMPARE(pasteKeysFor(activeWindow.activeWindowClass()), keys);
        // A VTE terminal shows its screen on the accessibility bus: the paste is read back
        // there (the program echoes what it receives, as a shell does).
        if (program == u"sakura")
            QVERIFY(focusFound(terminal));
        QCOMPARE(settle(inserter.deliver(kText, InsertionTarget{terminal->pid()}, InsertionMode::automatic, false)),
                 DeliveryOutcome::inserted());
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(received).size(), qint64(bytes), 5000);
        QFile file(received);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), kText);
        QCOMPARE(clipboardText(witness), QByteArray("copied before"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("selected before"));
    }

    // A terminal given keys it does not paste on (an xterm named as a VTE terminal gets
    // Control+Shift+V, which it reads as ^V, as on a Wayland desktop that took it for one):
    // nothing asks for the clipboard, so the paste is not reported as done and the transcript
    // stays on the clipboard, said so.
    void pasteNobodyAskedForStaysOnTheClipboard()
    {
        TargetApp *witness = launchField(false);
        QVERIFY(witness);
        QVERIFY(copyWith(witness, {{QStringLiteral("text/plain"), "copied before"}}));
        QTemporaryDir dir;
        const QString received = dir.filePath(QStringLiteral("received"));
        const QString listening = dir.filePath(QStringLiteral("listening"));
        const QString script = QStringLiteral("stty raw -echo; : > '%2'; cat > '%1'").arg(received, listening);
        TargetApp *terminal = launch(QStringLiteral("xterm"), {QStringLiteral("-name"), QStringLiteral("sakura"),
                                                               QStringLiteral("-class"), QStringLiteral("Sakura"),
                                                               QStringLiteral("-u8"), QStringLiteral("-e"),
                                                               QStringLiteral("sh"), QStringLiteral("-c"), script});
        QVERIFY(inFront(terminal));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(listening), 10000);
        QCOMPARE(pasteKeysFor(activeWindow.activeWindowClass()), PasteKeys::controlShiftV);

        QCOMPARE(settle(inserter.deliver(kText, InsertionTarget{terminal->pid()}, InsertionMode::automatic, false)),
                 DeliveryOutcome::copiedToClipboard(DeliveryMessages::pasteNotTaken()));
        QCOMPARE(clipboardText(witness), kText.toUtf8());
        QFile file(received);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(kText.toUtf8()));
    }

    // A clipboard owner outside Qt with rich formats and plain text under its own names, and
    // a primary selection of another client: after a paste into a terminal (Shift+Insert, the
    // primary selection borrowed too) or into a field (Control+V), each target either owner
    // offered reads back with its bytes. Control+V leaves the primary selection alone: its
    // owner never changes.
    void givesEveryOfferedTargetBack_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<Formats>("offered");
        const Formats rich{{"text/plain", "plain before"}, {"text/html", "<b>rich</b> before"}, {"image/png", pngBytes()}};
        const Formats gtk4{{"text/plain;charset=utf-8", "gtk before é"}, {"UTF8_STRING", "gtk before é"},
                           {"text/html", "<p>gtk</p>"}, {"image/png", pngBytes()}};
        QTest::newRow("xterm, text/plain beside rich formats") << true << rich;
        QTest::newRow("xterm, GTK 4 text") << true << gtk4;
        QTest::newRow("Qt field, text/plain beside rich formats") << false << rich;
        QTest::newRow("Qt field, GTK 4 text") << false << gtk4;
    }

    void givesEveryOfferedTargetBack()
    {
        QFETCH(bool, terminal);
        QFETCH(Formats, offered);

        TargetApp *target = nullptr;
        QTemporaryDir dir;
        const QString received = dir.filePath(QStringLiteral("received"));
        const QString listening = dir.filePath(QStringLiteral("listening"));
        const int bytes = int(kText.toUtf8().size());
        if (terminal) {
            const QString script = QStringLiteral("stty raw -echo; : > '%3'; head -c %1 | tee '%2'; sleep 30")
                                       .arg(bytes)
                                       .arg(received, listening);
            target = launch(QStringLiteral("xterm"), {QStringLiteral("-u8"), QStringLiteral("-e"), QStringLiteral("sh"),
                                                      QStringLiteral("-c"), script});
            QVERIFY(inFront(target));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(listening), 10000);
        } else {
            target = launchField(false);
            QVERIFY(target);
            QVERIFY(inFront(target));
        }
        // Taken after the target started: a terminal's or field's focus may claim the selection.
        const qint64 before = board.changeCount();
        BareOwner clipboard(offered, "CLIPBOARD");
        BareOwner primary({{"UTF8_STRING", "selected before"}, {"text/html", "<u>selected</u>"}}, "PRIMARY");
        QVERIFY2(clipboard.owning() && primary.owning(), "needs the desktop session's X server");
        QVERIFY(clipboardChanges(before));
        const Window primaryOwner = XGetSelectionOwner(activeWindow.display(), XInternAtom(activeWindow.display(), "PRIMARY", False));

        QCOMPARE(settle(inserter.deliver(kText, InsertionTarget{target->pid()}, InsertionMode::automatic, false)),
                 DeliveryOutcome::inserted());
        if (terminal) {
            QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(received).size(), qint64(bytes), 5000);
            QFile file(received);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(file.readAll()), kText);
        } else {
            QTRY_COMPARE(target->fieldText(), kText);
        }

        for (const auto &[name, content] : offered)
            QCOMPARE(readTarget("clipboard", name), std::optional(content));
        QCOMPARE(readTarget("primary", "UTF8_STRING"), std::optional(QByteArray("selected before")));
        QCOMPARE(readTarget("primary", "text/html"), std::optional(QByteArray("<u>selected</u>")));
        if (!terminal)
            QCOMPARE(XGetSelectionOwner(activeWindow.display(), XInternAtom(activeWindow.display(), "PRIMARY", False)),
                     primaryOwner);
    }

    // Alt held when the text is ready; meanwhile a password dialog comes up in front. The
    // paste waits for the key, looks again, and refuses: nothing reaches the password field.
    void passwordDialogRaisedDuringTheWait()
    {
        QGuiApplication::clipboard()->clear();
        TargetApp *target = launchField(false); // pasted into: the paste is what waits
        QVERIFY(target);
        QVERIFY(inFront(target));
        holdAlt(true);

        QFuture<DeliveryOutcome> future = inserter.deliver(kText, InsertionTarget{target->pid()}, InsertionMode::automatic, false);
        TargetApp *password = launchZenity({QStringLiteral("--password")});
        QVERIFY(inFront(password));
        QVERIFY(focusFound(password));
        QVERIFY(!future.isFinished());
        holdAlt(false);

        QCOMPARE(settle(future), DeliveryOutcome::notDelivered(DeliveryMessages::appChanged()));
        QCOMPARE(confirmZenity(password), QString());
        QCOMPARE(target->fieldText(), QString());
        QVERIFY(!board.string());
    }

    // Alt held past the bound: nothing is pasted and the dictation is on the clipboard.
    void modifiersHeldPastTheBound()
    {
        TargetApp *witness = launchField(false);
        QVERIFY(witness);
        QVERIFY(copyWith(witness, {{QStringLiteral("text/plain"), "copied before"}}));
        TargetApp *target = launchField(false);
        QVERIFY(target);
        QVERIFY(inFront(target));
        holdAlt(true);
        QFuture<DeliveryOutcome> future = inserter.deliver(kText, InsertionTarget{target->pid()}, InsertionMode::automatic, false);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), int(TextInserter::kModifierWait.count()) + 5000); }();
        holdAlt(false);
        QCOMPARE(future.result(), DeliveryOutcome::copiedToClipboard());
        QCOMPARE(target->fieldText(), QString());
        QCOMPARE(clipboardText(witness), kText.toUtf8());
    }

    // The clipboard's owner is stopped: the snapshot gives up in bounded time, the paste goes
    // ahead, and the transcript stays on the clipboard (there was nothing readable to give
    // back), which the user is told.
    void stoppedClipboardOwner()
    {
        TargetApp *owner = launchField(false);
        QVERIFY(owner);
        QVERIFY(copyWith(owner, previousFormats()));
        TargetApp *target = launchField(false);
        QVERIFY(target);
        QVERIFY(inFront(target));
        ::kill(owner->pid(), SIGSTOP);
        auto resume = qScopeGuard([&] { ::kill(owner->pid(), SIGCONT); });

        QCOMPARE(settle(inserter.deliver(kText, InsertionTarget{target->pid()}, InsertionMode::automatic, false)),
                 DeliveryOutcome::inserted(DeliveryMessages::clipboardNotRestored()));
        QTRY_COMPARE(target->fieldText(), kText);
        QCOMPARE(board.string(), kText);
    }

    // The restored clipboard lists each target once: the selection protocol's own targets
    // are Qt's to offer, not copied as data.
    void restoredClipboardListsEachTargetOnce()
    {
        TargetApp *witness = launchField(false);
        QVERIFY(witness);
        QVERIFY(copyWith(witness, previousFormats()));
        TargetApp *target = launchField(false);
        QVERIFY(target);
        QVERIFY(inFront(target));
        QCOMPARE(settle(inserter.deliver(kText, InsertionTarget{target->pid()}, InsertionMode::automatic, false)),
                 DeliveryOutcome::inserted());
        QTRY_COMPARE(target->fieldText(), kText);

        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                             QStringLiteral("clipboard"), QStringLiteral("-t"), QStringLiteral("TARGETS")});
        // This process serves the clipboard now: its event loop must run meanwhile.
        QVERIFY(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
        const QStringList targets = QString::fromUtf8(xclip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(targets.contains(QStringLiteral("image/png")), qPrintable(targets.join(u' ')));
        QCOMPARE(QSet<QString>(targets.cbegin(), targets.cend()).size(), targets.size());
        const auto now = parseDump(*dumpClipboard(witness));
        for (const auto &[format, bytes] : previousFormats())
            QCOMPARE(now.value(format), bytes);
    }

    // The paste waits for the user's modifier keys: posted while Alt is held, Control+V
    // would arrive as Control+Alt+V, which pastes nothing.
    void pasteWaitsForHeldModifiers()
    {
        TargetApp *target = launchField(false);
        QVERIFY(target);
        QVERIFY(inFront(target));
        Display *display = activeWindow.display();
        const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
        XTestFakeKeyEvent(display, alt, True, CurrentTime);
        XFlush(display);
        QTRY_VERIFY(keyboard.modifiersHeld());

        QFuture<DeliveryOutcome> future = inserter.deliver(kText, InsertionTarget{target->pid()}, InsertionMode::automatic, false);
        QTest::qWait(300);
        QCOMPARE(target->fieldText(), QString());
        XTestFakeKeyEvent(display, alt, False, CurrentTime);
        XFlush(display);
        QCOMPARE(settle(future), DeliveryOutcome::inserted());
        QTRY_COMPARE(target->fieldText(), kText);
    }
};

QTEST_MAIN(TestDeliveryDesktop)
#include "TestDeliveryDesktop.moc"
