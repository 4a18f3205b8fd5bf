#pragma once

#include "core/DictationTypes.h"

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>

// Why the recorder could not start. Thrown through the future returned by start().
class AudioRecorderError : public std::exception
{
public:
    enum class Kind { permissionDenied, noInputDevice, engineFailed };

    static AudioRecorderError permissionDenied() { return AudioRecorderError(Kind::permissionDenied, {}); }
    static AudioRecorderError noInputDevice() { return AudioRecorderError(Kind::noInputDevice, {}); }
    static AudioRecorderError engineFailed(const QString &text) { return AudioRecorderError(Kind::engineFailed, text); }

    Kind kind() const { return m_kind; }
    // The sound server's own description (engineFailed).
    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    AudioRecorderError(Kind kind, QString text)
        : m_kind(kind), m_text(std::move(text)), m_what(m_text.toUtf8()) {}
    Kind m_kind;
    QString m_text;
    QByteArray m_what;
};

// Microphone capture into 16 kHz mono float samples.
class AudioRecording
{
public:
    using InterruptionHandler = std::function<void(const QString &message)>;

    virtual ~AudioRecording() = default;

    // Starts capturing from the device with this uid, or from the default device when none
    // is given. The future fails with AudioRecorderError (or another std::exception).
    virtual QFuture<void> start(const std::optional<QString> &inputDeviceUID) = 0;
    // Stops capturing; harmless when not capturing.
    virtual void stop() = 0;
    // All samples captured since the buffer was last emptied; leaves it empty.
    virtual Samples takeSamples() = 0;
    // Smoothed input level in 0…1, for the recording HUD.
    virtual float level() const = 0;

    // Called on the main thread when an ongoing recording must end for an outside reason.
    void setOnInterruption(InterruptionHandler handler) { m_onInterruption = std::move(handler); }

protected:
    // For implementations: deliver an interruption (main thread only).
    void notifyInterruption(const QString &message) const
    {
        if (m_onInterruption)
            m_onInterruption(message);
    }

private:
    InterruptionHandler m_onInterruption;
};
