// `parlo --transcribe`: the real binary on sound files with generated models.
#include "SpeechTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

using namespace SpeechTest;

namespace {

// What one run of the binary left behind. exitCode stays -1 when the run timed out or did not end
// normally, and lastErrorLine is the last non-empty line of standard error.
struct Run
{
    int exitCode = -1;
    QString out;
    QString lastErrorLine;
};

// Runs PARLO_BINARY with the given arguments and waits up to two minutes. On a timeout the process
// is killed and a default Run comes back: empty output, empty last line and status -1, so every
// comparison that follows fails.
Run parlo(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(PARLO_BINARY), arguments);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // Empty lines are skipped so a trailing newline doesn't hide the sentence. With no output at
    // all, value(-1) gives an empty string.
    const QStringList errors = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A crash reports -1 rather than the meaningless exit code of an abnormal exit.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            errors.value(errors.size() - 1)};
}

// 1.5 s of a tone, 16-bit stereo at 44.1 kHz: the command converts it like a recording.
QByteArray stereoWav()
{
    // 44100 * 3 / 2 = 66150 frames, i.e. 1.5 s at 44.1 kHz.
    const int rate = 44100, frames = rate * 3 / 2;
    QByteArray data;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) {
            char raw[2];
            // Left channel 440 Hz, right channel 200 Hz, both at an amplitude of 8000 out of
            // 32767, so the two channels differ and must be mixed down.
            qToLittleEndian<qint16>(static_cast<qint16>(8000 * std::sin(2 * M_PI * (c ? 200 : 440) * f / rate)), raw);
            data.append(raw, 2);
        }
    // A zero-filled canonical 44-byte header, each field written at its fixed offset.
    QByteArray header(44, '\0');
    char *h = header.data();
    memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the other 36 header bytes plus the
    // samples.
    qToLittleEndian<quint32>(36 + data.size(), h + 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(2, h + 22);
    qToLittleEndian<quint32>(rate, h + 24);
    // Byte rate is 44100 × 2 channels × 2 bytes, and the block alignment on the next lines is 4
    // bytes per frame.
    qToLittleEndian<quint32>(rate * 4, h + 28);
    qToLittleEndian<quint16>(4, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(data.size(), h + 40);
    return header + data;
}

} // namespace

class TestTranscribeCommand : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_wav, m_phrase, m_phraseEnglish, m_echo, m_damaged, m_text;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QDir dir(m_dir.path());
        m_wav = dir.filePath("speech.wav");
        writeFile(m_wav, stereoWav());
        m_text = dir.filePath("notes.wav");
        // A file with a sound-file name but text inside, for the not-a-sound-file row.
        writeFile(m_text, "not audio at all");
        m_phrase = makeModel(dir, "phrase.bin", phraseModel("Hello world."));
        m_phraseEnglish = makeModel(dir, "phrase-en.bin", phraseModel("Hello world.", false));
        // The echo model decodes the chosen language code. With "it,de,fr", de (1.0) beats it
        // (0.95) and ties with fr, so the earlier entry in the list wins.
        m_echo = makeModel(dir, "echo.bin", echoModel({{"sv", 1.2f}, {"fr", 1.0f}, {"de", 1.0f}, {"it", 0.95f}}));
        m_damaged = dir.filePath("damaged.bin");
        // The first 100000 bytes of a good model, a file cut short that must fail to load.
        writeFile(m_damaged, readFile(m_phrase).left(100000));
    }

    // Only the text goes to standard output.
    void printsTheText_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::newRow("default language") << QStringList{"--transcribe", m_wav, "--model", m_phrase}
                                          << QStringLiteral("Hello world.\n");
        QTest::newRow("options in any order") << QStringList{"--model", m_phrase, "--transcribe", m_wav}
                                              << QStringLiteral("Hello world.\n");
        // Detection picks sv, the code with the highest weight (1.2).
        QTest::newRow("auto") << QStringList{"--transcribe", m_wav, "--model", m_echo, "--language", "auto"}
                              << QStringLiteral("sv\n");
        QTest::newRow("one code is fixed") << QStringList{"--transcribe", m_wav, "--model", m_echo, "--language", "it"}
                                           << QStringLiteral("it\n");
        QTest::newRow("a list is chosen among")
            << QStringList{"--transcribe", m_wav, "--model", m_echo, "--language", "it,de,fr"} << QStringLiteral("de\n");
    }

    void printsTheText()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        const Run run = parlo(arguments);
        QCOMPARE(run.out, out);
        QCOMPARE(run.exitCode, 0);
    }

    // One sentence on standard error (after whatever whisper.cpp prints), nothing on standard
    // output, and a non-zero status: 2 for the command line, 1 for the file or the engine.
    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("sentence");
        // Appended to the unknown-option sentence, so that row's expected line ends with the
        // usage.
        const QString usage = QStringLiteral("use --transcribe AUDIO-FILE --model PATH [--language auto|CODE|CODE,CODE].");
        QTest::newRow("no model") << QStringList{"--transcribe", m_wav} << 2
                                  << QStringLiteral("Give both the audio file (--transcribe AUDIO-FILE) and the model (--model PATH).");
        QTest::newRow("no file name") << QStringList{"--model", m_phrase, "--transcribe"} << 2
                                      << QStringLiteral("The option --transcribe needs a value.");
        QTest::newRow("unknown option") << QStringList{"--transcribe", m_wav, "--model", m_phrase, "--fast"} << 2
                                        << QStringLiteral("Unknown option “--fast”; ") + usage;
        QTest::newRow("unknown language")
            << QStringList{"--transcribe", m_wav, "--model", m_phrase, "--language", "fr,xx"} << 2
            << QStringLiteral("Unknown language code “xx”.");
        QTest::newRow("empty list entry")
            << QStringList{"--transcribe", m_wav, "--model", m_phrase, "--language", "de,"} << 2
            << QStringLiteral("The language list has an empty entry.");
        // The message names only the file name, not the directory of the temporary path.
        QTest::newRow("missing sound file") << QStringList{"--transcribe", m_wav + ".gone", "--model", m_phrase} << 1
                                          << QStringLiteral("Cannot read “speech.wav.gone”.");
        QTest::newRow("not a sound file") << QStringList{"--transcribe", m_text, "--model", m_phrase} << 1
                                        << QStringLiteral("“notes.wav” is not a sound file Parlo can read (WAV, FLAC, Ogg, Opus or MP3).");
        QTest::newRow("damaged model") << QStringList{"--transcribe", m_wav, "--model", m_damaged} << 1
                                       << QStringLiteral("The speech model “damaged.bin” couldn't be loaded; the file is missing, "
                                                          "unreadable or damaged.");
        QTest::newRow("English-only model")
            << QStringList{"--transcribe", m_wav, "--model", m_phraseEnglish, "--language", "de"} << 1
            << QStringLiteral("The model is English-only and can't transcribe German.");
    }

    // Only the last line of standard error is compared, because whisper.cpp may print its own
    // lines first. Standard output must stay empty on every failure.
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, sentence);
        const Run run = parlo(arguments);
        QCOMPARE(run.lastErrorLine, sentence);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.exitCode, exitCode);
    }
};

QTEST_GUILESS_MAIN(TestTranscribeCommand)
#include "TestTranscribeCommand.moc"
