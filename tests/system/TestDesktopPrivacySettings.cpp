// The privacy anchors open the desktop's own settings tool, the first one installed.
#include "platform/freedesktop/DesktopPrivacySettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Puts executable scripts named after settings tools in a temporary folder that comes first on
// PATH, then checks which one DesktopPrivacySettings starts and with what arguments.
class TestDesktopPrivacySettings : public QObject
{
    Q_OBJECT

    QTemporaryDir tools;
    // The PATH from before the tests, saved in initTestCase and put back in cleanupTestCase.
    QByteArray path;

    // A stand-in for a settings tool: it notes how it was started.
    void install(const QString &name)
    {
        QFile script(tools.filePath(name));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its own name and arguments to "started" in the same folder, e.g.
        // "pavucontrol --tab=4". The ">" overwrites, so only the last start is kept.
        script.write("#!/bin/sh\necho \"$(basename \"$0\") $*\" > \"$(dirname \"$0\")/started\"\n");
        script.close();
        // Without the owner execute bit a PATH lookup would not run the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tools.isValid());
        path = qgetenv("PATH");
        // /usr/bin and /bin stay on PATH so /bin/sh, basename and dirname still resolve for the
        // scripts.
        qputenv("PATH", tools.path().toLocal8Bit() + ":/usr/bin:/bin");
    }
    void cleanupTestCase() { qputenv("PATH", path); }

    void opens_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("started"); // empty: nothing starts

        // Both tools are installed here, yet gnome-control-center is the one expected to start.
        QTest::newRow("microphone, GNOME") << QStringList{"pavucontrol", "gnome-control-center"} << "Privacy_Microphone" << "gnome-control-center sound";
        QTest::newRow("microphone, mixer") << QStringList{"pavucontrol"} << "Privacy_Microphone" << "pavucontrol --tab=4";
        QTest::newRow("accessibility, GNOME") << QStringList{"gnome-control-center"} << "Privacy_Accessibility" << "gnome-control-center universal-access";
        QTest::newRow("accessibility, no tool") << QStringList{"pavucontrol"} << "Privacy_Accessibility" << "";
        QTest::newRow("unknown anchor") << QStringList{"gnome-control-center"} << "Privacy_Camera" << "";
    }

    void opens()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, anchor);
        QFETCH(QString, started);

        // Clears the last row's scripts and also its "started" note, which entryList lists as a
        // file.
        for (const QString &name : QDir(tools.path()).entryList(QDir::Files))
            QFile::remove(tools.filePath(name));
        for (const QString &name : installed)
            install(name);
        DesktopPrivacySettings().open(anchor);
        const QString note = tools.filePath(QStringLiteral("started"));
        if (started.isEmpty()) {
            // With nothing to poll for, it waits a fixed time before checking that no note
            // appeared.
            QTest::qWait(300);
            QVERIFY(!QFile::exists(note));
            return;
        }
        // The size check covers the moment when the shell has created the note but not yet written
        // to it.
        QTRY_VERIFY(QFile::exists(note) && QFileInfo(note).size() > 0);
        QFile file(note);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()).trimmed(), started);
    }
};

QTEST_GUILESS_MAIN(TestDesktopPrivacySettings)
#include "TestDesktopPrivacySettings.moc"
