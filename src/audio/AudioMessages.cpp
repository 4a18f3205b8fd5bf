/*
 * Turns audio errors into the sentences the user sees. A file error becomes one sentence with the
 * file's name in curly quotes. A recorder error becomes the DictationError that a dictation ends
 * in. The three reasons an interruption can have are fixed sentences.
 */
#include "AudioMessages.h"

#include <QFileInfo>

namespace AudioMessages {

QString fileError(const AudioFileError &error)
{
    using Kind = AudioFileError::Kind;
    // Only the file name goes into the sentence, not its folder, and the same quoted name fills
    // every case below.
    const QString file = QStringLiteral("“%1”").arg(QFileInfo(error.path).fileName());
    switch (error.kind) {
    case Kind::unreadable:
        return QStringLiteral("Cannot read %1.").arg(file);
    case Kind::notSound:
        return QStringLiteral("%1 is not a sound file Parlo can read (WAV, FLAC, Ogg, Opus or MP3).").arg(file);
    case Kind::damaged:
        return QStringLiteral("%1 is a damaged sound file.").arg(file);
    case Kind::tooLong:
        return QStringLiteral("%1 is longer than an hour, too long to transcribe at once.").arg(file);
    case Kind::rateNotConvertible:
        return QStringLiteral("%1 has a sample rate that cannot be converted.").arg(file);
    case Kind::conversionFailed:
        return QStringLiteral("%1 could not be converted to 16 kHz.").arg(file);
    }
    // Reached only for a kind value outside the enumerators, for instance one cast from an
    // integer; it falls back to the sentence for an unreadable file.
    return QStringLiteral("Cannot read %1.").arg(file);
}

DictationError recorderError(const AudioRecorderError &error)
{
    switch (error.kind()) {
    case AudioRecorderError::Kind::permissionDenied:
        return DictationError::microphoneDenied();
    case AudioRecorderError::Kind::noInputDevice:
        return DictationError::recordingFailed(QStringLiteral("No microphone is available."));
    case AudioRecorderError::Kind::engineFailed:
        // The sound server's own sentence.
        return DictationError::recordingFailed(error.text());
    }
    // The same fallback for a kind outside the enumerators: the error's own text.
    return DictationError::recordingFailed(error.text());
}

QString limitReached() { return QStringLiteral("Recording reached the 10-minute limit."); }
QString deviceChanged() { return QStringLiteral("The microphone changed or was disconnected."); }
QString wentToSleep() { return QStringLiteral("The computer went to sleep."); }

} // namespace AudioMessages
