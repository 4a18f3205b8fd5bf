/*
 * Sends each call to the Whisper or the Parakeet transcriber, chosen by peeking at the model
 * file's header. It remembers which engine it used last and unloads that one's model when a call
 * switches engines. cancel and unload reach both engines.
 */
#include "SpeechTranscriber.h"

#include "ParakeetModelFile.h"

SpeechTranscriber::SpeechTranscriber(int mostThreads)
    : m_whisper(std::make_unique<WhisperTranscriber>(mostThreads)),
      m_parakeet(std::make_unique<ParakeetTranscriber>(mostThreads))
{
}

bool SpeechTranscriber::isParakeetModel(const QString &modelPath)
{
    // Any file whose header is not read as Parakeet goes to Whisper, including an unreadable one;
    // Whisper's own file check then reports it as a load failure.
    return ParakeetModelFile::peek(modelPath).has_value();
}

Transcribing &SpeechTranscriber::engineFor(const QString &modelPath)
{
    Transcribing &wanted = isParakeetModel(modelPath) ? static_cast<Transcribing &>(*m_parakeet)
                                                      : static_cast<Transcribing &>(*m_whisper);
    // Two models of hundreds of megabytes are not kept side by side.
    if (m_current && m_current != &wanted)
        m_current->unload();
    m_current = &wanted;
    return wanted;
}

QFuture<QString> SpeechTranscriber::transcribe(const Samples &samples, const QString &modelPath,
                                               const LanguageSelection &language)
{
    return engineFor(modelPath).transcribe(samples, modelPath, language);
}

void SpeechTranscriber::prepare(const QString &modelPath) { engineFor(modelPath).prepare(modelPath); }

void SpeechTranscriber::cancel()
{
    m_whisper->cancel();
    m_parakeet->cancel();
}

void SpeechTranscriber::unload()
{
    m_whisper->unload();
    m_parakeet->unload();
    // Cleared so the next call's engineFor has nothing left to unload.
    m_current = nullptr;
}
