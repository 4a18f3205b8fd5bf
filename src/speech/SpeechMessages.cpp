/*
 * Turns each TranscriberError kind into the words a user meets, by switching on the kind.
 * dictationError wraps a sentence in one of three DictationError categories for the HUD: advice,
 * with the models pane named for language and time-out failures. commandLine gives one sentence
 * saying what failed, naming the model file when a load fails. A kind the switches do not cover
 * falls back to the exception's own what() text.
 */
#include "SpeechMessages.h"

#include "core/LanguageCodes.h"

#include <QFileInfo>

namespace SpeechMessages {

namespace {

// Where the user changes the model from the HUD's message.
const QString kModelsPane = QStringLiteral("Settings → Speech Models");
// Shared by both functions, so the HUD and the command say the same thing when the build lacks the
// engine.
const QString kEngineMissing = QStringLiteral("The speech engine isn't included in this build.");

} // namespace

std::optional<DictationError> dictationError(const TranscriberError &error)
{
    using Kind = TranscriberError::Kind;
    // Every listed kind returns inside the switch, so the line after it runs only for a value
    // outside these cases.
    switch (error.kind()) {
    case Kind::engineUnavailable:
        return DictationError::modelUnavailable(kEngineMissing);
    case Kind::modelLoadFailed:
        return DictationError::modelUnavailable(QStringLiteral("The file may be damaged — delete and download it again."));
    case Kind::decodeFailed:
        return DictationError::transcriptionFailed(QStringLiteral("Please try again."));
    case Kind::noUsableText:
        return DictationError::transcriptionFailed(QStringLiteral(
            "The model gave no words, only punctuation or one word over and over. Please try again; if it keeps "
            "happening, the model file may be damaged — delete and download it again."));
    case Kind::tookTooLong:
        return DictationError::transcriptionFailed(
            QStringLiteral("It took far longer than the recording and was stopped. A smaller model in %1 is faster.")
                .arg(kModelsPane));
    case Kind::cancelled:
        return std::nullopt;
    case Kind::englishOnlyModel:
        // The language code comes with the error: the fixed code, or the first of an allowed list
        // when none of them is English.
        return DictationError::languageUnsupported(
            QStringLiteral("The active model is English-only and can't transcribe %1. Choose a multilingual model in %2.")
                .arg(LanguageCodes::displayName(error.languageCode()), kModelsPane));
    case Kind::languageOutsideModel:
        return DictationError::languageUnsupported(
            QStringLiteral("The active model can't transcribe %1; choose a model that can in %2.")
                .arg(LanguageCodes::displayName(error.languageCode()), kModelsPane));
    }
    // Reached only for a kind with no case above; the exception's own text is shown as it stands.
    return DictationError::transcriptionFailed(QString::fromUtf8(error.what()));
}

QString commandLine(const TranscriberError &error, const QString &modelPath)
{
    using Kind = TranscriberError::Kind;
    switch (error.kind()) {
    case Kind::englishOnlyModel:
        return QStringLiteral("The model is English-only and can't transcribe %1.")
            .arg(LanguageCodes::displayName(error.languageCode()));
    case Kind::languageOutsideModel:
        return QStringLiteral("The model can't transcribe %1.").arg(LanguageCodes::displayName(error.languageCode()));
    case Kind::engineUnavailable:
        return kEngineMissing;
    case Kind::modelLoadFailed:
        // Only the file's name is printed, not its folder: "/models/ggml-base.bin" gives
        // "ggml-base.bin".
        return QStringLiteral("The speech model “%1” couldn't be loaded; the file is missing, unreadable or damaged.")
            .arg(QFileInfo(modelPath).fileName());
    case Kind::decodeFailed:
        return QStringLiteral("The transcription failed.");
    case Kind::cancelled:
        return QStringLiteral("The transcription was cancelled.");
    case Kind::noUsableText:
        return QStringLiteral("The model gave no words, only punctuation or one word over and over; the model file "
                              "may be damaged.");
    case Kind::tookTooLong:
        return QStringLiteral("The transcription took far longer than the audio and was stopped.");
    }
    // Same fallback as dictationError: a kind without a case prints the exception's text.
    return QString::fromUtf8(error.what());
}

} // namespace SpeechMessages
