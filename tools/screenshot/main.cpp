// parlo-screenshot OUTPUT.png [x y width height]: saves the X screen (or a part of it) as PNG.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 6) {
        QTextStream(stderr) << "usage: parlo-screenshot OUTPUT.png [x y width height]\n";
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        QTextStream(stderr) << "parlo-screenshot: no screen to capture.\n";
        return 1;
    }
    QPixmap shot = argc == 6 ? screen->grabWindow(0, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]))
                             : screen->grabWindow(0);
    if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        QTextStream(stderr) << "parlo-screenshot: cannot write " << argv[1] << ".\n";
        return 1;
    }
    return 0;
}
