#include "TranscribeCommand.h"

#include "core/LanguageCodes.h"
#include "audio/AudioFileReader.h"
#include "audio/AudioMessages.h"
#include "speech/SpeechMessages.h"
#include "speech/SpeechTranscriber.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Options
{
    QString audioPath;
    QString modelPath;
    LanguageSelection language = LanguageSelection::autoDetect();
};

void say(const QString &sentence)
{
    const QByteArray line = sentence.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

// "auto", one code (fixed) or a comma-separated list (the languages to choose among).
std::optional<LanguageSelection> parseLanguage(const QString &value, QString *error)
{
    if (value == QLatin1String("auto"))
        return LanguageSelection::autoDetect();
    const QStringList codes = value.split(QLatin1Char(','));
    for (const QString &code : codes) {
        if (!LanguageCodes::isKnown(code)) {
            *error = code.isEmpty() ? QStringLiteral("The language list has an empty entry.")
                                    : QStringLiteral("Unknown language code “%1”.").arg(code);
            return std::nullopt;
        }
    }
    return codes.size() == 1 ? LanguageSelection::fixed(codes.first()) : LanguageSelection::allowed(codes);
}

std::optional<Options> parse(const QStringList &arguments, QString *error)
{
    Options options;
    bool haveFile = false, haveModel = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &option = arguments[i];
        if (option != QLatin1String("--transcribe") && option != QLatin1String("--model")
            && option != QLatin1String("--language")) {
            *error = QStringLiteral("Unknown option “%1”; use --transcribe AUDIO-FILE --model PATH "
                                    "[--language auto|CODE|CODE,CODE].")
                         .arg(option);
            return std::nullopt;
        }
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
            *error = QStringLiteral("The option %1 needs a value.").arg(option);
            return std::nullopt;
        }
        const QString value = arguments[++i];
        if (option == QLatin1String("--transcribe")) {
            options.audioPath = value;
            haveFile = true;
        } else if (option == QLatin1String("--model")) {
            options.modelPath = value;
            haveModel = true;
        } else {
            const auto language = parseLanguage(value, error);
            if (!language)
                return std::nullopt;
            options.language = *language;
        }
    }
    if (!haveFile || !haveModel) {
        *error = QStringLiteral("Give both the audio file (--transcribe AUDIO-FILE) and the model (--model PATH).");
        return std::nullopt;
    }
    return options;
}

} // namespace

namespace TranscribeCommand {

bool isRequested(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--transcribe") == 0)
            return true;
    return false;
}

int run(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    const auto options = parse(QCoreApplication::arguments(), &error);
    if (!options) {
        say(error);
        return kUsage;
    }
    const auto samples = AudioFileReader::readSamples(options->audioPath);
    if (!samples) {
        say(AudioMessages::fileError(samples.error()));
        return kFailed;
    }
    SpeechTranscriber transcriber;
    QFuture<QString> future = transcriber.transcribe(*samples, options->modelPath, options->language);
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
        say(SpeechMessages::commandLine(e, options->modelPath));
    } catch (const std::exception &e) {
        say(QString::fromUtf8(e.what()));
    }
    return kFailed;
}

} // namespace TranscribeCommand
