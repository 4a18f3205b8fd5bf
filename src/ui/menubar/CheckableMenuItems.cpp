/*
 * Gives screen readers an accessible interface for checkable menu actions, reporting each as a
 * radio button when its action group is exclusive and otherwise as a check box, together with its
 * checked, focused, disabled and visibility state. A factory installed once through QAccessible is
 * asked about each object; it answers only for checkable QActions attached to some QMenu and
 * returns null for anything else. Each interface holds guarded pointers to its action and menu and
 * turns invalid once either is destroyed.
 */
#include "CheckableMenuItems.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>

namespace {

// Returns the first QMenu among the action's associated objects; an action shown in no menu gets
// null, and the factory then declines it.
QMenu *owningMenu(QAction *action)
{
    for (QObject *object : action->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(object))
            return menu;
    return nullptr;
}

class CheckableMenuItem : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    CheckableMenuItem(QAction *action, QMenu *menu) : m_action(action), m_menu(menu) {}

    bool isValid() const override { return m_action && m_menu; }
    QObject *object() const override { return m_action; }
    QWindow *window() const override { return m_menu ? m_menu->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_menu); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override
    {
        const QActionGroup *group = m_action ? m_action->actionGroup() : nullptr;
        return group && group->isExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.focusable = true;
        s.checkable = true;
        s.checked = m_action->isChecked();
        // Focus follows the menu's active action, the one the keyboard or pointer is on.
        s.focused = m_menu->activeAction() == m_action;
        s.disabled = !m_action->isEnabled();
        // A hidden menu makes every item invisible, so items of a closed menu are never reported
        // as shown.
        s.invisible = !m_menu->isVisible() || !m_action->isVisible();
        return s;
    }

    QRect rect() const override
    {
        // actionGeometry is in the menu's coordinates, so its top-left is mapped to global screen
        // coordinates while the size is kept.
        if (!isValid() || !m_menu->isVisible())
            return {};
        const QRect r = m_menu->actionGeometry(m_action);
        return QRect(m_menu->mapToGlobal(r.topLeft()), r.size());
    }

    QString text(QAccessible::Text t) const override
    {
        if (!m_action)
            return {};
        switch (t) {
        case QAccessible::Name:
            // Mnemonic ampersands are dropped, so "&Toggle" is read as "Toggle".
            return QString(m_action->text()).remove(u'&');
        case QAccessible::Description:
            // A tooltip equal to the name would be read twice, so it is a description only when it
            // differs.
            return m_action->toolTip() == m_action->text().remove(u'&') ? QString() : m_action->toolTip();
        case QAccessible::Accelerator:
            return m_action->shortcut().toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString &name) override
    {
        // Press and toggle both trigger the action, which flips a checkable action's state and
        // runs its connected slots; a disabled or destroyed item ignores the request.
        if (isValid() && m_action->isEnabled() && (name == pressAction() || name == toggleAction()))
            m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QAction> m_action;
    QPointer<QMenu> m_menu;
};

QAccessibleInterface *checkableMenuItemFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QAction"))
        return nullptr;
    // The cast rests on the class name check above.
    auto *action = static_cast<QAction *>(object);
    if (!action->isCheckable())
        return nullptr;
    QMenu *menu = owningMenu(action);
    return menu ? new CheckableMenuItem(action, menu) : nullptr;
}

} // namespace

void CheckableMenuItems::install()
{
    // The function-local static runs the lambda on the first call only, so repeated install()
    // calls add no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(checkableMenuItemFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
