#pragma once
// An icon drawn by code on a 32 × 32 grid, rendered at the sizes trays, toolbars and lists ask for.

#include <QIcon>
#include <QPainter>
#include <QPixmap>

template <typename Draw> QIcon drawnIcon(Draw draw)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 32.0, size / 32.0);
        draw(p);
        icon.addPixmap(pixmap);
    }
    return icon;
}
