#include "AppModelRig.h"
#include "TabOrder.h"
#include "ui/settings/SettingsHistory.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SidebarBounce.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QToolButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace AppModelTest;

namespace {

SettingsSection section(const QString &raw)
{
    return *fromRawValue<SettingsSection>(raw);
}

QList<SettingsSection> sections(const QString &raws)
{
    QList<SettingsSection> list;
    for (const QString &raw : raws.split(u' ', Qt::SkipEmptyParts))
        list << section(raw);
    return list;
}

} // namespace

Q_DECLARE_METATYPE(QList<SettingsSection>)

class TestSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }

    // Steps: a section name visits it; "back" and "forward" press the buttons.
    void history_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("backStack");
        QTest::addColumn<QString>("forwardStack");
        QTest::addColumn<QString>("bounced"); // the sections whose counter is not zero, with it

        QTest::newRow("visits") << "dictation privacy" << "privacy" << "general dictation" << ""
                                << "dictation:1 privacy:1";
        QTest::newRow("back") << "dictation privacy back" << "dictation" << "general" << "privacy"
                              << "dictation:2 privacy:1";
        QTest::newRow("back, forward") << "dictation privacy back forward" << "privacy" << "general dictation"
                                       << "" << "dictation:2 privacy:2";
        QTest::newRow("a visit after back clears forward")
            << "dictation privacy back about" << "about" << "general dictation" << ""
            << "dictation:2 privacy:1 about:1";
        QTest::newRow("the shown section again is no visit") << "dictation dictation" << "dictation" << "general"
                                                              << "" << "dictation:1";
        QTest::newRow("back and forward on empty stacks") << "back forward" << "general" << "" << "" << "";
        QTest::newRow("back twice, then forward twice")
            << "dictation about back back forward forward" << "about" << "general dictation" << ""
            << "general:1 dictation:3 about:2";
        QTest::newRow("a visit after back, then back again")
            << "dictation privacy back about back" << "dictation" << "general" << "about"
            << "dictation:3 privacy:1 about:1";
    }

    void history()
    {
        QFETCH(QString, steps);
        SettingsHistory history;
        SettingsSection current = SettingsSection::general;
        const auto go = [&](std::optional<SettingsSection> target) {
            if (target) {
                history.recordChange(current, *target);
                current = *target;
            }
        };
        for (const QString &step : steps.split(u' ')) {
            if (step == QLatin1String("back"))
                go(history.back(current));
            else if (step == QLatin1String("forward"))
                go(history.forward(current));
            else if (history.recordChange(current, section(step)))
                current = section(step);
        }
        QTEST(rawValue(current), "shown");
        QFETCH(QString, backStack);
        QFETCH(QString, forwardStack);
        QCOMPARE(history.backStack(), sections(backStack));
        QCOMPARE(history.forwardStack(), sections(forwardStack));
        QStringList bounced;
        for (SettingsSection s : kSettingsSections)
            if (history.bounce(s) > 0)
                bounced << rawValue(s) + u':' + QString::number(history.bounce(s));
        QTEST(bounced.join(u' '), "bounced");
    }

    void theWindowFollowsTheSectionAndItsHistory()
    {
        Rig rig;
        AppModel &app = *rig.app;
        auto *view = new SettingsView(app);
        QCOMPARE(view->windowTitle(), QStringLiteral("Parlo Settings"));
        QCOMPARE(view->size(), QSize(800, 560));
        QCOMPARE(view->minimumSize(), QSize(760, 520));
        QStringList titles;
        for (int row = 0; row < view->sidebar()->count(); ++row)
            titles << view->sidebar()->item(row)->text();
        QCOMPARE(titles, QStringList({"General", "Dictation", "Language & Text", "Speech Models",
                                      "Privacy & Permissions", "About"}));
        for (int row = 0; row < view->sidebar()->count(); ++row)
            QVERIFY(!view->sidebar()->item(row)->icon().isNull());
        QCOMPARE(view->pane()->objectName(), QStringLiteral("generalPane"));
        QVERIFY(!view->backAction()->isEnabled());
        QVERIFY(!view->forwardAction()->isEnabled());

        // The sidebar sets the section; every shown pane is a new one.
        QPointer<QWidget> generalPane = view->pane();
        view->sidebar()->setCurrentRow(1);
        QCOMPARE(app.settingsSection(), SettingsSection::dictation);
        QVERIFY(!generalPane); // the pane left is gone
        view->sidebar()->setCurrentRow(4);
        QCOMPARE(view->pane()->objectName(), QStringLiteral("privacyPane"));
        QVERIFY(view->backAction()->isEnabled());

        view->backAction()->trigger();
        QCOMPARE(app.settingsSection(), SettingsSection::dictation);
        QCOMPARE(view->sidebar()->currentRow(), 1);
        QVERIFY(view->forwardAction()->isEnabled());

        // Opening settings at a section from the tray while the window is open is a visit.
        app.setSettingsSection(SettingsSection::languageText);
        QCOMPARE(view->history().backStack(), sections("general dictation"));
        QVERIFY(!view->forwardAction()->isEnabled());

        // Closing discards the history; the section stays for the next opening.
        QPointer<SettingsView> closed(view);
        view->close();
        QTRY_VERIFY(!closed); // the window goes with its history
        auto *reopened = new SettingsView(app);
        QCOMPARE(reopened->pane()->objectName(), QStringLiteral("languageTextPane"));
        QVERIFY(!reopened->backAction()->isEnabled());
        QVERIFY(!reopened->forwardAction()->isEnabled());
        delete reopened;
    }

    void theShownIconBouncesUnlessTheDesktopAsksForLessMotion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    void theShownIconBouncesUnlessTheDesktopAsksForLessMotion()
    {
        QFETCH(bool, reduceMotion);
        Rig rig;
        rig.platform.reduceMotion = reduceMotion;
        SettingsView view(*rig.app);
        auto *bounce = qobject_cast<SidebarBounce *>(view.sidebar()->itemDelegate());
        QVERIFY(bounce);
        view.sidebar()->setCurrentRow(5);
        QCOMPARE(view.history().bounce(SettingsSection::about), 1);
        QCOMPARE(bounce->isBouncing(5), !reduceMotion);
        QTRY_VERIFY(!bounce->isBouncing(5));
    }

    // Tab through each pane as a keyboard and screen reader user does: every stop says what it
    // is (a combo box through the label a screen reader reads with it, as its name is its
    // value), none is the pane's scroll area, nothing reads as a check box that is none, and
    // the stops follow the pane's reading order.
    void everyTabStopIsNamed_data()
    {
        QTest::addColumn<QString>("section");
        for (const char *raw : {"general", "dictation", "languageText", "speechModels", "privacy", "about"})
            QTest::newRow(raw) << QString::fromLatin1(raw);
    }

    void everyTabStopIsNamed()
    {
        QFETCH(QString, section);
        Rig rig({QStringLiteral("base"), QStringLiteral("small")}, {{QStringLiteral("activeModelID"), StoredValue(QStringLiteral("base"))}});
        rig.app->setSettingsSection(*fromRawValue<SettingsSection>(section));
        SettingsView view(*rig.app);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.sidebar()->setFocus();
        QStringList stops;
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (focus == view.sidebar())
                break;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(focus);
            QString name = face->text(QAccessible::Name);
            if (qobject_cast<QComboBox *>(focus)) {
                name.clear();
                for (const auto &[label, relation] : face->relations(QAccessible::Label))
                    name = label->text(QAccessible::Name);
            }
            const QString stop = QString::fromLatin1(focus->metaObject()->className()) + u'|' + name;
            QVERIFY2(!name.isEmpty(), qPrintable(stop));
            QVERIFY2(!qobject_cast<QAbstractScrollArea *>(focus) || qobject_cast<QAbstractItemView *>(focus),
                     qPrintable(stop));
            if (!qobject_cast<QCheckBox *>(focus))
                QVERIFY2(face->role() != QAccessible::CheckBox, qPrintable(stop));
            stops << stop;
        }
        QVERIFY(!stops.isEmpty());
        view.sidebar()->setFocus();
        QList<QWidget *> inPane;
        for (QWidget *stop : TabOrder::stops(view.sidebar()))
            if (view.pane()->isAncestorOf(stop))
                inPane << stop;
        QCOMPARE(TabOrder::readingOrderBreak(inPane, view.pane()), QString());
    }

    // An acknowledgement opens and closes like a disclosure: a button that says whether it is
    // expanded.
    void acknowledgementsAreDisclosures()
    {
        Rig rig;
        rig.app->setSettingsSection(SettingsSection::about);
        SettingsView view(*rig.app);
        view.show();
        const auto toggles = view.pane()->findChildren<QToolButton *>();
        QVERIFY(!toggles.isEmpty());
        for (QToolButton *toggle : toggles) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(toggle);
            QCOMPARE(face->role(), QAccessible::Button);
            QVERIFY(face->state().expandable);
            for (const bool expanded : {true, false}) {
                face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                QTRY_COMPARE(bool(face->state().expanded), expanded);
                QCOMPARE(toggle->parentWidget()->findChild<QLabel *>()->isVisible(), expanded);
            }
        }
    }

    void ctrlCommaOpensGeneral()
    {
        Rig rig;
        rig.app->windows().registerWindow(QStringLiteral("settings"), [&rig] { return new SettingsView(*rig.app); });
        rig.app->showSettings(SettingsSection::about);
        auto *view = qobject_cast<SettingsView *>(rig.app->windows().find(QStringLiteral("settings")));
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->pane()->objectName(), QStringLiteral("aboutPane"));
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        QTest::keyClick(view, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(rig.app->settingsSection(), SettingsSection::general);
        QCOMPARE(view->pane()->objectName(), QStringLiteral("generalPane"));
        // A second request reuses the window.
        rig.app->showSettings(SettingsSection::dictation);
        QCOMPARE(rig.app->windows().find(QStringLiteral("settings")), view);
        delete view;
    }
};

QTEST_MAIN(TestSettingsView)
#include "TestSettingsView.moc"
