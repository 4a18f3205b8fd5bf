// The application in front as the accessibility bus tells it (the fallback where the
// compositor does not), in the headless desktop with real GTK windows: it follows each window
// that becomes active, and asking it never waits.
#include "../delivery/TargetApp.h"
#include "platform/freedesktop/AtspiActiveWindow.h"
#include "platform/freedesktop/AtspiFocusedElements.h"

#include <QProcess>
#include <QTest>

class TestAtspiActiveWindowDesktop : public QObject
{
    Q_OBJECT

private:
    static void openField(TargetApp &app, const QString &title)
    {
        app.start(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title"), title});
        QVERIFY(app.process().waitForStarted());
    }
    static void activate(const QString &title)
    {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), title,
                                                      QStringLiteral("windowactivate"), QStringLiteral("--sync")});
    }

private Q_SLOTS:
    void followsTheActiveWindow()
    {
        AtspiFocusedElements atspi;
        AtspiActiveWindow front(atspi);
        TargetApp first, second;
        openField(first, QStringLiteral("First field"));
        QTRY_COMPARE_WITH_TIMEOUT(front.frontmostProcessID(), std::optional<qint32>(first.pid()), 15000);
        QCOMPARE(front.frontmostName(), QStringLiteral("zenity"));

        openField(second, QStringLiteral("Second field"));
        QTRY_COMPARE_WITH_TIMEOUT(front.frontmostProcessID(), std::optional<qint32>(second.pid()), 15000);

        activate(QStringLiteral("First field"));
        QTRY_COMPARE_WITH_TIMEOUT(front.frontmostProcessID(), std::optional<qint32>(first.pid()), 15000);
    }
};

QTEST_MAIN(TestAtspiActiveWindowDesktop)
#include "TestAtspiActiveWindowDesktop.moc"
