#include "TranscribeCommand.h"

#include "audio/AudioFileReader.h"
#include "core/LanguageCodes.h"
#include "speech/SpeechTranscriber.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr int kFailed = 1;

void say(const QString &sentence)
{
    const QByteArray line = sentence.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

QString describe(const TranscriberError &e, const TranscribeCommand::Options &options)
{
    switch (e.kind()) {
    case TranscriberError::Kind::englishOnlyModel:
        return QStringLiteral("The model is English-only and can't transcribe %1.")
            .arg(LanguageCodes::displayName(e.languageCode()));
    case TranscriberError::Kind::languageOutsideModel:
        return QStringLiteral("The model can't transcribe %1.").arg(LanguageCodes::displayName(e.languageCode()));
    case TranscriberError::Kind::engineUnavailable:
        return QStringLiteral("The speech engine isn't included in this build.");
    case TranscriberError::Kind::modelLoadFailed:
        return QStringLiteral("The speech model “%1” couldn't be loaded; the file is missing, unreadable or damaged.")
            .arg(QFileInfo(options.modelPath).fileName());
    case TranscriberError::Kind::decodeFailed:
        return QStringLiteral("The transcription failed.");
    case TranscriberError::Kind::cancelled:
        return QStringLiteral("The transcription was cancelled.");
    case TranscriberError::Kind::noUsableText:
        return QStringLiteral("The model gave no words, only punctuation or one word over and over; the model file "
                              "may be damaged.");
    case TranscriberError::Kind::tookTooLong:
        return QStringLiteral("The transcription took far longer than the audio and was stopped.");
    }
    return QString::fromUtf8(e.what());
}

} // namespace

namespace TranscribeCommand {

int run(int argc, char *argv[], const Options &options)
{
    QCoreApplication app(argc, argv);
    QString error;
    const auto samples = AudioFileReader::readSamples(options.audioPath, &error);
    if (!samples) {
        say(error);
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
        say(describe(e, options));
    } catch (const std::exception &e) {
        say(QString::fromUtf8(e.what()));
    }
    return kFailed;
}

} // namespace TranscribeCommand
