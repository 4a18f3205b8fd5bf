// The wait per model learnt from dictations: brought to 5 s of speech by each engine's rule,
// folded into what was kept, shown as a caption, and kept with the settings.
#include "MemoryStore.h"
#include "core/AppSettings.h"
#include "models/ExpectedWait.h"

#include <QSignalSpy>
#include <QTest>

class TestExpectedWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void forSpeech_data()
    {
        QTest::addColumn<bool>("parakeet");
        QTest::addColumn<double>("audioSeconds");
        QTest::addColumn<double>("waitMs");
        QTest::addColumn<int>("expected"); // 0: nothing to learn
        // Whisper encodes 30-second windows: the length changes nothing until a second window.
        QTest::newRow("Whisper, 5 s") << false << 5.0 << 9000.0 << 9000;
        QTest::newRow("Whisper, 2 s") << false << 2.0 << 9000.0 << 9000;
        QTest::newRow("Whisper, 29 s") << false << 29.0 << 9000.0 << 9000;
        QTest::newRow("Whisper, 45 s: two windows") << false << 45.0 << 18000.0 << 9000;
        // Parakeet's work follows the speech.
        QTest::newRow("Parakeet, 5 s") << true << 5.0 << 600.0 << 600;
        QTest::newRow("Parakeet, 10 s") << true << 10.0 << 1200.0 << 600;
        QTest::newRow("Parakeet, 2 s") << true << 2.0 << 300.0 << 750;
        QTest::newRow("too short to tell") << true << 0.5 << 100.0 << 0;
        QTest::newRow("no time") << false << 5.0 << 0.0 << 0;
    }

    void forSpeech()
    {
        QFETCH(bool, parakeet);
        QFETCH(double, audioSeconds);
        QFETCH(double, waitMs);
        QFETCH(int, expected);
        SpeechModel model;
        model.engine = parakeet ? SpeechModel::Engine::parakeet : SpeechModel::Engine::whisper;
        QCOMPARE(ExpectedWait::forSpeech(model, audioSeconds, waitMs).value_or(0), expected);
    }

    void blendAndCaption()
    {
        QCOMPARE(ExpectedWait::blend(std::nullopt, 900), 900);
        QCOMPARE(ExpectedWait::blend(900, 3000), 1600); // one slow dictation moves it a third
        QCOMPARE(ExpectedWait::caption(9000), QStringLiteral("about 9 s on this computer"));
        QCOMPARE(ExpectedWait::caption(12400), QStringLiteral("about 12 s on this computer"));
        QCOMPARE(ExpectedWait::caption(640), QStringLiteral("about 0.6 s on this computer"));
        QCOMPARE(ExpectedWait::caption(1430), QStringLiteral("about 1.4 s on this computer"));
        QCOMPARE(ExpectedWait::caption(20), QStringLiteral("about 0.1 s on this computer"));
    }

    void keptWithTheSettings()
    {
        MemoryStore store;
        {
            AppSettings settings(store);
            QSignalSpy changed(&settings, &AppSettings::expectedWaitsChanged);
            settings.setExpectedWait(QStringLiteral("large-v3-turbo-q5_0"), 9000);
            settings.setExpectedWait(QStringLiteral("parakeet-tdt-0.6b-v3-q8_0"), 700);
            settings.setExpectedWait(QStringLiteral("parakeet-tdt-0.6b-v3-q8_0"), 700); // no change
            settings.setExpectedWait(QStringLiteral("bad=id"), 5);
            settings.setExpectedWait(QStringLiteral("base"), 0);
            QCOMPARE(changed.count(), 2);
            // Not a preference: a reset keeps what was measured.
            settings.resetToDefaults();
        }
        store.setValue(QStringLiteral("unrelated"), true);
        AppSettings again(store);
        const QMap<QString, int> expected{{QStringLiteral("large-v3-turbo-q5_0"), 9000},
                                          {QStringLiteral("parakeet-tdt-0.6b-v3-q8_0"), 700}};
        QCOMPARE(again.expectedWaits(), expected);

        // Damaged entries are skipped, the rest kept.
        MemoryStore damaged;
        damaged.setValue(QStringLiteral("expectedWaits"),
                         QStringList{QStringLiteral("base=1200"), QStringLiteral("small"), QStringLiteral("tiny=-3"),
                                     QStringLiteral("=40"), QStringLiteral("small.en=x")});
        QCOMPARE(AppSettings(damaged).expectedWaits(), (QMap<QString, int>{{QStringLiteral("base"), 1200}}));
    }
};

QTEST_GUILESS_MAIN(TestExpectedWait)
#include "TestExpectedWait.moc"
