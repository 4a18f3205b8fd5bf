#include "TranscribeCommand.h"

#include "audio/AudioFileReader.h"
#include "audio/AudioMessages.h"
#include "speech/SpeechMessages.h"
#include "speech/SpeechTranscriber.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int kFailed = 1;

void say(const QString &sentence)
{
    const QByteArray line = sentence.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

} // namespace

namespace TranscribeCommand {

int run(int argc, char *argv[], const Options &options)
{
    QCoreApplication app(argc, argv);
    const auto samples = AudioFileReader::readSamples(options.audioPath);
    if (!samples) {
        say(AudioMessages::fileError(samples.error()));
        return kFailed;
    }
    SpeechTranscriber transcriber;
    QFuture<QString> future = transcriber.transcribe(*samples, options.modelPath, options.language);
    try {
        // Finished first: Qt 6.4's result() can miss an exception set while it starts waiting
        // (a damaged model fails in microseconds) and then reads a result that is not there.
        future.waitForFinished();
        const QString text = future.result();
        if (!text.isEmpty()) {
            const QByteArray line = text.toUtf8() + '\n';
            std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        }
        return 0;
    } catch (const TranscriberError &e) {
        say(SpeechMessages::commandLine(e, options.modelPath));
    } catch (const std::exception &e) {
        say(QString::fromUtf8(e.what()));
    }
    return kFailed;
}

} // namespace TranscribeCommand
