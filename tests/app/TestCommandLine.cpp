// The real parlo binary's command line against an instance listening where it looks.
#include "app/SingleInstance.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Registers the enum with the meta-type system so that QSignalSpy's recorded arguments can be
// turned back into a Command with value<SingleInstance::Command>().
Q_DECLARE_METATYPE(SingleInstance::Command)

namespace {

// One option as documented: "--transcribe FILE" and its description, in plain words.
using Entry = std::pair<QString, QString>;

// A roff line in plain text: .BR \-\-help ", " \-h is "--help, -h"; the font macros join
// their arguments without spaces.
QString plainRoff(const QString &line)
{
    QString text = line;
    if (text.startsWith(u'.')) {
        // Drops the macro name and keeps the rest of the line, so ".BR \-\-help ", " \-h" leaves
        // "\-\-help ", " \-h".
        const QString arguments = text.section(u' ', 1);
        text.clear();
        // Each match is either a quoted run, kept without its quotes (capture 1), or a run of
        // non-spaces (capture 2); gluing them together with nothing between gives "\-\-help, \-h".
        static const QRegularExpression argument(u"\"([^\"]*)\"|(\\S+)"_qs);
        for (auto it = argument.globalMatch(arguments); it.hasNext();) {
            const auto match = it.next();
            text += match.hasCaptured(1) ? match.captured(1) : match.captured(2);
        }
    }
    // Applies to plain text lines as well as macro lines, turning roff's escaped hyphen into a
    // plain one.
    return text.replace(u"\\-"_qs, u"-"_qs);
}

// The OPTIONS section of the manual page: each ".TP" entry up to the next macro that is not a
// font change.
QList<Entry> manualPageOptions(const QString &page)
{
    QList<Entry> entries;
    bool inOptions = false;
    // The entry being gathered; it is empty outside a ".TP" item, and text lines are then ignored.
    std::optional<Entry> entry;
    bool tagLine = false;
    for (const QString &line : page.split(u'\n')) {
        if (line.startsWith(u".SH ")) {
            // Every ".SH" heading switches the section, so only lines between ".SH OPTIONS" and
            // the next heading are read.
            inOptions = line == u".SH OPTIONS";
            continue;
        }
        if (!inOptions)
            continue;
        // Font macros carry the tag or description text, so they do not end an entry; only other
        // macros do.
        const bool fontMacro = QRegularExpression(u"^\\.(B|I|BR|BI|IR|RB|IB|RI)\\b"_qs).match(line).hasMatch();
        // Any other macro closes the open entry, and only ".TP" opens a new one, so text after
        // ".PP" and similar macros is dropped.
        if (line.startsWith(u'.') && !fontMacro) {
            // simplified() removes the leading space added when each description line is joined
            // and collapses whitespace runs, so the text can equal helpOptions' result.
            if (entry)
                entries << Entry{entry->first, entry->second.simplified()};
            entry.reset();
            if (line == u".TP") {
                entry = Entry{};
                tagLine = true;
            }
            continue;
        }
        if (!entry)
            continue;
        // The first text line after ".TP" is the tag (option and value name); every later line
        // adds to the description.
        if (tagLine) {
            entry->first = plainRoff(line);
            tagLine = false;
        } else {
            entry->second += u' ' + plainRoff(line);
        }
    }
    // Keeps an entry that was still open when the lines ran out.
    if (entry)
        entries << Entry{entry->first, entry->second.simplified()};
    return entries;
}

// The "Options:" section of --help: an entry per line that starts with a dash after the
// indent, its description beside it and on the more deeply indented lines below.
QList<Entry> helpOptions(const QString &help)
{
    QList<Entry> entries;
    bool inOptions = false;
    for (const QString &line : help.split(u'\n')) {
        if (line == u"Options:") {
            inOptions = true;
            continue;
        }
        if (!inOptions)
            continue;
        // A blank line ends the Options section.
        if (line.isEmpty())
            break;
        // Entry lines have a two-space indent followed by a dash. Deeper-indented lines continue
        // the previous description, and lines that come before any entry are skipped.
        if (line.startsWith(u"  -")) {
            // The tag ends at the first double space after the indent. For "  -h, --help  Displays
            // help." the gap is 12, the tag is mid(2, 10) = "-h, --help", and the description is "
            // Displays help.", which is trimmed below.
            const qsizetype gap = line.indexOf(u"  "_qs, 2);
            entries << Entry{line.mid(2, gap < 0 ? -1 : gap - 2), gap < 0 ? QString() : line.mid(gap)};
        } else if (!entries.isEmpty()) {
            entries.last().second += u' ' + line;
        }
        // Simplifying after every line trims the padding left by mid(gap) and by joined
        // continuation lines.
        if (!entries.isEmpty())
            entries.last().second = entries.last().second.simplified();
    }
    return entries;
}

} // namespace

// Runs the built parlo binary as a child process against a SingleInstance that this test process
// listens on, inside a scratch runtime folder.
class TestCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_scratch;
    // Shared by the child processes and socketPath(), so the child looks for the socket where the
    // test listens.
    QProcessEnvironment m_environment;

    struct Run
    {
        // Stays -1 when the child timed out or did not exit normally.
        int exitCode = -1;
        QString out, err;
    };

    // Runs parlo while the test's event loop keeps serving the socket.
    Run parlo(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral(PARLO_BINARY), arguments);
        Run run;
        // qWaitFor keeps the event loop running while it polls, so the in-process SingleInstance
        // can accept and answer the child's connection; a blocking wait would stall both sides.
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000)) {
            process.kill();
            process.waitForFinished();
            // On a timeout the child is killed and an empty Run is returned, whose exit code of -1
            // fails the caller's checks.
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    QString socketPath() const
    {
        // Passes the runtime folder and Wayland name from the child's environment, with no X11
        // display or fallback folder, to get the path the child computes.
        return SingleInstance::locate(m_environment.value(QStringLiteral("XDG_RUNTIME_DIR")),
                                      m_environment.value(QStringLiteral("WAYLAND_DISPLAY")), {}, {}, ::getuid())
            .path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString runtime = m_scratch.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-command-test"));
        // The child sees no X11 display, which matches the empty X11 argument used in
        // socketPath().
        m_environment.remove(QStringLiteral("DISPLAY"));
        // Confirms that locate accepted the scratch runtime folder and did not fall back.
        QVERIFY(socketPath().startsWith(runtime));
    }

    void helpPrintsUsageWithoutTouchingTheRunningInstance()
    {
        SingleInstance running(socketPath());
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::commandReceived);
        for (const char *option : {"--help", "-h"}) {
            const Run run = parlo({QString::fromLatin1(option)});
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.out.startsWith(QLatin1String("Usage: parlo")), qPrintable(run.out));
            for (const char *documented : {"--toggle", "--start", "--stop", "--cancel", "--transcribe", "--version"})
                QVERIFY2(run.out.contains(QLatin1String(documented)), documented);
            QVERIFY(run.err.isEmpty());
        }
        // Neither --help nor -h may send anything to the running instance.
        QCOMPARE(received.count(), 0);
    }

    // --help and the manual page list the same options, with the same value names and words.
    void helpAndTheManualPageAgree()
    {
        QFile page(QStringLiteral(PARLO_MANUAL_PAGE));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QList<Entry> documented = manualPageOptions(QString::fromUtf8(page.readAll()));
        // A lower bound, so a parser that finds no options cannot pass with two empty lists.
        QVERIFY(documented.size() >= 9);
        const Run run = parlo({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        const QList<Entry> listed = helpOptions(run.out);
        // Walks to the end of the longer list; value(i) gives an empty Entry past the end, so an
        // option that only one side lists fails the comparison.
        for (qsizetype i = 0; i < std::max(documented.size(), listed.size()); ++i) {
            const Entry manual = documented.value(i), help = listed.value(i);
            QCOMPARE(help.first, manual.first);
            QCOMPARE(help.second, manual.second);
        }
    }

    void dictationCommandsReachTheRunningInstance()
    {
        SingleInstance running(socketPath());
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::commandReceived);
        const std::pair<const char *, SingleInstance::Command> cases[] = {
            {"--toggle", SingleInstance::Command::toggle},
            {"--start", SingleInstance::Command::start},
            {"--stop", SingleInstance::Command::stop},
            {"--cancel", SingleInstance::Command::cancel},
        };
        for (const auto &[option, command] : cases) {
            const Run run = parlo({QString::fromLatin1(option)});
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.out.isEmpty() && run.err.isEmpty(), qPrintable(run.out + run.err));
            // Each invocation delivers exactly one command, and takeFirst() empties the spy before
            // the next case.
            QCOMPARE(received.count(), 1);
            QCOMPARE(received.takeFirst().at(0).value<SingleInstance::Command>(), command);
        }
    }

    void aCommandWithoutRunningInstanceSaysSo()
    {
        // No SingleInstance listens in this test, so the child finds nobody and exits with status
        // 1, writing this message to standard error.
        const Run run = parlo({QStringLiteral("--toggle")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("Parlo isn't running in this desktop session; start it first.\n"));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
