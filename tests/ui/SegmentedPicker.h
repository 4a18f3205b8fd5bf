#pragma once
// A segmented picker driven the three ways a user reaches it: the pointer, the keyboard, and
// a screen reader's action on the accessibility bus. Each must land in the settings the same.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <cmath>

namespace SegmentedPicker {

enum class Way { mouse, keyboard, screenReader };

inline const char *wayName(Way way)
{
    switch (way) {
    case Way::mouse: return "mouse";
    case Way::keyboard: return "keyboard";
    case Way::screenReader: return "screen reader";
    }
    return "";
}

// Chooses `segment` of `picker`. The keyboard moves from the chosen segment with the arrow
// keys, as in any radio group; the screen reader runs the segment's first action.
inline void choose(QWidget *picker, QAbstractButton *segment, Way way)
{
    const QList<QAbstractButton *> segments = picker->findChildren<QAbstractButton *>();
    switch (way) {
    case Way::mouse:
        QTest::mouseClick(segment, Qt::LeftButton);
        break;
    case Way::keyboard: {
        QAbstractButton *at = nullptr;
        for (QAbstractButton *button : segments)
            if (button->isChecked())
                at = button;
        QVERIFY(at);
        picker->window()->show();
        picker->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(picker->window()));
        at->setFocus();
        const Qt::Key key = segments.indexOf(segment) > segments.indexOf(at) ? Qt::Key_Right : Qt::Key_Left;
        for (int steps = int(std::abs(segments.indexOf(segment) - segments.indexOf(at))); steps > 0; --steps) {
            QAbstractButton *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            QTest::keyClick(focused && segments.contains(focused) ? focused : at, key);
        }
        break;
    }
    case Way::screenReader: {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(segment);
        QVERIFY(face && face->actionInterface());
        const QStringList actions = face->actionInterface()->actionNames();
        QVERIFY(!actions.isEmpty());
        face->actionInterface()->doAction(actions.first());
        break;
    }
    }
}

// What a screen reader announces: a group named `name` of radio buttons, the chosen one
// checked.
inline void verifyAnnounced(QWidget *picker, const QString &name)
{
    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(picker);
    QVERIFY(group);
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), name);
    for (QAbstractButton *segment : picker->findChildren<QAbstractButton *>()) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(segment);
        QCOMPARE(face->role(), QAccessible::RadioButton);
        QCOMPARE(face->text(QAccessible::Name), segment->text());
        QVERIFY(face->state().checkable);
        QCOMPARE(bool(face->state().checked), segment->isChecked());
    }
}

} // namespace SegmentedPicker
