#include "HudTestRig.h"
#include "ui/hud/HudDrawing.h"
#include "ui/hud/LevelHistory.h"
#include "ui/hud/RecordingHUD.h"
#include "ui/hud/Spinner.h"
#include "ui/hud/Waveform.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <algorithm>

using Kind = DictationState::Kind;

namespace {

bool sameColour(const QColor &a, const QColor &b, double tolerance = 0.002)
{
    return std::abs(a.redF() - b.redF()) < tolerance && std::abs(a.greenF() - b.greenF()) < tolerance &&
           std::abs(a.blueF() - b.blueF()) < tolerance && std::abs(a.alphaF() - b.alphaF()) < tolerance;
}

int weakestChannel(const QColor &c) { return std::min({c.red(), c.green(), c.blue()}); }

// How pale the bars and the spinner ever get: the weakest channel of their colour at its
// palest point of the cycle. Only the white text is paler.
int palestIndicator()
{
    int palest = 0;
    for (int ms = 0; ms <= 6000; ms += 5)
        palest = std::max(palest, weakestChannel(Hud::cycleColour(ms / 1000.0)));
    return palest;
}

// Where the white text is: the pixels paler than any indicator colour, not the dark capsule,
// its faint edge or the coloured bars, whatever moment of their colour cycle.
QRect whiteArea(const QImage &image, const QRect &within)
{
    static const int threshold = palestIndicator();
    QRect area;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (weakestChannel(QColor(image.pixel(x, y))) > threshold)
                area |= QRect(x, y, 1, 1);
    return area;
}

QString describe(const QColor &c) { return QStringLiteral("(%1, %2, %3)").arg(c.redF()).arg(c.greenF()).arg(c.blueF()); }

} // namespace

class TestRecordingHUD : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { quietOffscreenWarnings(); }

    void historyAdvancesAtMostEveryTwentiethOfASecond()
    {
        LevelHistory history;
        QCOMPARE(history.samples(), LevelHistory::Samples{});

        history.push(10.0, 0.5f);
        QCOMPARE(history.samples().back(), 0.5f);

        // 0.03 s later: the displayed level changes, the history does not.
        history.push(10.03, 0.9f);
        QCOMPARE(history.displayed(), 0.9f);
        QCOMPARE(history.samples()[LevelHistory::kCount - 2], 0.f);
        QCOMPARE(history.samples().back(), 0.5f);

        // 0.05 s after the last push, not after the last call: one more sample.
        history.push(10.05, 0.7f);
        QCOMPARE(history.samples()[LevelHistory::kCount - 2], 0.5f);
        QCOMPARE(history.samples().back(), 0.7f);
        QCOMPARE(history.lastPush(), 10.05);

        // Exactly 0.05 s on from a time that is not exact in binary still counts.
        history.push(10.1, 0.2f);
        QCOMPARE(history.samples().back(), 0.2f);

        // A full history drops its oldest sample: 28 levels, the last 1.4 s.
        for (int i = 1; i <= LevelHistory::kCount; ++i)
            history.push(11.0 + i * 0.05, float(i) / 100);
        QCOMPARE(history.samples().front(), 0.01f);
        QCOMPARE(history.samples().back(), 0.28f);
    }

    void barHeights_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("height");
        QTest::newRow("silence") << 0.0 << 3.0;
        QTest::newRow("noise floor") << 0.05 << 3.0;
        QTest::newRow("below zero") << -0.5 << 3.0;
        QTest::newRow("quiet") << 0.2 << 3.0 + 25.0 * std::pow(0.15 / 0.95 * 1.5, 0.85);
        QTest::newRow("0.67, nearly full") << 0.67 << 3.0 + 25.0 * std::pow(0.62 / 0.95 * 1.5, 0.85);
        QTest::newRow("full from about 0.68") << 0.05 + 0.95 * 2.0 / 3.0 << 28.0;
        QTest::newRow("loudest") << 1.0 << 28.0;
        QTest::newRow("over the top") << 3.0 << 28.0;
    }
    void barHeights()
    {
        QFETCH(double, level);
        QFETCH(double, height);
        QVERIFY2(std::abs(Hud::barHeight(level) - height) < 1e-6,
                 qPrintable(QStringLiteral("%1 instead of %2").arg(Hud::barHeight(level)).arg(height)));
        QVERIFY(Hud::barHeight(level) >= 3.0 && Hud::barHeight(level) <= 28.0);
    }

    void colourCycle_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("coral at the start") << 0.0 << Hud::coral();
        QTest::newRow("teal at 3 s") << 3.0 << Hud::teal();
        QTest::newRow("coral again at 6 s") << 6.0 << Hud::coral();
        QTest::newRow("teal again at 9 s") << 9.0 << Hud::teal();
        // Mixed in OKLab: the halfway colour is lighter than the plain sRGB average
        // (0.62, 0.65, 0.585) would be.
        QTest::newRow("halfway at 1.5 s") << 1.5 << QColor::fromRgbF(0.7162f, 0.6707f, 0.5891f);
        QTest::newRow("a quarter at 1 s") << 1.0 << QColor::fromRgbF(0.8380f, 0.5929f, 0.5112f);
    }
    void colourCycle()
    {
        QFETCH(double, seconds);
        QFETCH(QColor, colour);
        const QColor actual = Hud::cycleColour(seconds);
        QVERIFY2(sameColour(actual, colour), qPrintable(describe(actual) + QStringLiteral(" instead of ") + describe(colour)));
    }

    void spinnerTurnsOncePerSecond_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<double>("angle");
        QTest::newRow("on the second") << qint64(1'700'000'000'000) << 0.0;
        QTest::newRow("a quarter on") << qint64(1'700'000'000'250) << 90.0;
        QTest::newRow("nearly round") << qint64(1'700'000'000'999) << 359.64;
    }
    void spinnerTurnsOncePerSecond()
    {
        QFETCH(qint64, msecs);
        QFETCH(double, angle);
        QCOMPARE(Hud::spinnerAngle(msecs), angle);
    }

    void sizeStaysFixedAcrossStates_data()
    {
        QTest::addColumn<qreal>("pointSize");
        QTest::addColumn<bool>("whenPalest");
        QTest::newRow("default font") << qreal(0) << false;
        QTest::newRow("small font") << qreal(7) << false;
        QTest::newRow("large font") << qreal(24) << false;
        // A slow machine may look when the cycling colour is at its palest.
        QTest::newRow("indicator at its palest") << qreal(0) << true;
    }
    void sizeStaysFixedAcrossStates()
    {
        QFETCH(qreal, pointSize);
        QFETCH(bool, whenPalest);
        HudRig rig;
        RecordingHUD hud(rig.coordinator);
        if (pointSize > 0) {
            QFont font = hud.font();
            font.setPointSizeF(pointSize);
            hud.setFont(font);
        }
        hud.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hud));
        const QSize size = hud.size();
        QCOMPARE(size, hud.sizeHint());

        const QRect capsule = hud.capsuleRect();
        QVERIFY(capsule.height() >= 28 + 2 * 12);
        QVERIFY(capsule.width() >= 2 * 22 + 123 + 14);
        QCOMPARE(QRect(QPoint(), size).marginsRemoved(RecordingHUD::shadowMargins()), capsule);

        auto check = [&](Kind kind, const char *name) {
            QCOMPARE(rig.kind(), kind);
            QCOMPARE(hud.size(), size);
            QCOMPARE(hud.capsuleRect(), capsule);
            QCOMPARE(hud.isListening(), kind == Kind::recording);
            QCOMPARE(hud.accessibleName(), QString::fromUtf8(name));
            QWidget *indicator = hud.isListening() ? static_cast<QWidget *>(hud.waveform()) : hud.spinner();
            QVERIFY(indicator);
            if (whenPalest && kind != Kind::idle) {
                auto colour = [&] { return hud.isListening() ? hud.waveform()->barColour() : hud.spinner()->colour(); };
                // Paler than 150 in every channel: about 1.55 s to 1.9 s into the cycle.
                QTRY_VERIFY_WITH_TIMEOUT(weakestChannel(colour()) > 150, 7000);
            }
            QVERIFY(capsule.contains(indicator->geometry()));
            QVERIFY(std::abs(QRectF(indicator->geometry()).center().y() - QRectF(capsule).center().y()) <= 1);
            // The text is drawn whole, inside the padding, after its indicator (once the
            // cross-fade between the states has brought it in).
            QRect text;
            QTRY_VERIFY((text = whiteArea(hud.grab().toImage(), capsule)).isValid());
            QVERIFY2(text.right() <= capsule.right() - 22 + 1, qPrintable(QString::number(text.right())));
            QVERIFY(text.left() > indicator->geometry().right());
            QVERIFY(text.top() >= capsule.top() + 12 - 1 && text.bottom() <= capsule.bottom() - 12 + 1);
        };
        check(Kind::idle, "Parlo is transcribing");
        QVERIFY(!QTest::currentTestFailed());
        rig.record();
        check(Kind::recording, "Parlo is listening");
        QVERIFY(!QTest::currentTestFailed());
        rig.stopRecording();
        check(Kind::transcribing, "Parlo is transcribing");
        QVERIFY(!QTest::currentTestFailed());
        rig.finishTranscription();
        QTRY_COMPARE(rig.kind(), Kind::inserting);
        check(Kind::inserting, "Parlo is transcribing");
        QVERIFY(!QTest::currentTestFailed());
        rig.finishDelivery();
        QTRY_COMPARE(rig.kind(), Kind::idle);
        check(Kind::idle, "Parlo is transcribing");

        // One element for screen readers, its parts folded into its label.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&hud);
        QVERIFY(accessible);
        QCOMPARE(accessible->childCount(), 0);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Parlo is transcribing"));
    }

    void eachRecordingStartsAFreshWaveformThatShowsTheLevel()
    {
        HudRig rig;
        RecordingHUD hud(rig.coordinator);
        hud.show();
        rig.recorder.value = 0.8f;
        rig.record();
        QPointer<Waveform> first = hud.waveform();
        QVERIFY(first);
        QTRY_COMPARE(first->history().samples().back(), 0.8f);
        QTRY_VERIFY(first->history().samples()[LevelHistory::kCount - 3] == 0.8f);

        rig.coordinator.cancel();
        QCOMPARE(rig.kind(), Kind::idle);
        QVERIFY(!first); // discarded with its state
        rig.recorder.value = 0.f;
        rig.record();
        QVERIFY(hud.waveform());
        QCOMPARE(hud.waveform()->history().samples().front(), 0.f);
        QVERIFY(sameColour(hud.waveform()->barColour(), Hud::coral(), 0.02));
    }

    void animationRunsOnlyWhileShownAndMotionIsWanted()
    {
        HudRig rig;
        RecordingHUD hud(rig.coordinator);
        rig.recorder.value = 1.f;
        rig.record();
        Waveform *waveform = hud.waveform();
        QVERIFY(!waveform->isTicking()); // nothing on screen, no wake-ups

        hud.show();
        QVERIFY(waveform->isTicking());
        QTRY_COMPARE(waveform->history().samples().back(), 1.f);

        // Reduce motion: the timeline stops and the bars are coral; a redraw still shows
        // the level of its moment.
        hud.setReduceMotion(true);
        QVERIFY(!waveform->isTicking());
        QVERIFY(sameColour(waveform->barColour(), Hud::coral(), 1e-9));
        rig.recorder.value = 0.3f;
        waveform->repaint();
        QCOMPARE(waveform->history().displayed(), 0.3f);

        hud.setReduceMotion(false);
        QVERIFY(waveform->isTicking());
        hud.hide();
        QVERIFY(!waveform->isTicking());
        hud.show();

        rig.stopRecording();
        Spinner *spinner = hud.spinner();
        QVERIFY(spinner);
        QVERIFY(!hud.waveform());
        QVERIFY(spinner->isTicking());
        hud.setReduceMotion(true);
        QVERIFY(!spinner->isTicking());
        QCOMPARE(spinner->angle(), 0.0);
        QVERIFY(sameColour(spinner->colour(), Hud::coral(), 1e-9));
        hud.setReduceMotion(false);
        hud.hide();
        QVERIFY(!spinner->isTicking());
    }

    void shapedToTheCapsuleWithoutACompositor()
    {
        HudRig rig;
        RecordingHUD hud(rig.coordinator);
        QVERIFY(!hud.isTranslucent());
        const QRect capsule = hud.capsuleRect();
        const QRegion mask = hud.mask();
        QVERIFY(!mask.isEmpty());
        QCOMPARE(mask.boundingRect(), capsule);
        // The rounded ends are cut away; the middle is whole.
        QVERIFY(!mask.contains(capsule.topLeft()));
        QVERIFY(!mask.contains(capsule.bottomRight()));
        QVERIFY(mask.contains(capsule.center()));
        QVERIFY(mask.contains(QPoint(capsule.center().x(), capsule.top())));

        hud.setTranslucent(true);
        QVERIFY(hud.mask().isEmpty());
        // The capsule casts its shadow into the margins: darker below than above.
        hud.setAttribute(Qt::WA_TranslucentBackground);
        const QImage image = hud.grab().toImage();
        const int x = capsule.center().x();
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAlpha(image.pixel(x, capsule.bottom() + 4)) > qAlpha(image.pixel(x, capsule.top() - 4)));
        QVERIFY(qAlpha(image.pixel(x, capsule.bottom() + 4)) > 0);
        QCOMPARE(qAlpha(image.pixel(capsule.center())), 255);
    }
};

QTEST_MAIN(TestRecordingHUD)
#include "TestRecordingHUD.moc"
