/*
 * A Qt Test suite for the settings window. One data-driven test drives SettingsHistory alone
 * through back, forward and visits. The other tests build a SettingsView from a fresh Rig and work
 * it through the sidebar, actions, keys and the accessibility interface. They check the panes,
 * icons, tab stops, form alignment and drawn text. The helpers in the anonymous namespace turn raw
 * names into sections, render icons into images that can be compared, and find rows and columns of
 * text pixels in grabbed window images. Tests that change the global icon theme or look put it
 * back with a scope guard.
 */
#include "AppModelRig.h"
#include "TabOrder.h"
#include "WindowShots.h"
#include "ui/settings/SettingsHistory.h"
#include "ui/settings/SettingsPages.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ShortcutRecorder.h"
#include "ui/settings/SidebarBounce.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QToolButton>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QMap>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <cstdlib>
#include <optional>

using namespace AppModelTest;

namespace {

// The result of fromRawValue is dereferenced directly, so test data must hold only known raw
// section names.
SettingsSection section(const QString &raw)
{
    return *fromRawValue<SettingsSection>(raw);
}

// Splits on spaces and skips empty parts, so an empty column gives an empty list, which is an
// empty stack. For example, "general dictation" gives [general, dictation].
QList<SettingsSection> sections(const QString &raws)
{
    QList<SettingsSection> list;
    for (const QString &raw : raws.split(u' ', Qt::SkipEmptyParts))
        list << section(raw);
    return list;
}

// Renders at one fixed size and format, so two icons compare equal with == only when every pixel
// matches.
QImage imageOf(const QIcon &icon)
{
    return icon.pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Whether an icon is drawn in one colour: its solid pixels differ by no more than the rounding
// of their antialiased, premultiplied edges.
bool monochrome(const QIcon &icon)
{
    // Pixels with alpha below 192 are skipped as edges. The first solid pixel becomes the
    // reference colour, and any later solid pixel that differs by more than 8 in a channel fails.
    // For example, (40,40,40) against (50,40,40) differs by 10 and gives false.
    const QImage image = imageOf(icon);
    std::optional<QRgb> first;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 192)
                continue;
            if (!first)
                first = pixel;
            else if (std::abs(qRed(pixel) - qRed(*first)) > 8 || std::abs(qGreen(pixel) - qGreen(*first)) > 8
                     || std::abs(qBlue(pixel) - qBlue(*first)) > 8)
                return false;
        }
    // An icon with no solid pixel at all counts as not monochrome.
    return first.has_value();
}


// Text is drawn in ink on a background; a pixel counts as ink when its lightness is much nearer
// the ink's than the background's (antialiased edges and frames do not).
struct Ink {
    // The colour the text is drawn in.
    QColor text;
    // The colour behind the text, used only to scale the threshold.
    QColor background;
    bool at(const QImage &image, int x, int y) const
    {
        const double pixel = image.pixelColor(x, y).lightnessF();
        // The threshold is 35% of the lightness gap between ink and background. With text at 0.1
        // and background at 0.9, the gap is 0.8 and the limit is 0.28. A pixel at 0.3 is 0.2 away
        // from the text and counts as ink, while one at 0.5 does not.
        return std::abs(pixel - text.lightnessF()) < 0.35 * std::abs(background.lightnessF() - text.lightnessF());
    }
};

// The rows (or columns) of ink in `area` of `image`: [first, last], or {-1, -1} when none.
QPair<int, int> inkSpan(const QImage &image, const QRect &area, const Ink &ink, Qt::Orientation along)
{
    // Along Vertical, each line is a row (y) scanned across its cells (x). Along Horizontal, lines
    // are columns and cells are rows.
    const bool rows = along == Qt::Vertical;
    const auto [firstLine, lastLine] = rows ? std::pair(area.top(), area.bottom()) : std::pair(area.left(), area.right());
    const auto [firstCell, lastCell] = rows ? std::pair(area.left(), area.right()) : std::pair(area.top(), area.bottom());
    QPair<int, int> span{-1, -1};
    for (int line = firstLine; line <= lastLine; ++line)
        for (int cell = firstCell; cell <= lastCell; ++cell) {
            // ink.at takes (x, y), so the line and cell are swapped back into place according to
            // the orientation.
            if (rows ? ink.at(image, cell, line) : ink.at(image, line, cell)) {
                // Only the first inked line sets the start. Each later inked line moves the end,
                // giving the outermost lines with ink.
                if (span.first < 0)
                    span.first = line;
                span.second = line;
                // Only whether the line holds any ink matters, so the scan of that line stops at
                // its first ink cell.
                break;
            }
        }
    return span;
}
// Returns the top and bottom rows that hold ink in the area.
QPair<int, int> inkRows(const QImage &image, const QRect &area, const Ink &ink)
{
    return inkSpan(image, area, ink, Qt::Vertical);
}
// Returns the leftmost and rightmost columns that hold ink in the area.
QPair<int, int> inkColumns(const QImage &image, const QRect &area, const Ink &ink)
{
    return inkSpan(image, area, ink, Qt::Horizontal);
}

// The baseline of the first glyph drawn in `ink` in `area`: the lowest ink row of the columns up
// to the first blank one (a capital letter without a descender starts both texts here).
int firstGlyphBaseline(const QImage &image, const QRect &area, const Ink &ink)
{
    // The first column with ink starts the glyph. No ink anywhere gives -1, which the caller
    // treats as failure.
    const int left = inkColumns(image, area, ink).first;
    if (left < 0)
        return -1;
    int right = left;
    // Extends right one column at a time while the next single-pixel column still has ink. It
    // stops at the first blank column or at the area's right edge.
    while (right + 1 <= area.right() && inkRows(image, QRect(right + 1, area.top(), 1, area.height()), ink).first >= 0)
        ++right;
    // Takes the bottom ink row across just those columns, which is the baseline when the glyph has
    // no descender.
    return inkRows(image, QRect(left, area.top(), right - left + 1, area.height()), ink).second;
}

} // namespace

// Lets QList<SettingsSection> be held in a QVariant, which QTest's data columns and comparisons
// build on.
Q_DECLARE_METATYPE(QList<SettingsSection>)

class TestSettingsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every other slot, so each test starts from the folders isolateUserFolders
    // sets up.
    void initTestCase() { isolateUserFolders(); }

    // Steps: a section name visits it; "back" and "forward" press the buttons.
    void history_data()
    {
        // Each row gives a space-separated list of steps, and the expected section, stacks and
        // bounce counts after them.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("backStack");
        QTest::addColumn<QString>("forwardStack");
        QTest::addColumn<QString>("bounced"); // the sections whose counter is not zero, with it

        // Starting at general, each visit pushes the section it leaves onto the back stack and
        // adds one to the bounce count of the section it enters.
        QTest::newRow("visits") << "dictation privacy" << "privacy" << "general dictation" << ""
                                << "dictation:1 privacy:1";
        // Going back pops dictation, puts privacy onto the forward stack, and counts a second
        // arrival at dictation.
        QTest::newRow("back") << "dictation privacy back" << "dictation" << "general" << "privacy"
                              << "dictation:2 privacy:1";
        QTest::newRow("back, forward") << "dictation privacy back forward" << "privacy" << "general dictation"
                                       << "" << "dictation:2 privacy:2";
        QTest::newRow("a visit after back clears forward")
            << "dictation privacy back about" << "about" << "general dictation" << ""
            << "dictation:2 privacy:1 about:1";
        // A visit to the section already shown records nothing, so the back stack still holds only
        // general and dictation is counted once.
        QTest::newRow("the shown section again is no visit") << "dictation dictation" << "dictation" << "general"
                                                              << "" << "dictation:1";
        // Both stacks are empty, so back and forward give no target. Nothing moves, and the
        // starting section is never counted.
        QTest::newRow("back and forward on empty stacks") << "back forward" << "general" << "" << "" << "";
        // The arrivals are dictation(1), about(1), then back to dictation(2), back to general(1),
        // forward to dictation(3) and forward to about(2).
        QTest::newRow("back twice, then forward twice")
            << "dictation about back back forward forward" << "about" << "general dictation" << ""
            << "general:1 dictation:3 about:2";
        // The visit to about clears privacy from the forward stack. The final back then leaves
        // about alone on the forward stack.
        QTest::newRow("a visit after back, then back again")
            << "dictation privacy back about back" << "dictation" << "general" << "about"
            << "dictation:3 privacy:1 about:1";
    }

    void history()
    {
        QFETCH(QString, steps);
        SettingsHistory history;
        SettingsSection current = SettingsSection::general;
        // back and forward return the section to go to, or nothing when their stack is empty. A
        // target is then passed to recordChange like any change, which is where its bounce count
        // rises.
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
        // QTEST compares against the "shown" column of the current data row.
        QTEST(rawValue(current), "shown");
        QFETCH(QString, backStack);
        QFETCH(QString, forwardStack);
        QCOMPARE(history.backStack(), sections(backStack));
        QCOMPARE(history.forwardStack(), sections(forwardStack));
        QStringList bounced;
        // Counts are collected in kSettingsSections order, so the expected strings list sections
        // in that order.
        for (SettingsSection s : kSettingsSections)
            if (history.bounce(s) > 0)
                bounced << rawValue(s) + u':' + QString::number(history.bounce(s));
        QTEST(bounced.join(u' '), "bounced");
    }

    void theWindowFollowsTheSectionAndItsHistory()
    {
        Rig rig;
        SettingsNavigation &navigation = rig.views->settingsNavigation();
        auto *view = rig.views->newSettingsView();
        // Title, default size and minimum size of a newly built window.
        QCOMPARE(view->windowTitle(), QStringLiteral("Parlo Settings"));
        QCOMPARE(view->size(), QSize(800, 560));
        QCOMPARE(view->minimumSize(), QSize(760, 520));
        QStringList titles;
        // Sidebar rows are read in order and must match the six section titles.
        for (int row = 0; row < view->sidebar()->count(); ++row)
            titles << view->sidebar()->item(row)->text();
        QCOMPARE(titles, QStringList({"General", "Dictation", "Language & Text", "Speech Models",
                                      "Privacy & Permissions", "About"}));
        for (int row = 0; row < view->sidebar()->count(); ++row)
            QVERIFY(!view->sidebar()->item(row)->icon().isNull());
        // A fresh navigation starts at General, and a new window has empty history, so both
        // actions start disabled.
        QCOMPARE(view->pane()->objectName(), QStringLiteral("generalPane"));
        QVERIFY(!view->backAction()->isEnabled());
        QVERIFY(!view->forwardAction()->isEnabled());

        // The sidebar sets the section; every shown pane is a new one.
        QPointer<QWidget> generalPane = view->pane();
        view->sidebar()->setCurrentRow(1);
        QCOMPARE(navigation.section(), SettingsSection::dictation);
        // Switching rows destroys the old pane at once, with no event processing in between.
        QVERIFY(!generalPane); // the pane left is gone
        // Row 4 is Privacy & Permissions, and arriving there makes Back available.
        view->sidebar()->setCurrentRow(4);
        QCOMPARE(view->pane()->objectName(), QStringLiteral("privacyPane"));
        QVERIFY(view->backAction()->isEnabled());

        // Back returns to dictation and moves the sidebar selection with it, so section and
        // sidebar stay in step.
        view->backAction()->trigger();
        QCOMPARE(navigation.section(), SettingsSection::dictation);
        QCOMPARE(view->sidebar()->currentRow(), 1);
        QVERIFY(view->forwardAction()->isEnabled());

        // Opening settings at a section from the tray while the window is open is a visit.
        navigation.setSection(SettingsSection::languageText);
        QCOMPARE(view->history().backStack(), sections("general dictation"));
        QVERIFY(!view->forwardAction()->isEnabled());

        // Closing discards the history; the section stays for the next opening.
        QPointer<SettingsView> closed(view);
        view->close();
        // QTRY_VERIFY keeps running the event loop until the pointer clears, so the window may be
        // destroyed later than close().
        QTRY_VERIFY(!closed); // the window goes with its history
        // The new window opens at the last section but with no history, so both actions are
        // disabled again.
        auto *reopened = rig.views->newSettingsView();
        QCOMPARE(reopened->pane()->objectName(), QStringLiteral("languageTextPane"));
        QVERIFY(!reopened->backAction()->isEnabled());
        QVERIFY(!reopened->forwardAction()->isEnabled());
        // The window returned by newSettingsView is deleted by the test.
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
        // The desktop's motion setting is put on the rig before the view is built.
        rig.platform.reduceMotion = reduceMotion;
        // The unique_ptr deletes the view at the end of the test, also when a check returns early.
        const std::unique_ptr<SettingsView> viewOwner(rig.views->newSettingsView());
        SettingsView &view = *viewOwner;
        // The sidebar's item delegate must be a SidebarBounce, which is what animates the row
        // icons.
        auto *bounce = qobject_cast<SidebarBounce *>(view.sidebar()->itemDelegate());
        QVERIFY(bounce);
        // Row 5 is About. Selecting it counts one arrival there, and the icon animates only when
        // motion is not reduced.
        view.sidebar()->setCurrentRow(5);
        QCOMPARE(view.history().bounce(SettingsSection::about), 1);
        QCOMPARE(bounce->isBouncing(5), !reduceMotion);
        // In either case the animation must end on its own within QTRY's timeout.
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
        // The rig gets the names "base" and "small" and a stored activeModelID of "base", so pane
        // contents that depend on them have something to show.
        Rig rig({QStringLiteral("base"), QStringLiteral("small")}, {{QStringLiteral("activeModelID"), StoredValue(QStringLiteral("base"))}});
        rig.views->settingsNavigation().setSection(*fromRawValue<SettingsSection>(section));
        const std::unique_ptr<SettingsView> viewOwner(rig.views->newSettingsView());
        SettingsView &view = *viewOwner;
        view.show();
        view.activateWindow();
        // Key clicks reach the focus widget only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.sidebar()->setFocus();
        QStringList stops;
        // The loop stops when focus wraps back to the sidebar. The limit of 200 keeps a focus
        // cycle that never returns from running forever.
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (focus == view.sidebar())
                break;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(focus);
            QString name = face->text(QAccessible::Name);
            // A combo box's accessible name is its current value, so it is replaced with the name
            // of its last Label relation. With no label the name stays empty, and the next check
            // fails.
            if (qobject_cast<QComboBox *>(focus)) {
                name.clear();
                for (const auto &[label, relation] : face->relations(QAccessible::Label))
                    name = label->text(QAccessible::Name);
            }
            // Each stop is recorded as "class|name", which is also what a failure prints.
            const QString stop = QString::fromLatin1(focus->metaObject()->className()) + u'|' + name;
            QVERIFY2(!name.isEmpty(), qPrintable(stop));
            // A scroll area may take focus only if it is an item view, such as a list, which is
            // itself a scroll area.
            QVERIFY2(!qobject_cast<QAbstractScrollArea *>(focus) || qobject_cast<QAbstractItemView *>(focus),
                     qPrintable(stop));
            // A widget that reports the CheckBox role must really be a QCheckBox.
            if (!qobject_cast<QCheckBox *>(focus))
                QVERIFY2(face->role() != QAccessible::CheckBox, qPrintable(stop));
            stops << stop;
        }
        QVERIFY(!stops.isEmpty());
        // The expected order is taken from TabOrder::stops, starting at the sidebar, keeping only
        // widgets inside the current pane. An empty string from readingOrderBreak means no stop is
        // out of reading order.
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
        rig.views->settingsNavigation().setSection(SettingsSection::about);
        const std::unique_ptr<SettingsView> viewOwner(rig.views->newSettingsView());
        SettingsView &view = *viewOwner;
        view.show();
        // Every tool button in the About pane is taken as an acknowledgement toggle, and there
        // must be at least one.
        const auto toggles = view.pane()->findChildren<QToolButton *>();
        QVERIFY(!toggles.isEmpty());
        for (QToolButton *toggle : toggles) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(toggle);
            QCOMPARE(face->role(), QAccessible::Button);
            QVERIFY(face->state().expandable);
            // Pressing through the accessibility action first expands and then collapses. QTRY
            // allows the state to change after event processing.
            for (const bool expanded : {true, false}) {
                face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                QTRY_COMPARE(bool(face->state().expanded), expanded);
                // The first QLabel under the toggle's parent must be visible exactly while it is
                // expanded.
                QCOMPARE(toggle->parentWidget()->findChild<QLabel *>()->isVisible(), expanded);
            }
        }
    }

    void ctrlCommaOpensGeneral()
    {
        Rig rig;
        // The factory registered under "settings" is what lets navigation.show create the window
        // when none exists.
        rig.views->windows().registerWindow(QStringLiteral("settings"), [&rig] { return rig.views->newSettingsView(); });
        // Showing at About must open the window with the About pane.
        rig.views->settingsNavigation().show(SettingsSection::about);
        auto *view = qobject_cast<SettingsView *>(rig.views->windows().find(QStringLiteral("settings")));
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->pane()->objectName(), QStringLiteral("aboutPane"));
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        // Ctrl+Comma in the active window moves both the navigation and the pane to General.
        QTest::keyClick(view, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(rig.views->settingsNavigation().section(), SettingsSection::general);
        QCOMPARE(view->pane()->objectName(), QStringLiteral("generalPane"));
        // A second request reuses the window.
        rig.views->settingsNavigation().show(SettingsSection::dictation);
        // The registry must still return the same window, so no second one was built.
        QCOMPARE(rig.views->windows().find(QStringLiteral("settings")), view);
        delete view;
    }

    // The desktop's icon theme gives only the icons of actions it names with the meaning meant
    // (its symbolic ones, drawn in the text's colour); the sections are always Parlo's own
    // drawings, and every icon in every pane is one colour, whichever theme is set.
    void iconsAreOursUnlessTheThemeMeansTheSame_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("themedBack");
        // themedBack is true when the theme is expected to give a back icon that differs from the
        // drawn chevron.
        QTest::newRow("Adwaita") << "Adwaita" << true; // full-colour icons under most of the old names
        QTest::newRow("no theme") << "hicolor" << false;
    }

    void iconsAreOursUnlessTheThemeMeansTheSame()
    {
        QFETCH(QString, theme);
        QFETCH(bool, themedBack);
        // The theme name and search paths are global QIcon state. They are saved here and restored
        // by the guard, even when a check fails.
        const QString before = QIcon::themeName();
        const QStringList searchPaths = QIcon::themeSearchPaths();
        WindowShots::useIconTheme(theme);
        auto restore = qScopeGuard([&] {
            QIcon::setThemeName(before);
            QIcon::setThemeSearchPaths(searchPaths);
        });
        Rig rig;
        const std::unique_ptr<SettingsView> viewOwner(rig.views->newSettingsView());
        SettingsView &view = *viewOwner;
        // Drawn icons use the palette's window text colour, so the reference drawings use it too.
        const QColor ink = QApplication::palette().color(QPalette::WindowText);
        // Each sidebar icon must equal the drawing of the same row in settingsPages, which relies
        // on the two being in the same order.
        for (int row = 0; row < view.sidebar()->count(); ++row)
            QVERIFY2(imageOf(view.sidebar()->item(row)->icon())
                         == imageOf(SettingsIcons::drawn(settingsPages()[size_t(row)].symbol, ink)),
                     qPrintable(view.sidebar()->item(row)->text()));
        const QImage back = imageOf(view.backAction()->icon());
        // The back icon differs from the drawn chevron exactly when the theme supplies its own.
        QCOMPARE(back != imageOf(SettingsIcons::drawn(Symbol::chevronLeft, ink)), themedBack);
        // Whichever source it comes from, the back icon must be drawn in one colour.
        QVERIFY(monochrome(view.backAction()->icon()));

        for (SettingsSection section : kSettingsSections) {
            rig.views->settingsNavigation().setSection(section);
            // Every button with an icon, in every section's pane, must be monochrome. A failure
            // names the pane, the button and its text.
            for (QAbstractButton *button : view.pane()->findChildren<QAbstractButton *>())
                if (!button->icon().isNull())
                    QVERIFY2(monochrome(button->icon()),
                             qPrintable(view.pane()->objectName() + u'/' + button->objectName() + u' '
                                        + button->text()));
        }
    }

    // A pane's fields start at one x, whichever form they are in; a label beside a button sits
    // on the button's text line; a long shortcut keeps clear of the recorder's edges.
    void formsLineUp()
    {
        // A stored languageMode of "fixed" makes the fixed-language row part of the Language &
        // Text form.
        Rig rig({}, {{QStringLiteral("languageMode"), StoredValue(u"fixed"_qs)}});
        const std::unique_ptr<SettingsView> viewOwner(rig.views->newSettingsView());
        SettingsView &view = *viewOwner;
        view.resize(800, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (SettingsSection section : kSettingsSections) {
            rig.views->settingsNavigation().setSection(section);
            QWidget *pane = view.pane();
            QTRY_VERIFY(pane->isVisible());
            // Activating the layout makes field geometries current before they are read.
            pane->layout()->activate();
            QMap<int, QStringList> starts; // x → the fields' labels
            for (QFormLayout *form : pane->findChildren<QFormLayout *>())
                for (int row = 0; row < form->rowCount(); ++row) {
                    QLayoutItem *label = form->itemAt(row, QFormLayout::LabelRole);
                    QLayoutItem *field = form->itemAt(row, QFormLayout::FieldRole);
                    // Rows with no label widget, a hidden label or no field are left out.
                    if (!label || !label->widget() || !label->widget()->isVisibleTo(pane) || !field)
                        continue;
                    const QWidget *parent = form->parentWidget();
                    // Field positions are mapped from each form's parent into pane coordinates, so
                    // forms in different containers are compared on one axis.
                    starts[parent->mapTo(pane, field->geometry().topLeft()).x()]
                        << qobject_cast<QLabel *>(label->widget())->text();
                }
            // More than one key means fields start at different x values. For example, fields at
            // 180 and 196 give two keys, and the map is printed.
            QVERIFY2(starts.size() <= 1, qPrintable(rawValue(section) + QStringLiteral(": ")
                                                   + QDebug::toString(starts)));
        }

        rig.views->settingsNavigation().setSection(SettingsSection::dictation);
        auto *recorder = view.pane()->findChild<ShortcutRecorder *>();
        QVERIFY(recorder);
        // A long shortcut text. QTRY waits until the recorder has grown to its size hint.
        recorder->setText(QStringLiteral("Ctrl+Alt+Shift+Key 33"));
        QTRY_COMPARE(recorder->width(), recorder->sizeHint().width());
        QLabel *label = nullptr;
        for (QLabel *candidate : view.pane()->findChildren<QLabel *>())
            if (candidate->text() == u"Shortcut")
                label = candidate;
        QVERIFY(label);
        // The short wait lets the new width be painted before the grab.
        QTest::qWait(50); // painted
        const QImage image = view.grab().toImage();
        const QRect button(recorder->mapTo(&view, QPoint(0, 0)), recorder->size());
        const QRect labelArea(label->mapTo(&view, QPoint(0, 0)), label->size());
        // Inside the button's frame: the face, where only the text is drawn in the button's text colour.
        const QRect face = button.adjusted(3, 3, -3, -3);
        const Ink buttonInk{recorder->palette().color(QPalette::ButtonText), recorder->palette().color(QPalette::Button)};
        const int buttonBaseline = firstGlyphBaseline(image, face, buttonInk);
        const int labelBaseline = firstGlyphBaseline(image, labelArea, {label->palette().color(QPalette::WindowText), label->palette().color(QPalette::Window)});
        QVERIFY(buttonBaseline >= 0 && labelBaseline >= 0);
        // The label's first glyph and the button's first glyph may differ by at most one pixel in
        // baseline.
        QVERIFY2(std::abs(buttonBaseline - labelBaseline) <= 1,
                 qPrintable(QStringLiteral("label %1, button %2").arg(labelBaseline).arg(buttonBaseline)));
        const QPair<int, int> text = inkColumns(image, face, buttonInk);
        // The margin required is one average character width, measured from both edges of the
        // button to its text.
        const int room = recorder->fontMetrics().averageCharWidth();
        QVERIFY2(text.first - button.left() >= room && button.right() - text.second >= room,
                 qPrintable(QStringLiteral("text %1–%2 in a button %3–%4")
                                .arg(text.first).arg(text.second).arg(button.left()).arg(button.right())));
    }

    // Every section of the window in the three looks, for a person to look at.
    void screenshots_data()
    {
        QTest::addColumn<WindowShots::Look>("look");
        QTest::newRow("light") << WindowShots::Look::light;
        QTest::newRow("dark") << WindowShots::Look::dark;
        QTest::newRow("gtk3-dark") << WindowShots::Look::gtk3Dark;
    }

    void screenshots()
    {
        QFETCH(WindowShots::Look, look);
        // The look is global, and the guard puts back the light look whatever happens.
        WindowShots::useLook(look);
        auto restore = qScopeGuard([] { WindowShots::useLook(WindowShots::Look::light); });
        // The rig gets two model names, with "base.en" active and "automaticSelected" as the
        // language mode, so each pane has content to show.
        Rig rig({"large-v3-turbo-q5_0", "base.en"}, {{QStringLiteral("activeModelID"), StoredValue(u"base.en"_qs)},
                                                     {QStringLiteral("languageMode"), StoredValue(u"automaticSelected"_qs)}});
        const std::unique_ptr<SettingsView> viewOwner(rig.views->newSettingsView());
        SettingsView &view = *viewOwner;
        view.resize(800, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (SettingsSection section : kSettingsSections) {
            rig.views->settingsNavigation().setSection(section);
            // After each section change, the wait lets animations finish before the window is
            // saved as "settings-window-" plus the raw name.
            QTest::qWait(350); // the icon's bounce and the pane's fades are over
            QVERIFY(WindowShots::save(&view, QStringLiteral("settings-window-") + rawValue(section), look));
        }
    }

    // Keys that arrive together (a fast typist, xdotool's 12 ms apart) are handled in one go,
    // before any of the layout work they post: the Language & Text pane must still show the
    // list of selected languages exactly while its mode is "Selected languages", laid out in full.
    void theLanguageListFollowsKeysThatArriveTogether_data()
    {
        QTest::addColumn<QString>("storedMode");
        QTest::addColumn<bool>("fromSidebar"); // the keys go to the sidebar at General, else to Mode
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("mode");
        // From General, two Downs on the sidebar reach row 2, Language & Text, and the stored mode
        // is left as it was.
        QTest::newRow("sidebar Down Down onto the pane") << "automaticSelected" << true
                                                         << QList<int>{Qt::Key_Down, Qt::Key_Down} << "automaticSelected";
        // The rows show the combo's order as automaticAll, automaticSelected, fixed, so Down from
        // All gives Selected and two Downs give Fixed.
        QTest::newRow("All, Down") << "automaticAll" << false << QList<int>{Qt::Key_Down} << "automaticSelected";
        QTest::newRow("Fixed, Up") << "fixed" << false << QList<int>{Qt::Key_Up} << "automaticSelected";
        QTest::newRow("Selected, Down Up") << "automaticSelected" << false << QList<int>{Qt::Key_Down, Qt::Key_Up}
                                           << "automaticSelected";
        QTest::newRow("Selected, Up Down") << "automaticSelected" << false << QList<int>{Qt::Key_Up, Qt::Key_Down}
                                           << "automaticSelected";
        QTest::newRow("All, Down Down") << "automaticAll" << false << QList<int>{Qt::Key_Down, Qt::Key_Down} << "fixed";
    }

    void theLanguageListFollowsKeysThatArriveTogether()
    {
        QFETCH(QString, storedMode);
        QFETCH(bool, fromSidebar);
        QFETCH(QList<int>, keys);
        QFETCH(QString, mode);
        Rig rig({}, {{QStringLiteral("languageMode"), StoredValue(storedMode)}});
        // Sidebar rows start at General so the keys move through the sidebar. The other rows start
        // on the language pane.
        rig.views->settingsNavigation().setSection(fromSidebar ? SettingsSection::general : SettingsSection::languageText);
        auto *view = rig.views->newSettingsView();
        view->show();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        QWidget *target = view->sidebar();
        if (!fromSidebar) {
            // The mode combo box is found by its object name and given focus.
            target = view->pane()->findChild<QComboBox *>(QStringLiteral("languageMode"));
            target->setFocus();
        }
        for (int key : keys) // sent straight on: nothing posted runs in between
            QTest::keyClick(fromSidebar ? view->sidebar() : QApplication::focusWidget(), Qt::Key(key));
        // The mode stored in settings after the keys must match the expected raw value.
        QCOMPARE(rawValue(rig.app->settings().languageMode()), mode);
        QCOMPARE(view->pane()->objectName(), QStringLiteral("languageTextPane"));

        QWidget *pane = view->pane();
        auto *list = pane->findChild<QWidget *>(QStringLiteral("selectedLanguages"));
        auto *expand = pane->findChild<QPushButton *>(QStringLiteral("showAllLanguages"));
        const bool selected = mode == u"automaticSelected";
        // On screen: shown, as tall as its content, and inside the pane.
        const auto onScreen = [pane](QWidget *w) {
            // The height needed is heightForWidth at the current width when the widget supports
            // it, else its size hint's height.
            const int needed = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
            return w->isVisible() && w->height() >= needed
                && pane->rect().contains(QRect(w->mapTo(pane, QPoint(0, 0)), w->size()));
        };
        // QTRY allows the posted layout work to run before the list is judged.
        QTRY_COMPARE(onScreen(list), selected);
        QCOMPARE(onScreen(expand), selected);
        if (selected) {
            // The button's text states the number of languages.
            QCOMPARE(expand->text(), QStringLiteral("Show All 98 Languages"));
            // The check box named "en" must also be fully on screen in the list.
            QVERIFY(onScreen(pane->findChild<QCheckBox *>(QStringLiteral("en"))));
        }
        // The fixed-language combo box is on screen exactly when the mode is "fixed".
        QCOMPARE(onScreen(pane->findChild<QComboBox *>(QStringLiteral("fixedLanguage"))), mode == u"fixed");
        delete view;
    }
};

// QTEST_MAIN supplies main(), which builds the application and runs every private slot. The moc
// include is needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSettingsView)
#include "TestSettingsView.moc"
