// parlo-wayland-clipboard TYPE=FILE…: takes a Wayland compositor's clipboard with the contents
// of each FILE offered as its MIME TYPE (data-control protocol) and serves them until another
// client takes the clipboard, then exits. Tests use it to put several types on the clipboard.
#include "platform/wayland/DataControlClipboard.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    PasteboardContents contents;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        QFile file(argument.section(u'=', -1));
        if (!argument.contains(u'=') || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "usage: parlo-wayland-clipboard TYPE=FILE…\n");
            return 2;
        }
        contents.formats.append({argument.section(u'=', 0, -2), file.readAll()});
    }
    DataControlClipboard clipboard;
    if (!clipboard.isAvailable() || contents.isEmpty()) {
        std::fprintf(stderr, "parlo-wayland-clipboard: the compositor offers no clipboard control\n");
        return 1;
    }
    const qint64 ours = clipboard.setContents(contents);
    QObject::connect(&clipboard, &DataControlClipboard::changed, &app, [&] {
        if (clipboard.changeCount() != ours)
            app.quit();
    });
    return app.exec();
}
