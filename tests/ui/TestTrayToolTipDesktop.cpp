// The tray icon's tooltip in the X11 session's XEmbed tray (trayer), brought up by the pointer
// resting on the icon: words from outside (here a recording device's in an error sentence) are
// shown as the characters they are, never read as markup.
#include "AppModelRig.h"
#include "ui/menubar/MenuBar.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace AppModelTest;

namespace {

QWidget *topLevelNamed(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// The text a label puts on the screen: its own characters, or what its markup comes to.
QString shownText(const QLabel &label)
{
    const bool rich = label.textFormat() == Qt::RichText
        || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!rich)
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    QString text = document.toPlainText();
    text.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

} // namespace

class TestTrayToolTipDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outsideTextIsShownAsItIs()
    {
        // A tag, an escaped tag and an image in one device name: one hover covers them all (the
        // pointer brings the tooltip up once per icon reliably).
        const QString device =
            QStringLiteral("The device “<b>USB Mic</b>” (&lt;i&gt;Studio&lt;/i&gt;, <img src=\"x.png\">) is busy.");
        Rig rig({QStringLiteral("base")}, {{QStringLiteral("onboardingCompleted"), StoredValue(true)}});
        rig.platform.audio.startFailure = device;
        MenuBar bar(*rig.app, false);
        rig.app->coordinator().start();
        QTRY_VERIFY_WITH_TIMEOUT(rig.app->coordinator().state().is(DictationState::Kind::error), 10000);
        const QString expected = bar.toolTip();
        QVERIFY2(expected.contains(device), qPrintable(expected));

        // Qt's own window for the icon, once trayer has taken it in (the session's tray starts at
        // x = 1100 on the top edge; a window not yet embedded sits at the origin).
        QWidget *docked = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((docked = topLevelNamed(QStringLiteral("QSystemTrayIconSys")))
                                     && docked->isVisible() && docked->mapToGlobal(QPoint(0, 0)).x() >= 1100,
                                 10000);
        // The pointer comes to rest on the icon (from elsewhere, so it moves even when it was there).
        QCursor::setPos(600, 400);
        QToolTip::hideText();
        QTRY_COMPARE(QCursor::pos(), QPoint(600, 400));
        QCursor::setPos(docked->mapToGlobal(docked->rect().center()));
        QLabel *tip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((tip = qobject_cast<QLabel *>(topLevelNamed(QStringLiteral("qtooltip_label"))))
                                     && tip->isVisible() && !tip->text().isEmpty(),
                                 15000);
        QCOMPARE(shownText(*tip), expected);

        QDir().mkpath(QStringLiteral("screenshots"));
        tip->grab().save(QStringLiteral("screenshots/tray-tooltip.png"));
        QToolTip::hideText();
    }
};

int main(int argc, char *argv[])
{
    isolateUserFolders();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestTrayToolTipDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestTrayToolTipDesktop.moc"
