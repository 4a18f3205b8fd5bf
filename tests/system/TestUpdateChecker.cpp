/*
 * Runs UpdateChecker against a local HTTP server that answers /releases/latest.json with a reply
 * each test sets beforehand. Most tests build a checker on feed(), call checkForUpdates and wait
 * on checkFinished, then read the Result out of the signal spy. The cases cover version
 * comparison, unreadable or non-HTTPS release data, HTTP errors, server text shown as plain text,
 * oversized bodies, automatic checks and which feed addresses are accepted. The server is started
 * once and shared, so each test overwrites the same path's reply.
 */
#include "LoopbackHttpServer.h"
#include "system/UpdateChecker.h"
#include "ui/menubar/MenuBar.h"

#include <QMessageBox>

#include <QSignalSpy>
#include <QTest>

using Kind = UpdateChecker::Result::Kind;
// Lets the spy's QVariant hold a Result, so value<UpdateChecker::Result>() can read it back.
Q_DECLARE_METATYPE(UpdateChecker::Result)

class TestUpdateChecker : public QObject
{
    Q_OBJECT

    LoopbackHttpServer m_server;

    // Must come out as the path given to setReply, /releases/latest.json, or the checker would ask
    // for a path with no canned reply.
    QUrl feed() const { return m_server.url(QStringLiteral("releases")).resolved(QUrl(QStringLiteral("latest.json"))); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void userInitiatedCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("current");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("message");
        const QByteArray release = "{\"version\": \"0.10.0\", \"url\": \"https://example.org/parlo/0.10.0\"}";
        // Compared as text "0.10.0" sorts before "0.9.3"; compared part by part, 10 > 9, so this
        // is an update.
        QTest::newRow("newer, compared as numbers") << 200 << release << "0.9.3" << Kind::updateAvailable
                                                    << "Parlo 0.10.0 is available. You have version 0.9.3.";
        QTest::newRow("same") << 200 << release << "0.10.0" << Kind::upToDate << "Parlo 0.10.0 is the newest version.";
        // The running 1.0 is newer than the feed's 0.10.0, so the message names the running
        // version, not the feed's.
        QTest::newRow("older feed") << 200 << release << "1.0" << Kind::upToDate << "Parlo 1.0 is the newest version.";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "0.1.0" << Kind::failed
                                  << "Couldn't check for updates: the release information is not readable.";
        // A release page on plain http makes the whole feed unreadable, even with a valid newer
        // version.
        QTest::newRow("page not HTTPS") << 200 << QByteArray("{\"version\": \"9.0\", \"url\": \"http://example.org/\"}")
                                        << "0.1.0" << Kind::failed
                                        << "Couldn't check for updates: the release information is not readable.";
        // An empty expected message means only the "Couldn't check for updates: " prefix is
        // checked below.
        QTest::newRow("missing") << 404 << QByteArray("gone") << "0.1.0" << Kind::failed << QString();
    }
    void userInitiatedCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, current);
        QFETCH(Kind, kind);
        QFETCH(QString, message);
        LoopbackHttpServer::Reply reply;
        reply.status = status;
        reply.body = body;
        m_server.setReply(QStringLiteral("/releases/latest.json"), reply);

        UpdateChecker checker(feed(), current);
        QCOMPARE(checker.feed(), feed());
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.checkForUpdates();
        QVERIFY(finished.wait(5000));
        const auto result = finished.at(0).at(0).value<UpdateChecker::Result>();
        QCOMPARE(result.kind, kind);
        // Every check started through checkForUpdates is reported as user initiated.
        QVERIFY(result.userInitiated);
        if (!message.isEmpty())
            QCOMPARE(result.message, message);
        else
            QVERIFY(result.message.startsWith(QStringLiteral("Couldn't check for updates: ")));
    }

    // The server's words reach the user only as text: markup in a reason phrase would show a
    // link to follow, or a local file as an image.
    void serverTextIsShownAsPlainText()
    {
        LoopbackHttpServer::Reply reply;
        reply.status = 503;
        reply.reason = "<b>Down</b> <a href=\"https://example.org\">here</a> <img src=\"file:///usr/share/pixmaps/debian-logo.png\">";
        m_server.setReply(QStringLiteral("/releases/latest.json"), reply);

        UpdateChecker checker(feed(), QStringLiteral("0.1.0"));
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.checkForUpdates();
        QVERIFY(finished.wait(5000));
        const auto result = finished.at(0).at(0).value<UpdateChecker::Result>();
        QCOMPARE(result.kind, Kind::failed);
        // The reason phrase reaches the message with its markup intact; the box below must not
        // interpret it.
        QVERIFY2(result.message.contains(QStringLiteral("<b>Down</b>")), qPrintable(result.message));

        const std::unique_ptr<QMessageBox> box(MenuBar::updateResultBox(result));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), result.message);
    }

    void automaticChecksReportOnlyUpdates()
    {
        LoopbackHttpServer::Reply reply;
        reply.status = 500;
        m_server.setReply(QStringLiteral("/releases/latest.json"), reply);
        UpdateChecker checker(feed(), QStringLiteral("0.1.0"));
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        // Taken before the test, since the server is shared and earlier tests already requested
        // this path.
        const int before = m_server.requestCount(QStringLiteral("/releases/latest.json"));
        // Switched on and straight off again; a 500 reply is set so that any check that did run
        // would fail.
        checker.setAutomaticChecks(true);
        QVERIFY(checker.automaticChecks());
        checker.setAutomaticChecks(false);
        QTest::qWait(50);
        // Within 50 ms of enabling, automatic checks have not yet fetched anything.
        QCOMPARE(m_server.requestCount(QStringLiteral("/releases/latest.json")), before); // nothing before the delay
        QCOMPARE(finished.count(), 0);
    }

    void oversizedReplyIsNotReadOn_data()
    {
        QTest::addColumn<bool>("chunked");
        // A feed followed by a mebibyte of blanks is valid JSON, and no feed.
        QTest::newRow("length announced") << false;
        // Chunked with no length: the checker can only notice the size while reading.
        QTest::newRow("no length, more and more") << true;
    }
    void oversizedReplyIsNotReadOn()
    {
        QFETCH(bool, chunked);
        LoopbackHttpServer::Reply reply;
        // 1 << 20 = 1,048,576 spaces after a valid, newer release.
        reply.body = "{\"version\": \"9.0\", \"url\": \"https://example.org/parlo/9.0\"}" + QByteArray(1 << 20, ' ');
        reply.chunked = chunked;
        if (chunked)
            reply.holdAfter = reply.body.size() - 1; // then nothing more, and no end
        m_server.setReply(QStringLiteral("/releases/latest.json"), reply);

        UpdateChecker checker(feed(), QStringLiteral("0.1.0"));
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.checkForUpdates();
        // Longer timeout than elsewhere: about a mebibyte has to arrive before the limit trips.
        QVERIFY(finished.wait(10000));
        const auto result = finished.at(0).at(0).value<UpdateChecker::Result>();
        QCOMPARE(result.kind, Kind::failed);
        QCOMPARE(result.message, QStringLiteral("Couldn't check for updates: the release information is too large."));
        QVERIFY(!checker.isChecking());
        // The connection was closed from Parlo's side rather than read to the end.
        QTRY_COMPARE(m_server.openConnections(), 0);
    }

    void feedAddressesMustBeSafe_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("https") << "https://example.org/feed.json" << true;
        // Plain http is accepted for loopback hosts only, which is what lets these tests use the
        // local server.
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/feed.json" << true;
        QTest::newRow("http localhost") << "http://localhost/feed.json" << true;
        QTest::newRow("http elsewhere") << "http://example.org/feed.json" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("empty") << "" << false;
    }
    void feedAddressesMustBeSafe()
    {
        QFETCH(QString, url);
        QFETCH(bool, acceptable);
        QCOMPARE(UpdateChecker::isAcceptableFeed(QUrl(url)), acceptable);
        const UpdateChecker checker(QUrl(url), QStringLiteral("1.0"));
        // A rejected address is not kept; the checker falls back to defaultFeed().
        QCOMPARE(checker.feed(), acceptable ? QUrl(url) : UpdateChecker::defaultFeed());
    }
};

QTEST_MAIN(TestUpdateChecker)
#include "TestUpdateChecker.moc"
