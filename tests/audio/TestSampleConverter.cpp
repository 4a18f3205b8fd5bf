// The tap's conversion through soxr: output capacity, first channel only, state carried
// across buffers, and formats it refuses.

#include "audio/SampleConverter.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Interleaved frames: channel 0 a 440 Hz tone, the others loud noise.
std::vector<float> toneWithNoise(double rate, int channels, size_t frames)
{
    // The fixed seed makes the noise, and so every run, reproducible.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
    std::vector<float> x(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        // Channel 0 carries a 0.5-amplitude tone. The other channels get noise up to ±0.9, so any
        // leak from them into the output would show in the tone comparison.
        x[i * size_t(channels)] = float(0.5 * std::sin(2 * M_PI * 440 * double(i) / rate));
        for (int c = 1; c < channels; ++c)
            x[i * size_t(channels) + size_t(c)] = noise(random);
    }
    return x;
}

// The signal is fed in chunks of bufferFrames, and the last chunk may be shorter. For example,
// 96000 frames in chunks of 4096 give 23 full chunks plus one of 1792. flush() then drains what
// the converter still holds.
Samples convertInBuffers(SampleConverter &converter, const std::vector<float> &x, size_t frames, size_t bufferFrames)
{
    Samples out;
    const size_t channels = size_t(converter.channels());
    // The offset is at × channels because the input is interleaved.
    for (size_t at = 0; at < frames; at += bufferFrames)
        converter.process(x.data() + at * channels, std::min(bufferFrames, frames - at), out);
    converter.flush(out);
    return out;
}

} // namespace

class TestSampleConverter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outputCapacity_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("capacity");
        // The rows encode floor(frames × 16000 / rate) + 64. For example, 4096 × 16000 / 48000 =
        // 1365.33 gives 1365 + 64. The 96 kHz row (682.67 → 682) shows rounding down, and one 48
        // kHz frame gives just 64.
        QTest::newRow("48 kHz, 4096") << 48000.0 << 4096 << 1365 + 64;
        QTest::newRow("44.1 kHz, 4096") << 44100.0 << 4096 << 1486 + 64;
        QTest::newRow("96 kHz, 4096") << 96000.0 << 4096 << 682 + 64;
        QTest::newRow("16 kHz, 4096") << 16000.0 << 4096 << 4096 + 64;
        QTest::newRow("8 kHz, 4096") << 8000.0 << 4096 << 8192 + 64;
        QTest::newRow("22.05 kHz, 1024") << 22050.0 << 1024 << 743 + 64;
        QTest::newRow("48 kHz, 1") << 48000.0 << 1 << 64;
    }
    void outputCapacity()
    {
        QFETCH(double, rate);
        QFETCH(int, frames);
        QFETCH(int, capacity);
        SampleConverter converter(rate, 2);
        QCOMPARE(converter.outputCapacity(size_t(frames)), size_t(capacity));
    }

    // Buffer by buffer the converter gives what one pass over the whole signal gives, from
    // the first channel alone, and the right number of samples once flushed.
    void streamsTheFirstChannel_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("48 kHz stereo") << 48000.0 << 2;
        QTest::newRow("44.1 kHz, 4 channels") << 44100.0 << 4;
        QTest::newRow("16 kHz mono") << 16000.0 << 1;
    }
    void streamsTheFirstChannel()
    {
        QFETCH(double, rate);
        QFETCH(int, channels);
        const size_t frames = size_t(rate * 2); // two seconds
        const auto input = toneWithNoise(rate, channels, frames);

        SampleConverter buffered(rate, channels);
        QVERIFY(buffered.isValid());
        const Samples streamed = convertInBuffers(buffered, input, frames, 4096);

        // The reference takes channel 0 through a mono converter in a single call plus a flush, so
        // the only difference from the streamed path is the splitting into chunks.
        std::vector<float> firstChannel(frames);
        for (size_t i = 0; i < frames; ++i)
            firstChannel[i] = input[i * size_t(channels)];
        SampleConverter mono(rate, 1);
        Samples whole;
        QVERIFY(mono.process(firstChannel.data(), frames, whole));
        mono.flush(whole);

        // Two seconds at 16 kHz is 32000 samples, with one sample of slack.
        QVERIFY(std::abs(double(streamed.size()) - 32000) <= 1);
        QCOMPARE(streamed.size(), whole.size());
        float worst = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            worst = std::max(worst, std::abs(streamed[i] - whole[i]));
        // Chunked output matching the single pass within 1e-4 shows that converter state carries
        // across process() calls.
        QVERIFY2(worst < 1e-4f, qPrintable(QString::number(worst)));

        // And it is the tone: compare with the ideal 16 kHz tone away from the edges.
        float error = 0;
        // The first and last 1000 samples (62.5 ms each) are skipped, where the output is affected
        // by the start and end of the signal rather than the steady tone.
        for (size_t i = 1000; i < 31000; ++i)
            error = std::max(error, std::abs(streamed[i] - float(0.5 * std::sin(2 * M_PI * 440 * double(i) / 16000))));
        QVERIFY2(error < 0.01f, qPrintable(QString::number(error)));
    }

    // 48 kHz buffers of 4096 frames never overrun the capacity (soxr hands its output out
    // in blocks and keeps the rest), and on average yield 1365⅓ samples each.
    void tapBufferYield()
    {
        // 30 buffers × 4096 frames = 122880 input frames. At a third of the rate this is 40960
        // output samples in total once flushed.
        SampleConverter converter(48000, 2);
        const auto input = toneWithNoise(48000, 2, 4096);
        Samples out, all;
        for (int i = 0; i < 30; ++i) {
            // Clearing before each call makes out.size() the yield of that call alone, which is
            // what is compared against the capacity.
            out.clear();
            QVERIFY(converter.process(input.data(), 4096, out));
            QVERIFY(out.size() <= converter.outputCapacity(4096));
            all.insert(all.end(), out.begin(), out.end());
        }
        converter.flush(all);
        QCOMPARE(all.size(), size_t(40960));
    }

    void refusesUnusableFormats_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("channels");
        // A zero, negative, NaN or infinite rate and zero channels each make the converter
        // invalid.
        QTest::newRow("no rate") << 0.0 << 2;
        QTest::newRow("negative rate") << -48000.0 << 2;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 2;
        QTest::newRow("infinite rate") << std::numeric_limits<double>::infinity() << 2;
        QTest::newRow("no channels") << 48000.0 << 0;
    }
    void refusesUnusableFormats()
    {
        QFETCH(double, rate);
        QFETCH(int, channels);
        SampleConverter converter(rate, channels);
        QVERIFY(!converter.isValid());
        const float frame[2] = {0.5f, 0.5f};
        // out is pre-filled so the test can show that process() and flush() on an invalid
        // converter leave existing content untouched.
        Samples out{1.0f};
        QVERIFY(!converter.process(frame, 1, out));
        converter.flush(out);
        QCOMPARE(out, Samples{1.0f});
    }
};

QTEST_GUILESS_MAIN(TestSampleConverter)
#include "TestSampleConverter.moc"
