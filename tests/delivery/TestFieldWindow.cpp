// A small Qt window with one text field, the target application of the desktop tests.
// It reports its field's text on standard output and obeys line commands on standard input,
// so a test can see what arrived and arrange selections and clipboard contents:
//   ready <window id>                  printed once the window is shown
//   text <base64 utf-8> <ns>           printed on every change of the field's text, with the
//                                      monotonic clock's reading at that moment
//   set <base64 utf-8>                 replace the field's text (caret at the end)
//   select <start> <end>               select a range (UTF-16 offsets); prints "selected"
//   copy <mime> <base64> [<mime> <base64> …]   put these formats on the clipboard; prints "copied"
//   copyimage <width> <height>         put a picture of that size on the clipboard, as image
//                                      editors do (Qt then offers it in every image format it
//                                      can write); prints "copied"
//   dump                               prints "clipboard <mime> <base64> …" for every format on the
//                                      clipboard ("-" for an empty one)
//   quit
// --multiline uses a multi-line editor; --no-accessibility hides the window from the
// accessibility bus, as for an application started before accessibility was turned on.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

void emitLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    fflush(stdout);
}

QString decode(const QString &b64) { return QString::fromUtf8(QByteArray::fromBase64(b64.toLatin1())); }

void emitText(const QString &text)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    emitLine(QStringLiteral("text %1 %2")
                 .arg(QString::fromLatin1(text.toUtf8().toBase64()))
                 .arg(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
}

} // namespace

int main(int argc, char *argv[])
{
    bool multiline = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--multiline")
            multiline = true;
        else if (arg == "--no-accessibility")
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/parlo-no-bus");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("parlo-test-field"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Parlo test field"));
    auto *layout = new QVBoxLayout(&window);
    QLineEdit *line = nullptr;
    QPlainTextEdit *area = nullptr;
    if (multiline) {
        area = new QPlainTextEdit(&window);
        layout->addWidget(area);
        QObject::connect(area, &QPlainTextEdit::textChanged, [area] { emitText(area->toPlainText()); });
    } else {
        line = new QLineEdit(&window);
        layout->addWidget(line);
        QObject::connect(line, &QLineEdit::textChanged, [](const QString &text) { emitText(text); });
    }
    window.resize(420, 120);
    window.show();
    window.activateWindow();
    if (line)
        line->setFocus();
    else
        area->setFocus();
    emitLine(QStringLiteral("ready %1").arg(window.winId()));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(buffer, n);
        int newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QStringList words = QString::fromUtf8(pending.left(newline)).split(u' ', Qt::SkipEmptyParts);
            pending.remove(0, newline + 1);
            if (words.isEmpty())
                continue;
            const QString &command = words.first();
            if (command == u"set") {
                const QString text = words.size() > 1 ? decode(words.at(1)) : QString();
                if (line)
                    line->setText(text);
                else
                    area->setPlainText(text);
            } else if (command == u"select" && words.size() == 3) {
                const int start = words.at(1).toInt(), end = words.at(2).toInt();
                if (line) {
                    line->setSelection(start, end - start);
                } else {
                    QTextCursor cursor = area->textCursor();
                    cursor.setPosition(start);
                    cursor.setPosition(end, QTextCursor::KeepAnchor);
                    area->setTextCursor(cursor);
                }
                emitLine(QStringLiteral("selected"));
            } else if (command == u"copy") {
                auto *data = new QMimeData;
                for (int i = 1; i + 1 < words.size(); i += 2)
                    data->setData(words.at(i), QByteArray::fromBase64(words.at(i + 1).toLatin1()));
                QApplication::clipboard()->setMimeData(data);
                emitLine(QStringLiteral("copied"));
            } else if (command == u"copyimage" && words.size() == 3) {
                QImage image(words.at(1).toInt(), words.at(2).toInt(), QImage::Format_RGB32);
                for (int y = 0; y < image.height(); ++y) {
                    auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
                    for (int x = 0; x < image.width(); ++x)
                        row[x] = qRgb(x * 255 / image.width(), y * 255 / image.height(), (x ^ y) & 0xff);
                }
                QApplication::clipboard()->setImage(image);
                emitLine(QStringLiteral("copied"));
            } else if (command == u"dump") {
                QString reply = QStringLiteral("clipboard");
                if (const QMimeData *data = QApplication::clipboard()->mimeData()) {
                    for (const QString &format : data->formats()) {
                        const QByteArray bytes = data->data(format);
                        reply += u' ' + format + u' '
                            + (bytes.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(bytes.toBase64()));
                    }
                }
                emitLine(reply);
            } else if (command == u"quit") {
                QApplication::quit();
            }
        }
    });
    return app.exec();
}
