// parlo-wayland-keys FIFO: the keyboard of a headless Wayland desktop. Holds a virtual keyboard
// (so the seat has a keyboard and windows can take the focus) and types what lines written to
// FIFO ask for, one line at a time:
//   down KEY…    presses the keys in order (X keysym names: Control_L, Alt_L, space, Super_R)
//   up KEY…      releases them in order
//   tap KEY…     presses and releases each key in turn
// Runs until killed.
#include "platform/wayland/VirtualKeyboard.h"

#include <QFile>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: parlo-wayland-keys FIFO\n");
        return 2;
    }
    VirtualKeyboard keyboard;
    if (!keyboard.isAvailable()) {
        std::fprintf(stderr, "parlo-wayland-keys: the compositor offers no virtual keyboard\n");
        return 1;
    }
    // Opened for writing too, so the last writer closing it is no end of input.
    const int fd = ::open(argv[1], O_RDWR);
    FILE *input = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
    if (!input) {
        std::perror(argv[1]);
        return 1;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, input)) {
        QStringList words = QString::fromUtf8(line).simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString verb = words.takeFirst();
        for (const QString &name : words) {
            const auto code = keyboard.keyCode(name);
            if (!code) {
                std::fprintf(stderr, "parlo-wayland-keys: no key %s in the layout\n", qPrintable(name));
                continue;
            }
            if (verb == QLatin1String("down") || verb == QLatin1String("tap"))
                keyboard.setKeyDown(*code, true);
            if (verb == QLatin1String("up") || verb == QLatin1String("tap"))
                keyboard.setKeyDown(*code, false);
        }
        if (!keyboard.sync()) {
            std::fprintf(stderr, "parlo-wayland-keys: the compositor connection failed\n");
            return 1;
        }
    }
    return 0;
}
