/*
 * Tests LoginItem, which turns an autostart desktop entry at a given path, launching a given
 * program, on and off. Its state is read from that file when it is built: a missing file means
 * off, and so does Hidden=true in the [Desktop Entry] group. setEnabled writes the entry or
 * deletes it and emits isEnabledChanged only when the state really changes. When a write fails,
 * the state stays as it was and message() holds a note until a later change succeeds.
 */
#include "system/LoginItem.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestLoginItem : public QObject
{
    Q_OBJECT

    static void writeFile(const QString &path, const QByteArray &content)
    {
        // QVERIFY inside a void helper returns only from the helper, so the calling test keeps
        // running.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private Q_SLOTS:
    void statusIsReadFromTheAutostartEntry_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("plain entry") << QByteArray("[Desktop Entry]\nType=Application\nExec=parlo\n") << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nHidden=true\nExec=parlo\n") << false;
        // Spaces around "=" are accepted, and Hidden=false counts as on.
        QTest::newRow("hidden false") << QByteArray("[Desktop Entry]\nHidden = false\n") << true;
        // Hidden only counts inside the [Desktop Entry] group.
        QTest::newRow("hidden in another group") << QByteArray("[Desktop Entry]\n[Other]\nHidden=true\n") << true;
    }
    void statusIsReadFromTheAutostartEntry()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("parlo.desktop"));
        // Before the file exists the item reads as off.
        QVERIFY(!LoginItem(path, QStringLiteral("/usr/bin/parlo")).isEnabled());
        writeFile(path, content);
        QCOMPARE(LoginItem(path, QStringLiteral("/usr/bin/parlo")).isEnabled(), enabled);
    }

    void enableAndDisable()
    {
        QTemporaryDir dir;
        // The autostart folder does not exist yet, and setEnabled has to create it for this test
        // to pass.
        const QString path = dir.filePath(QStringLiteral("autostart/parlo.desktop"));
        // The space and the quote test Exec quoting. The whole path goes in double quotes and the
        // inner quote is backslash-escaped, giving Exec="/opt/my apps/par\"lo".
        LoginItem item(path, QStringLiteral("/opt/my apps/par\"lo"));
        QSignalSpy enabled(&item, &LoginItem::isEnabledChanged);
        item.setEnabled(true);
        QVERIFY(item.isEnabled());
        QCOMPARE(item.message(), std::nullopt);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Exec=\"/opt/my apps/par\\\"lo\"\n"));
        item.setEnabled(true); // unchanged: no notification
        QCOMPARE(enabled.count(), 1);
        item.setEnabled(false);
        QVERIFY(!item.isEnabled());
        // Turning the item off deletes the entry rather than writing Hidden=true.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(enabled.count(), 2);
    }

    void failureLeavesANoteAndTheSwitchSnapsBack()
    {
        QTemporaryDir dir;
        // The autostart folder's place is taken by a file, so the entry can't be written.
        writeFile(dir.filePath(QStringLiteral("autostart")), "not a folder");
        LoginItem item(dir.filePath(QStringLiteral("autostart/parlo.desktop")), QStringLiteral("/usr/bin/parlo"));
        item.setEnabled(true);
        // The failed write leaves the switch off.
        QVERIFY(!item.isEnabled());
        QVERIFY(item.message().has_value());
        QVERIFY(item.message()->startsWith(QStringLiteral("Couldn't change Launch at Login: ")));
        // A later successful change clears the note.
        item.setEnabled(false);
        QCOMPARE(item.message(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestLoginItem)
#include "TestLoginItem.moc"
