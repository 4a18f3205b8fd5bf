// The level formula, its rise and decay, and the sample buffer's whole-buffer limit.

#include "audio/LevelMeter.h"
#include "audio/SampleBuffer.h"

#include <QTest>

#include <cmath>

namespace {

// A square wave of this amplitude: its RMS is the amplitude.
std::vector<float> square(float amplitude, size_t count = 1365)
{
    // Every sample is ±amplitude, so its square is amplitude² and the RMS equals the amplitude
    // exactly, for odd or even counts. The default of 1365 matches the tap block size used in the
    // buffer test.
    std::vector<float> x(count);
    for (size_t i = 0; i < count; ++i)
        x[i] = (i % 2) ? amplitude : -amplitude;
    return x;
}

} // namespace

class TestLevelAndBuffer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows encode a linear map from dBFS to level, clamped to [0, 1]. For example, -50 dBFS
    // maps to 0 and -10 dBFS to 1, at 0.25 per 10 dB. So rms 0.031623 (-30 dBFS) gives (−30 + 50)
    // / 40 = 0.5.
    void levelOfBlock_data()
    {
        QTest::addColumn<float>("rms");
        QTest::addColumn<float>("level");
        QTest::newRow("silence") << 0.0f << 0.0f;
        QTest::newRow("below -50 dBFS") << 0.001f << 0.0f;
        QTest::newRow("-50 dBFS") << 0.0031623f << 0.0f;
        QTest::newRow("-40 dBFS") << 0.01f << 0.25f;
        QTest::newRow("-30 dBFS") << 0.031623f << 0.5f;
        QTest::newRow("-20 dBFS") << 0.1f << 0.75f;
        QTest::newRow("-10 dBFS") << 0.31623f << 1.0f;
        QTest::newRow("full scale") << 1.0f << 1.0f;
        QTest::newRow("over full scale") << 2.0f << 1.0f;
    }
    void levelOfBlock()
    {
        QFETCH(float, rms);
        QFETCH(float, level);
        const auto x = square(rms);
        // The tolerance absorbs the five-digit rounding of the rms values in the table.
        QVERIFY(std::abs(LevelMeter::levelOf(x.data(), x.size()) - level) < 1e-4f);
    }

    void levelRisesAtOnceAndDecaysByAFifth()
    {
        LevelMeter meter;
        QCOMPARE(meter.value(), 0.0f);
        const auto loud = square(1.0f), silent = square(0.0f), medium = square(0.1f);
        meter.update(loud.data(), loud.size());
        QCOMPARE(meter.value(), 1.0f);
        // A silent block has level 0, but the value drops by a factor of 0.8 each time rather than
        // to 0: 1 → 0.8 → 0.64 → 0.512.
        for (const float expected : {0.8f, 0.64f, 0.512f}) {
            meter.update(silent.data(), silent.size());
            QVERIFY(std::abs(meter.value() - expected) < 1e-5f);
        }
        meter.update(medium.data(), medium.size()); // 0.75 > 0.512: instant rise
        QVERIFY(std::abs(meter.value() - 0.75f) < 1e-5f);
        meter.update(nullptr, 0); // an empty block changes nothing
        QVERIFY(std::abs(meter.value() - 0.75f) < 1e-5f);
        // After reset() the value is 0 again, as it was after construction.
        meter.reset();
        QCOMPARE(meter.value(), 0.0f);
    }

    void bufferRefusesWholeBuffersPastTheLimit()
    {
        constexpr size_t limit = 9'600'000;
        SampleBuffer buffer;
        // 9,599,000 samples leave exactly 1000 free below the 9,600,000 limit.
        const std::vector<float> start(9'599'000, 0.5f);
        QVERIFY(buffer.append(start.data(), start.size(), limit));

        const std::vector<float> tapOutput(1365, 0.25f);
        // A 1365-sample block is larger than the 1000 free, so append() returns false.
        QVERIFY(!buffer.append(tapOutput.data(), tapOutput.size(), limit));
        QCOMPARE(buffer.size(), start.size()); // nothing of it went in

        const std::vector<float> small(1000, 0.75f);
        QVERIFY(buffer.append(small.data(), small.size(), limit)); // exactly fills it
        // Once full, the buffer rejects even a single sample.
        QVERIFY(!buffer.append(small.data(), 1, limit));

        // take() hands over the contents and leaves the buffer empty, as the empty second take
        // shows.
        const Samples taken = buffer.take();
        QCOMPARE(taken.size(), limit);
        QCOMPARE(taken.back(), 0.75f);
        // The last sample of the first block is still 0.5, so appended blocks keep their order and
        // their boundary.
        QCOMPARE(taken[start.size() - 1], 0.5f);
        QVERIFY(buffer.take().empty());

        QVERIFY(buffer.append(small.data(), small.size(), limit));
        // clear() drops the content without returning it.
        buffer.clear();
        QCOMPARE(buffer.size(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestLevelAndBuffer)
#include "TestLevelAndBuffer.moc"
