#pragma once
// Draws the sidebar rows and lets a row's icon bounce once: a short hop upwards that settles
// back, played when its section is shown. Off when the desktop asks for less motion.

#include <QHash>
#include <QStyledItemDelegate>

#include <functional>

class QVariantAnimation;

class SidebarBounce : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kDurationMs = 420;
    static constexpr double kHeight = 5.0;

    SidebarBounce(std::function<bool()> reduceMotion, QObject *parent);

    void bounce(int row);
    bool isBouncing(int row) const { return m_animations.contains(row); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void repaintNeeded();

private:
    double offset(int row) const;

    std::function<bool()> m_reduceMotion;
    QHash<int, QVariantAnimation *> m_animations;
};
