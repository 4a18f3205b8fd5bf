/*
 * Builds a DictationError's user-facing sentence: some kinds add a fixed lead-in before their
 * payload, some use the payload alone, and kinds without a payload return a fixed sentence.
 */
#include "DictationTypes.h"

QString DictationError::errorDescription() const
{
    switch (m_kind) {
    case Kind::modelUnavailable:
        return QStringLiteral("The speech model couldn't be loaded. ") + m_payload;
    case Kind::languageUnsupported:
        return m_payload;
    case Kind::recordingFailed:
        return QStringLiteral("Recording failed. ") + m_payload;
    case Kind::transcriptionFailed:
        return QStringLiteral("Transcription failed. ") + m_payload;
    case Kind::deliveryFailed:
        return m_payload;
    case Kind::microphoneDenied:
        return QStringLiteral("Microphone access is off. Allow it in your desktop's privacy settings.");
    case Kind::noModel:
        return QStringLiteral("No speech model is installed. Open Settings → Speech Models to download one.");
    case Kind::emptyTranscript:
        return QStringLiteral("No speech was detected.");
    }
    // Reached only for a Kind value outside the listed enumerators; the payload is returned
    // unchanged.
    return m_payload;
}
