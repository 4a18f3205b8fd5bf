// Where speech is computed, seen from the real binary: `parlo --version` names the device, and
// `parlo --transcribe` decodes on it. Mesa's software Vulkan device stands in for a GPU: ggml
// leaves it out unless GGML_VK_VISIBLE_DEVICES names it.
#include "SpeechTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace SpeechTest;

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run parlo(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(PARLO_BINARY), arguments);
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestComputeDevice : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_wav, m_model;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QDir dir(m_dir.path());
        m_wav = dir.filePath("speech.wav");
        writeFile(m_wav, monoWav(voice(2.0)));
        m_model = makeModel(dir, "phrase.bin", phraseModel("Hello world."));
    }

    void deviceIsNamedAndUsed_data()
    {
        QTest::addColumn<QStringList>("environment"); // NAME=VALUE; an empty value unsets NAME
        QTest::addColumn<QString>("device");          // the start of the named device
        QTest::newRow("software Vulkan named") << QStringList{"GGML_VK_VISIBLE_DEVICES=0"} << "GPU (Vulkan: llvmpipe";
        QTest::newRow("software Vulkan left out") << QStringList{"GGML_VK_VISIBLE_DEVICES="} << "CPU";
        // A Vulkan loader with no driver at all, and one whose driver cannot be loaded.
        QTest::newRow("no Vulkan driver")
            << QStringList{"GGML_VK_VISIBLE_DEVICES=0", "VK_ICD_FILENAMES=/nonexistent/icd.json"} << "CPU";
        QTest::newRow("a broken Vulkan driver")
            << QStringList{"GGML_VK_VISIBLE_DEVICES=0", "VK_ICD_FILENAMES=" + m_wav} << "CPU";
    }

    // Whatever the device, the transcription is the model's phrase. ggml's Vulkan plug-in reports
    // its timings on stderr when it computes, and nothing else is said there.
    void deviceIsNamedAndUsed()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, device);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GGML_VK_PERF_LOGGER"), QStringLiteral("1"));
        for (const QString &assignment : environment) {
            const QString name = assignment.section(QLatin1Char('='), 0, 0);
            const QString value = assignment.section(QLatin1Char('='), 1);
            if (value.isEmpty())
                env.remove(name);
            else
                env.insert(name, value);
        }
        const Run version = parlo({QStringLiteral("--version")}, env);
        QCOMPARE(version.exitCode, 0);
        const QString line = version.out.section(QLatin1Char('\n'), 1, 1);
        QVERIFY2(line.startsWith(QStringLiteral("Speech: ") + device), qPrintable(version.out));
        QVERIFY2(version.err.isEmpty(), qPrintable(version.err));

        const Run run = parlo({QStringLiteral("--transcribe"), m_wav, QStringLiteral("--model"), m_model,
                               QStringLiteral("--language"), QStringLiteral("en")},
                              env);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("Hello world."));
        if (device.startsWith(QLatin1String("GPU")))
            QVERIFY2(run.err.contains(QLatin1String("Vulkan Timings")), qPrintable(run.err));
        else
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestComputeDevice)
#include "TestComputeDevice.moc"
