/*
 * Exercises SingleInstance: where locate puts the socket for each mix of runtime folder, fallback
 * folder and display, and the round trip from send or deliver to commandReceived. It also covers
 * the limit on overlong lines, how absent, stale, slow and silent listeners are told apart, taking
 * over a stale socket file, and the mapping from options to commands. Each test works in its own
 * QTemporaryDir. The listener runs on the main thread while senders run on a second thread,
 * because a sender waits for an answer. QTRY macros keep the main event loop serving the socket
 * until the sending thread finishes.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Needed so that QSignalSpy arguments and the Delivery data column can hold these enums.
Q_DECLARE_METATYPE(SingleInstance::Command)
Q_DECLARE_METATYPE(SingleInstance::Delivery)

namespace {

void makeFolder(const QString &path, mode_t mode)
{
    // A failing QVERIFY or QCOMPARE here returns only from this helper; the failure is still
    // recorded for the test.
    QVERIFY(QDir().mkpath(path));
    // chmod after mkpath sets the exact mode, including the sticky bit in 01777, whatever the
    // umask is.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A socket file nobody listens on any more, as a crashed instance leaves it.
void leaveStaleSocket(const QString &path)
{
    // bind creates the socket file, and closing without listening leaves a file that refuses
    // connections.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // qstrncpy truncates to sun_path and always terminates the string.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void socketLivesInAPrivateFolderNamedPerDisplay_data()
    {
        // "private" makes the runtime folder 0700, "open" makes it 0755, and "unset" passes no
        // runtime folder; fallbackSetup is what exists at tmp/parlo-<uid> before locate runs.
        QTest::addColumn<QString>("runtimeSetup"); // "private", "open", "unset"
        QTest::addColumn<QString>("fallbackSetup"); // "none", "private", "open", "link", "foreign"
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("x11");
        QTest::addColumn<QString>("expected"); // relative to the scratch folder; "" = refused

        // When both are set, Wayland names the socket; X11 is used only without it.
        QTest::newRow("runtime folder, Wayland") << "private" << "none" << "wayland-1" << ":0" << "run/parlo-wayland-1.socket";
        // Only the last path component of an absolute Wayland display is used in the name.
        QTest::newRow("runtime folder, absolute Wayland path")
            << "private" << "none" << "/somewhere/wayland-7" << "" << "run/parlo-wayland-7.socket";
        // The X11 display ":1.0" loses its colon, giving "x11-1.0".
        QTest::newRow("runtime folder, X11") << "private" << "none" << "" << ":1.0" << "run/parlo-x11-1.0.socket";
        QTest::newRow("no display") << "private" << "none" << "" << "" << "run/parlo-no-display.socket";
        QTest::newRow("no runtime folder: own private fallback")
            << "unset" << "none" << "" << ":0" << "tmp/parlo-UID/parlo-x11-0.socket";
        QTest::newRow("runtime folder others can enter: fallback")
            << "open" << "none" << "" << ":0" << "tmp/parlo-UID/parlo-x11-0.socket";
        QTest::newRow("fallback already made by us") << "unset" << "private" << "" << ":0" << "tmp/parlo-UID/parlo-x11-0.socket";
        // The last three rows expect a refusal: an empty path and a problem that names the
        // fallback folder.
        QTest::newRow("fallback open to others") << "unset" << "open" << "" << ":0" << "";
        QTest::newRow("fallback is a link") << "unset" << "link" << "" << ":0" << "";
        QTest::newRow("fallback made by another user") << "unset" << "foreign" << "" << ":0" << "";
    }

    void socketLivesInAPrivateFolderNamedPerDisplay()
    {
        QFETCH(QString, runtimeSetup);
        QFETCH(QString, fallbackSetup);
        QFETCH(QString, wayland);
        QFETCH(QString, x11);
        QFETCH(QString, expected);

        QTemporaryDir scratch;
        const QString root = scratch.path();
        const uid_t uid = ::getuid();
        QString runtime;
        if (runtimeSetup != QLatin1String("unset")) {
            runtime = root + QStringLiteral("/run");
            makeFolder(runtime, runtimeSetup == QLatin1String("private") ? 0700 : 0755);
        }
        const QString tmp = root + QStringLiteral("/tmp");
        // Made like /tmp, writable by everyone with the sticky bit set.
        makeFolder(tmp, 01777);
        // A folder of ours stands for another user's when we ask as another uid.
        const uid_t asking = fallbackSetup == QLatin1String("foreign") ? uid + 1 : uid;
        const QString fallback = QStringLiteral("%1/parlo-%2").arg(tmp).arg(asking);
        if (fallbackSetup == QLatin1String("private") || fallbackSetup == QLatin1String("foreign"))
            makeFolder(fallback, 0700);
        else if (fallbackSetup == QLatin1String("open"))
            makeFolder(fallback, 0777);
        else if (fallbackSetup == QLatin1String("link")) {
            makeFolder(root + QStringLiteral("/elsewhere"), 0700);
            QVERIFY(QFile::link(root + QStringLiteral("/elsewhere"), fallback));
        }

        const auto location = SingleInstance::locate(runtime, wayland, x11, tmp, asking);
        if (expected.isEmpty()) {
            QVERIFY(location.path.isEmpty());
            QVERIFY(location.problem.contains(fallback));
            return;
        }
        // "UID" in the expected path is replaced with the real uid; refused rows returned earlier
        // and never reach this.
        QCOMPARE(location.path, root + u'/' + QString(expected).replace(QLatin1String("UID"), QString::number(uid)));
        QVERIFY(location.problem.isEmpty());
        struct stat info = {};
        // lstat, so a link in place of the folder would not count as a directory; the folder that
        // holds the socket, including a fallback made by locate, must be a directory with mode
        // exactly 0700.
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(location.path).path()).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }

    void commandsReachTheRunningInstance()
    {
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("parlo-test.socket"));
        SingleInstance client(path);
        // send reports failure when no socket is listening.
        QVERIFY(!client.send(SingleInstance::Command::toggle)); // nobody listens yet

        SingleInstance running(path);
        QVERIFY(running.listen());
        // A second listen on the same path fails while the first instance lives.
        QVERIFY(!SingleInstance(path).listen()); // the name is taken by a live instance
        QFileInfo socketFile(path);
        QCOMPARE(socketFile.ownerId(), ::getuid());
        // The socket file belongs to this user, and other users can neither read nor write it.
        QVERIFY(!(socketFile.permissions() & (QFile::ReadOther | QFile::WriteOther)));

        QSignalSpy received(&running, &SingleInstance::commandReceived);
        const SingleInstance::Command commands[] = {SingleInstance::Command::reopen, SingleInstance::Command::toggle,
                                                    SingleInstance::Command::start, SingleInstance::Command::stop,
                                                    SingleInstance::Command::cancel};
        // The client waits for the answer, so the running instance has to be serving meanwhile:
        // send from a second thread.
        for (const auto command : commands) {
            bool answered = false;
            // send waits for the answer, so it runs on its own thread while QTRY_VERIFY keeps the
            // main event loop serving the listener.
            std::unique_ptr<QThread> thread(QThread::create([&] { answered = SingleInstance(path).send(command); }));
            thread->start();
            QTRY_VERIFY(thread->isFinished());
            QVERIFY(answered);
        }
        // All five commands arrive once each, in the order sent.
        QCOMPARE(received.count(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(received.at(i).at(0).value<SingleInstance::Command>(), commands[i]);
    }

    // Any program of the user's may connect: a line that never ends must not grow Parlo
    // without bound, and a command buried past the limit is not carried out.
    void overlongLinesCloseTheConnection_data()
    {
        QTest::addColumn<QByteArray>("payload");
        // 8 MiB of data with no newline.
        const QByteArray filler(8 * 1024 * 1024, 'x');
        QTest::newRow("no newline") << filler;
        // "toggle" followed by 8 MiB of spaces and then a newline, so the line ends only after the
        // limit has been passed.
        QTest::newRow("command padded past the limit") << QByteArray("toggle") + QByteArray(filler.size(), ' ') + '\n';
    }
    void overlongLinesCloseTheConnection()
    {
        QFETCH(QByteArray, payload);
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("parlo-test.socket"));
        SingleInstance running(path);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::commandReceived);

        QLocalSocket client;
        client.connectToServer(path);
        QVERIFY(client.waitForConnected(5000));
        client.write(payload);
        // The instance must drop the connection itself; the long timeout allows for writing the
        // whole payload.
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 30000);
        // No command reached commandReceived, not even the padded "toggle".
        QCOMPARE(received.count(), 0);

        // The instance goes on serving everybody else.
        bool answered = false;
        std::unique_ptr<QThread> thread(
            QThread::create([&] { answered = SingleInstance(path).send(SingleInstance::Command::toggle); }));
        thread->start();
        QTRY_VERIFY(thread->isFinished());
        QVERIFY(answered);
        // The one command counted is the toggle sent after the dropped connection.
        QCOMPARE(received.count(), 1);
    }

    // `parlo --toggle` tells a Parlo that isn't there from one that is slow to answer, and
    // a slow one still gets the command, once.
    void deliveryTellsAbsentFromSlow_data()
    {
        // "none" has no socket file, "stale" leaves one from leaveStaleSocket, "slow" answers
        // after a delay, and "silent" reads but never answers.
        QTest::addColumn<QString>("listener"); // none, stale, slow, silent
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<SingleInstance::Delivery>("delivery");
        QTest::addColumn<int>("commandsSeen");
        using D = SingleInstance::Delivery;
        QTest::newRow("no socket file") << "none" << SingleInstance::kAnswerTimeoutMs << D::nobodyListens << 0;
        QTest::newRow("socket of a crashed instance") << "stale" << SingleInstance::kAnswerTimeoutMs << D::nobodyListens << 0;
        // Slower than a second: under load a running Parlo took that long.
        QTest::newRow("slow to answer") << "slow" << SingleInstance::kAnswerTimeoutMs << D::answered << 1;
        // The short 500 ms timeout keeps the silent case quick; the command is still read once,
        // but the result is noAnswer.
        QTest::newRow("never answers") << "silent" << 500 << D::noAnswer << 1;
    }
    void deliveryTellsAbsentFromSlow()
    {
        QFETCH(QString, listener);
        QFETCH(int, timeoutMs);
        QFETCH(SingleInstance::Delivery, delivery);
        QFETCH(int, commandsSeen);
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("parlo-test.socket"));
        if (listener == u"stale")
            leaveStaleSocket(path);
        // A bare QLocalServer, not a SingleInstance, so that the timing of the answer is set by
        // this test.
        QLocalServer server;
        QList<QByteArray> lines;
        if (listener == u"slow" || listener == u"silent") {
            QVERIFY(server.listen(path));
            connect(&server, &QLocalServer::newConnection, &server, [&] {
                QLocalSocket *socket = server.nextPendingConnection();
                connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
                    while (socket->canReadLine())
                        lines << socket->readLine();
                    if (listener == u"slow")
                        QTimer::singleShot(1500, socket, [socket] { socket->write("ok\n"); });
                });
            });
        }
        std::optional<SingleInstance::Delivery> result;
        std::unique_ptr<QThread> thread(QThread::create(
            [&] { result = SingleInstance(path).deliver(SingleInstance::Command::toggle, timeoutMs); }));
        thread->start();
        // Allows 10 seconds beyond the delivery timeout for the thread to finish.
        QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), timeoutMs + 10000);
        QVERIFY(result.has_value());
        QCOMPARE(*result, delivery);
        // The number of lines read shows that the command was sent once, or not at all.
        QCOMPARE(lines.size(), commandsSeen);
        if (commandsSeen)
            QCOMPARE(lines.first(), QByteArray("toggle\n"));
    }

    void aStaleSocketIsTakenOver()
    {
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("parlo-test.socket"));
        leaveStaleSocket(path);
        // The stale file makes send fail, and the listen that follows still succeeds on the same
        // path.
        QVERIFY(!SingleInstance(path).send(SingleInstance::Command::reopen));
        SingleInstance running(path);
        QVERIFY(running.listen());
    }

    void commandLineOptions()
    {
        QCOMPARE(SingleInstance::commandForOption(QStringLiteral("--toggle")), SingleInstance::Command::toggle);
        QCOMPARE(SingleInstance::commandForOption(QStringLiteral("--start")), SingleInstance::Command::start);
        QCOMPARE(SingleInstance::commandForOption(QStringLiteral("--stop")), SingleInstance::Command::stop);
        QCOMPARE(SingleInstance::commandForOption(QStringLiteral("--cancel")), SingleInstance::Command::cancel);
        // Only exact long options map to commands: --reopen, the bare word, a single dash or an
        // extra letter give nothing.
        for (const char *other : {"--reopen", "toggle", "--help", "--version", "-toggle", "--toggles"})
            QVERIFY2(!SingleInstance::commandForOption(QString::fromLatin1(other)), other);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
