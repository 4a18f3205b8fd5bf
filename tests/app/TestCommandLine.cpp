// The real parlo binary's command line against an instance listening where it looks.
#include "app/SingleInstance.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(SingleInstance::Command)

class TestCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_scratch;
    QProcessEnvironment m_environment;

    struct Run
    {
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
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    QString socketPath() const
    {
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
        m_environment.remove(QStringLiteral("DISPLAY"));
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
        QCOMPARE(received.count(), 0);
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
            QCOMPARE(received.count(), 1);
            QCOMPARE(received.takeFirst().at(0).value<SingleInstance::Command>(), command);
        }
    }

    void aCommandWithoutRunningInstanceSaysSo()
    {
        const Run run = parlo({QStringLiteral("--toggle")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("Parlo isn't running in this desktop session; start it first.\n"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
