/*
 * Item delegate that lifts a sidebar row's icon along a short two-hop curve while the row's text
 * stays put. Each bouncing row has one QVariantAnimation in m_animations running from 0 to 1 over
 * 420 ms; every step emits repaintNeeded, and paint reads the row's offset from that animation.
 */
#include "SidebarBounce.h"

#include <QApplication>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

SidebarBounce::SidebarBounce(std::function<bool()> reduceMotion, QObject *parent)
    : QStyledItemDelegate(parent), m_reduceMotion(std::move(reduceMotion))
{
}

void SidebarBounce::bounce(int row)
{
    // Skipped when motion is reduced; a row already bouncing restarts from the beginning instead
    // of getting a second animation.
    if (m_reduceMotion && m_reduceMotion())
        return;
    if (QVariantAnimation *running = m_animations.value(row)) {
        running->setCurrentTime(0);
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(kDurationMs);
    connect(animation, &QVariantAnimation::valueChanged, this, &SidebarBounce::repaintNeeded);
    // On finishing, the row leaves the map before the last repaint, so that repaint draws it at
    // rest.
    connect(animation, &QVariantAnimation::finished, this, [this, row, animation] {
        m_animations.remove(row);
        animation->deleteLater();
        Q_EMIT repaintNeeded();
    });
    m_animations.insert(row, animation);
    animation->start();
}

double SidebarBounce::offset(int row) const
{
    const QVariantAnimation *animation = m_animations.value(row);
    if (!animation)
        return 0;
    // A hop up and a smaller second one, like a ball settling.
    const double t = animation->currentValue().toDouble();
    // Negative is upward. The first hop covers t below 0.62 and peaks at t 0.31 at 5 px; the
    // second peaks at t 0.81 at 1.5 px, that is 0.3 of the first.
    if (t < 0.62)
        return -kHeight * std::sin(M_PI * t / 0.62);
    return -kHeight * 0.3 * std::sin(M_PI * (t - 0.62) / 0.38);
}

QSize SidebarBounce::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 30 px tall, whatever the style suggests.
    size.setHeight(std::max(size.height(), 30));
    return size;
}

void SidebarBounce::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const double dy = offset(index.row());
    if (dy == 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QIcon icon = opt.icon;
    // Draw the row with a blank icon of the same size, so the text keeps its place, then the
    // icon itself lifted by the bounce.
    QPixmap blank(opt.decorationSize);
    blank.fill(Qt::transparent);
    opt.icon = QIcon(blank);
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect iconRect = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, opt.widget);
    const QIcon::Mode mode = (opt.state & QStyle::State_Selected) ? QIcon::Selected : QIcon::Normal;
    // Save and restore keep the translation from shifting whatever the view paints next.
    painter->save();
    painter->translate(0, dy);
    icon.paint(painter, iconRect, opt.decorationAlignment, mode);
    painter->restore();
}
