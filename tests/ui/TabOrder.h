#pragma once
// The stops the Tab key visits in a window, from the widget that has the focus once round,
// and whether they follow the reading order of the screen: top to bottom, and on one line
// left to right.

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace TabOrder {

inline QList<QWidget *> stops(QWidget *from)
{
    QList<QWidget *> visited;
    from->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 300; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == from || visited.contains(focus))
            break;
        visited << focus;
    }
    return visited;
}

// Empty when `stops` are in reading order, else the first pair out of it.
// Positions are taken in `root`, so a pane that scrolls as the focus moves compares alike.
inline QString readingOrderBreak(const QList<QWidget *> &stops, QWidget *root)
{
    const auto box = [root](QWidget *w) { return QRect(w->mapTo(root, QPoint(0, 0)), w->size()); };
    const auto describe = [](QWidget *w) {
        const QString name = w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName();
        return QString::fromLatin1(w->metaObject()->className()) + u' ' + name;
    };
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const QRect a = box(stops[i - 1]), b = box(stops[i]);
        const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
        const bool inOrder = sameLine ? b.left() >= a.left() : b.top() >= a.bottom();
        if (!inOrder)
            return describe(stops[i - 1]) + QStringLiteral(" → ") + describe(stops[i]);
    }
    return {};
}

} // namespace TabOrder
