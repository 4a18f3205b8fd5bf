// parlo-tray-icons DIR: writes the tray's symbolic icons (the idle and the busy mark) into DIR,
// from the same shapes the running tray icon is drawn with.
#include "ui/menubar/TrayIcons.h"

#include <QDir>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: parlo-tray-icons DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "parlo-tray-icons: cannot create %s\n", argv[1]);
        return 1;
    }
    const std::pair<DictationState, QPainterPath> icons[] = {
        {DictationState::idle(), TrayIcons::idleShape()},
        {DictationState::transcribing(), TrayIcons::busyShape()},
    };
    for (const auto &[state, shape] : icons) {
        QSaveFile file(dir.filePath(TrayIcons::symbolicName(state) + QStringLiteral(".svg")));
        if (!file.open(QIODevice::WriteOnly) || file.write(TrayIcons::symbolicSvg(shape)) < 0 || !file.commit()) {
            std::fprintf(stderr, "parlo-tray-icons: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
