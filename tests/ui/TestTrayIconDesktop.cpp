// The tray icon in the X11 session's XEmbed tray (trayer). Its tooltip, brought up by the
// pointer resting on the icon: words from outside (here a recording device's in an error
// sentence) are shown as the characters they are, never read as markup. Its menu, open while
// what it shows changes: the user keeps the item and the submenu they are on.
#include "AppModelRig.h"
#include "ui/menubar/MenuBar.h"

#include <QApplication>
#include <QCursor>
#include <QScopeGuard>
#include <QScreen>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>

#include <cmath>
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

class TestTrayIconDesktop : public QObject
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
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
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

    // The tray's own background decides the icon's colour, whatever the application's theme.
    void iconStandsOutOnTheTray_data()
    {
        QTest::addColumn<bool>("darkTheme");
        QTest::newRow("light application theme") << false;
        QTest::newRow("dark application theme") << true;
    }

    void iconStandsOutOnTheTray()
    {
        QFETCH(bool, darkTheme);
        const QPalette original = QApplication::palette();
        QPalette palette = original;
        palette.setColor(QPalette::WindowText, darkTheme ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x11, 0x11, 0x11));
        palette.setColor(QPalette::Window, darkTheme ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xF6, 0xF6, 0xF6));
        QApplication::setPalette(palette);
        const auto restore = qScopeGuard([&original] { QApplication::setPalette(original); });
        Rig rig({QStringLiteral("base")}, {{QStringLiteral("onboardingCompleted"), StoredValue(true)}});
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        QWidget *docked = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((docked = topLevelNamed(QStringLiteral("QSystemTrayIconSys")))
                                     && docked->isVisible() && docked->mapToGlobal(QPoint(0, 0)).x() >= 1100,
                                 10000);
        // The strongest contrast between a pixel of the icon and the tray around it (the
        // outermost pixels of the icon's place): a visible mark has one of at least 3:1.
        const auto luminance = [](QRgb c) {
            const auto channel = [](int v) {
                const double s = v / 255.0;
                return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
        };
        const auto strongestContrast = [&] {
            const QRect area(docked->mapToGlobal(QPoint(0, 0)), docked->size());
            const QImage image = docked->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            const double background = luminance(image.pixel(0, 0));
            double strongest = 1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const double l = luminance(image.pixel(x, y));
                    strongest = std::max(strongest, (std::max(l, background) + 0.05) / (std::min(l, background) + 0.05));
                }
            return strongest;
        };
        QTRY_VERIFY_WITH_TIMEOUT(strongestContrast() >= 3.0, 15000);
    }

    void openMenuKeepsTheUsersPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("inSubmenu");
        QTest::addColumn<QString>("status"); // the status line afterwards
        // A keyboard switch tells of a new layout at the first key pressed in the menu.
        QTest::newRow("keyboard switch, on an item") << "layout" << false << "Ready";
        QTest::newRow("keyboard switch, in a submenu") << "layout" << true << "Ready";
        QTest::newRow("model removed, in a submenu") << "model" << true << "No speech model installed";
    }

    void openMenuKeepsTheUsersPlace()
    {
        QFETCH(QString, change);
        QFETCH(bool, inSubmenu);
        QFETCH(QString, status);
        Rig rig({QStringLiteral("base")}, {{QStringLiteral("onboardingCompleted"), StoredValue(true)}});
        const std::unique_ptr<MenuBar> barOwner(rig.views->newMenuBar(false));
        MenuBar &bar = *barOwner;
        QMenu &menu = bar.menu();
        menu.popup(QPoint(900, 30));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTest::keyClick(&menu, Qt::Key_Up);
        QCOMPARE(menu.activeAction()->text(), QStringLiteral("Quit Parlo"));
        QMenu *submenu = nullptr;
        if (inSubmenu) {
            for (QAction *action : menu.actions())
                if (action->text() == QStringLiteral("Microphone"))
                    menu.setActiveAction(action);
            QTest::keyClick(&menu, Qt::Key_Right);
            submenu = menu.activeAction()->menu();
            QVERIFY(submenu);
            QTRY_VERIFY(submenu->isVisible());
        }
        const QString place = menu.activeAction()->text();

        if (change == u"layout")
            rig.platform.layout.switchTo(rig.platform.layout.caps);
        else
            rig.app->settings().setActiveModelID(std::nullopt);
        const auto statusLine = [&menu] {
            auto *line = qobject_cast<QWidgetAction *>(menu.actions().value(0));
            auto *label = line ? qobject_cast<QLabel *>(line->defaultWidget()) : nullptr;
            return label ? label->text() : QString();
        };
        QTRY_COMPARE(statusLine(), status);
        QTest::qWait(100); // whatever else the change brings
        QVERIFY(menu.isVisible());
        QVERIFY(menu.activeAction());
        QCOMPARE(menu.activeAction()->text(), place);
        if (submenu) {
            QVERIFY2(menu.findChildren<QMenu *>().contains(submenu), "the open submenu was taken away");
            QVERIFY(submenu->isVisible());
        }
        menu.hide();
    }
};

int main(int argc, char *argv[])
{
    isolateUserFolders();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestTrayIconDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestTrayIconDesktop.moc"
