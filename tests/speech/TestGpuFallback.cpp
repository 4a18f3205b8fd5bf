// A GPU that loads the model and then fails while computing: the dictation is decoded again on
// the CPU and the text arrives, and later dictations stay on the CPU. whisper.cpp runs for real
// on Mesa's software Vulkan device; the driver fault itself is injected, as no real driver
// fails on demand.
#include "SpeechTestSupport.h"
#include "speech/ComputeDevice.h"
#include "speech/WhisperTranscriber.h"

#include <QTemporaryDir>

using namespace SpeechTest;

class TestGpuFallback : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_echoSv;
    const Samples m_voice = voice(2.0);

private Q_SLOTS:
    void initTestCase()
    {
        // Before ggml's plug-ins are loaded: ggml leaves the software device out unless named.
        qputenv("GGML_VK_VISIBLE_DEVICES", "0");
        QVERIFY(m_dir.isValid());
        m_echoSv = makeModel(QDir(m_dir.path()), "echo-sv.bin", echoModel({{"sv", 1.0f}}));
        QVERIFY2(QString::fromStdString(ComputeDevice::describe()).startsWith(QLatin1String("GPU (Vulkan: llvmpipe")),
                 ComputeDevice::describe().c_str());
    }

    // The passes over the audio on the GPU are counted; the second one (the decoding, after the
    // language was detected on the GPU) fails. The retry detects and decodes on the CPU.
    void faultWhileDecodingFallsBackToTheCpu()
    {
        WhisperTranscriber transcriber(kWorkers);
        int gpuPasses = 0;
        transcriber.setGpuFault([&gpuPasses] { return ++gpuPasses == 2; });
        const LanguageSelection automatic = LanguageSelection::autoDetect();

        QCOMPARE(transcriber.transcribe(m_voice, m_echoSv, automatic).result(), QStringLiteral("sv"));
        QCOMPARE(gpuPasses, 2);
        QCOMPARE(ComputeDevice::describe(), std::string("CPU"));
        QCOMPARE(transcriber.loadedPath(), std::optional<QString>(m_echoSv));

        // The next dictation, and one with a fresh transcriber, never touch the GPU again.
        QCOMPARE(transcriber.transcribe(m_voice, m_echoSv, LanguageSelection::fixed("fr")).result(),
                 QStringLiteral("fr"));
        WhisperTranscriber another(kWorkers);
        another.setGpuFault([&gpuPasses] { return ++gpuPasses > 0; });
        QCOMPARE(another.transcribe(m_voice, m_echoSv, automatic).result(), QStringLiteral("sv"));
        QCOMPARE(gpuPasses, 2);
    }
};

QTEST_GUILESS_MAIN(TestGpuFallback)
#include "TestGpuFallback.moc"
