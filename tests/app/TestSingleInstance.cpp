#include "app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(SingleInstance::Command)

namespace {

void makeFolder(const QString &path, mode_t mode)
{
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A socket file nobody listens on any more, as a crashed instance leaves it.
void leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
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
        QTest::addColumn<QString>("runtimeSetup"); // "private", "open", "unset"
        QTest::addColumn<QString>("fallbackSetup"); // "none", "private", "open", "link", "foreign"
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("x11");
        QTest::addColumn<QString>("expected"); // relative to the scratch folder; "" = refused

        QTest::newRow("runtime folder, Wayland") << "private" << "none" << "wayland-1" << ":0" << "run/parlo-wayland-1.socket";
        QTest::newRow("runtime folder, absolute Wayland path")
            << "private" << "none" << "/somewhere/wayland-7" << "" << "run/parlo-wayland-7.socket";
        QTest::newRow("runtime folder, X11") << "private" << "none" << "" << ":1.0" << "run/parlo-x11-1.0.socket";
        QTest::newRow("no display") << "private" << "none" << "" << "" << "run/parlo-no-display.socket";
        QTest::newRow("no runtime folder: own private fallback")
            << "unset" << "none" << "" << ":0" << "tmp/parlo-UID/parlo-x11-0.socket";
        QTest::newRow("runtime folder others can enter: fallback")
            << "open" << "none" << "" << ":0" << "tmp/parlo-UID/parlo-x11-0.socket";
        QTest::newRow("fallback already made by us") << "unset" << "private" << "" << ":0" << "tmp/parlo-UID/parlo-x11-0.socket";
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
        QCOMPARE(location.path, root + u'/' + QString(expected).replace(QLatin1String("UID"), QString::number(uid)));
        QVERIFY(location.problem.isEmpty());
        struct stat info = {};
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(location.path).path()).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }

    void commandsReachTheRunningInstance()
    {
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("parlo-test.socket"));
        SingleInstance client(path);
        QVERIFY(!client.send(SingleInstance::Command::toggle)); // nobody listens yet

        SingleInstance running(path);
        QVERIFY(running.listen());
        QVERIFY(!SingleInstance(path).listen()); // the name is taken by a live instance
        QFileInfo socketFile(path);
        QCOMPARE(socketFile.ownerId(), ::getuid());
        QVERIFY(!(socketFile.permissions() & (QFile::ReadOther | QFile::WriteOther)));

        QSignalSpy received(&running, &SingleInstance::commandReceived);
        const SingleInstance::Command commands[] = {SingleInstance::Command::reopen, SingleInstance::Command::toggle,
                                                    SingleInstance::Command::start, SingleInstance::Command::stop,
                                                    SingleInstance::Command::cancel};
        // The client waits for the answer, so the running instance has to be serving meanwhile:
        // send from a second thread.
        for (const auto command : commands) {
            bool answered = false;
            std::unique_ptr<QThread> thread(QThread::create([&] { answered = SingleInstance(path).send(command); }));
            thread->start();
            QTRY_VERIFY(thread->isFinished());
            QVERIFY(answered);
        }
        QCOMPARE(received.count(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(received.at(i).at(0).value<SingleInstance::Command>(), commands[i]);
    }

    void aStaleSocketIsTakenOver()
    {
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("parlo-test.socket"));
        leaveStaleSocket(path);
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
        for (const char *other : {"--reopen", "toggle", "--help", "--version", "-toggle", "--toggles"})
            QVERIFY2(!SingleInstance::commandForOption(QString::fromLatin1(other)), other);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
