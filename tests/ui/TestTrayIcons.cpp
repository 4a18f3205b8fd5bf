// The installed symbolic tray icons are the marks the tray icon is drawn with: the same shape,
// at the sizes panels use, so a tray that draws them by name shows what an XEmbed tray shows.
#include "ui/menubar/TrayIcons.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QTest>

class TestTrayIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void symbolicIconsHaveTheDrawnShapes_data()
    {
        QTest::addColumn<DictationState>("state");
        QTest::addColumn<int>("size");
        for (int size : {16, 22, 64}) {
            QTest::addRow("idle at %d", size) << DictationState::idle() << size;
            QTest::addRow("busy at %d", size) << DictationState::transcribing() << size;
        }
    }

    void symbolicIconsHaveTheDrawnShapes()
    {
        QFETCH(DictationState, state);
        QFETCH(int, size);
        const QString file = QStringLiteral(PARLO_TRAY_ICONS_DIR "/") + TrayIcons::symbolicName(state) + QStringLiteral(".svg");
        QImageReader reader(file);
        reader.setScaledSize(QSize(size, size));
        const QImage symbolic = reader.read().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!symbolic.isNull(), qPrintable(file + QStringLiteral(": ") + reader.errorString()));
        const QImage drawn = TrayIcons::forState(state, Qt::black).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn.size(), symbolic.size());

        // Pixels inked in one and not the other, beyond anti-aliasing at the edges.
        int inked = 0, differing = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int a = qAlpha(drawn.pixel(x, y)), b = qAlpha(symbolic.pixel(x, y));
                inked += a > 127;
                differing += std::abs(a - b) > 160;
            }
        QVERIFY(inked > size * size / 20);
        QVERIFY2(differing <= inked / 50, qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(inked)));
        QDir().mkpath(QStringLiteral("screenshots"));
        symbolic.save(QStringLiteral("screenshots/%1-%2.png").arg(TrayIcons::symbolicName(state)).arg(size));
    }
};

QTEST_MAIN(TestTrayIcons)
#include "TestTrayIcons.moc"
