#pragma once
// Shared helpers of the speech tests: generated models and synthetic audio.

#include "TestModelWriter.h"
#include "audio/AudioFileReader.h"
#include "audio/AudioMessages.h"
#include "core/DictationTypes.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QString>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <optional>

namespace SpeechTest {

// Workers per transcription in the tests: their models are tiny, and on a crowded machine more
// workers only wait for each other.
constexpr int kWorkers = 1;

// A sound file's samples, or none with `sentence` set to what the user reads about it.
inline std::optional<Samples> readSamples(const QString &path, QString *sentence)
{
    auto samples = AudioFileReader::readSamples(path);
    if (!samples) {
        *sentence = AudioMessages::fileError(samples.error());
        return std::nullopt;
    }
    return std::move(*samples);
}

// Writes a generated model into `dir` and returns its path; fails the test when it cannot.
inline QString makeModel(const QDir &dir, const QString &name, const TestModelSpec &spec)
{
    const QString path = dir.filePath(name);
    const std::string error = writeTestModel(path.toStdString(), spec);
    if (!error.empty())
        qFatal("cannot write test model %s: %s", qPrintable(path), error.c_str());
    return path;
}

inline TestModelSpec phraseModel(const std::string &phrase, bool multilingual = true)
{
    TestModelSpec spec = TestModelSpec::tiny();
    spec.phrase = phrase;
    spec.multilingual = multilingual;
    return spec;
}

inline TestModelSpec echoModel(std::map<std::string, float> weights)
{
    TestModelSpec spec = TestModelSpec::tiny();
    spec.echoLanguage = true;
    spec.languageWeights = std::move(weights);
    return spec;
}

// The transcription's text, or its exception, once it has finished: Qt 6.4's result() can miss
// an exception set while it starts waiting, and a refused file fails in microseconds.
inline QString settled(QFuture<QString> future)
{
    future.waitForFinished();
    return future.result();
}

// A vowel-like sound: a few harmonics of 150 Hz with a slow tremolo, 16 kHz mono.
inline Samples voice(double seconds)
{
    Samples s(static_cast<size_t>(seconds * 16000));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        const double envelope = 0.6 + 0.4 * std::sin(2 * M_PI * 3 * t);
        s[i] = static_cast<float>(envelope
                                  * (0.3 * std::sin(2 * M_PI * 150 * t) + 0.15 * std::sin(2 * M_PI * 300 * t)
                                     + 0.08 * std::sin(2 * M_PI * 450 * t)));
    }
    return s;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Little-endian fields, as WAV and model files store them.
inline QByteArray le16(int v)
{
    QByteArray b(2, 0);
    qToLittleEndian<quint16>(static_cast<quint16>(v), b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

// The samples as a 16-bit mono WAV file at 16 kHz.
inline QByteArray monoWav(const Samples &samples)
{
    QByteArray data;
    for (float s : samples)
        data += le16(static_cast<int>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767)));
    return "RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(16000) + le32(32000)
           + le16(2) + le16(16) + "data" + le32(data.size()) + data;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace SpeechTest
