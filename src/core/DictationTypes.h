#pragma once
// Value types that describe one dictation, from the user's chosen behaviour to its result.

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

// One dictation's audio: 32-bit float, mono, 16 000 samples per second.
using Samples = std::vector<float>;
inline constexpr int kSampleRate = 16000;

enum class RecordingMode { pushToTalk, toggle };
enum class RecognitionLanguageMode { automaticAll, automaticSelected, fixed };
enum class InsertionMode { automatic, clipboardOnly };

// Raw strings of the choice enumerations: what is persisted. One table per enumeration,
// in case order; every conversion goes through rawValue / fromRawValue / allCases.
template <typename E> struct RawValues;
template <> struct RawValues<RecordingMode> {
    static constexpr std::array table{std::pair{RecordingMode::pushToTalk, "pushToTalk"},
                                      std::pair{RecordingMode::toggle, "toggle"}};
};
template <> struct RawValues<RecognitionLanguageMode> {
    static constexpr std::array table{std::pair{RecognitionLanguageMode::automaticAll, "automaticAll"},
                                      std::pair{RecognitionLanguageMode::automaticSelected, "automaticSelected"},
                                      std::pair{RecognitionLanguageMode::fixed, "fixed"}};
};
template <> struct RawValues<InsertionMode> {
    static constexpr std::array table{std::pair{InsertionMode::automatic, "automatic"},
                                      std::pair{InsertionMode::clipboardOnly, "clipboardOnly"}};
};

template <typename E> QString rawValue(E value)
{
    for (const auto &[c, raw] : RawValues<E>::table)
        if (c == value)
            return QString::fromLatin1(raw);
    return {};
}

template <typename E> std::optional<E> fromRawValue(const QString &raw)
{
    for (const auto &[c, r] : RawValues<E>::table)
        if (raw == QLatin1String(r))
            return c;
    return std::nullopt;
}

template <typename E> std::vector<E> allCases()
{
    std::vector<E> cases;
    for (const auto &entry : RawValues<E>::table)
        cases.push_back(entry.first);
    return cases;
}

// The language instruction for one dictation; derived from the settings, never persisted.
class LanguageSelection
{
public:
    enum class Kind { automatic, allowed, fixed };

    static LanguageSelection autoDetect() { return LanguageSelection(Kind::automatic, {}); }
    static LanguageSelection allowed(QStringList codes) { return LanguageSelection(Kind::allowed, std::move(codes)); }
    static LanguageSelection fixed(const QString &code) { return LanguageSelection(Kind::fixed, {code}); }

    Kind kind() const { return m_kind; }
    // The allowed codes in order (allowed), or the one code (fixed); empty for automatic.
    const QStringList &codes() const { return m_codes; }
    QString fixedCode() const { return m_kind == Kind::fixed ? m_codes.value(0) : QString(); }

    friend bool operator==(const LanguageSelection &, const LanguageSelection &) = default;

private:
    LanguageSelection(Kind kind, QStringList codes) : m_kind(kind), m_codes(std::move(codes)) {}
    Kind m_kind;
    QStringList m_codes;
};

// Every user-visible failure of a dictation, with its one sentence.
class DictationError
{
public:
    enum class Kind {
        modelUnavailable,
        languageUnsupported,
        recordingFailed,
        transcriptionFailed,
        deliveryFailed,
        microphoneDenied,
        noModel,
        emptyTranscript,
    };

    static DictationError modelUnavailable(const QString &reason) { return {Kind::modelUnavailable, reason}; }
    static DictationError languageUnsupported(const QString &message) { return {Kind::languageUnsupported, message}; }
    static DictationError recordingFailed(const QString &reason) { return {Kind::recordingFailed, reason}; }
    static DictationError transcriptionFailed(const QString &reason) { return {Kind::transcriptionFailed, reason}; }
    static DictationError deliveryFailed(const QString &reason) { return {Kind::deliveryFailed, reason}; }
    static DictationError microphoneDenied() { return {Kind::microphoneDenied, {}}; }
    static DictationError noModel() { return {Kind::noModel, {}}; }
    static DictationError emptyTranscript() { return {Kind::emptyTranscript, {}}; }

    Kind kind() const { return m_kind; }
    const QString &payload() const { return m_payload; }
    QString errorDescription() const;

    friend bool operator==(const DictationError &, const DictationError &) = default;

private:
    DictationError(Kind kind, QString payload) : m_kind(kind), m_payload(std::move(payload)) {}
    Kind m_kind;
    QString m_payload;
};

// The coordinator's state. idle and error are resting; the other three are active.
class DictationState
{
public:
    enum class Kind { idle, recording, transcribing, inserting, error };

    static DictationState idle() { return DictationState(Kind::idle); }
    static DictationState recording() { return DictationState(Kind::recording); }
    static DictationState transcribing() { return DictationState(Kind::transcribing); }
    static DictationState inserting() { return DictationState(Kind::inserting); }
    static DictationState failed(const DictationError &error) { return DictationState(Kind::error, error); }

    DictationState() = default;
    Kind kind() const { return m_kind; }
    bool is(Kind kind) const { return m_kind == kind; }
    bool isActive() const { return m_kind == Kind::recording || m_kind == Kind::transcribing || m_kind == Kind::inserting; }
    bool isResting() const { return !isActive(); }
    // The carried error in the error state.
    const std::optional<DictationError> &error() const { return m_error; }
    friend bool operator==(const DictationState &, const DictationState &) = default;

private:
    explicit DictationState(Kind kind, std::optional<DictationError> error = std::nullopt)
        : m_kind(kind), m_error(std::move(error)) {}
    Kind m_kind = Kind::idle;
    std::optional<DictationError> m_error;
};

// What became of a finished dictation's text.
class DeliveryOutcome
{
public:
    enum class Kind { inserted, copiedToClipboard, notDelivered };

    // With a note where something beside the text went wrong that the user must hear of.
    static DeliveryOutcome inserted(const QString &note = {}) { return {Kind::inserted, note}; }
    // With a reason where the user expected the text in the field and has to paste it.
    static DeliveryOutcome copiedToClipboard(const QString &reason = {}) { return {Kind::copiedToClipboard, reason}; }
    // The reason is a complete user-facing sentence.
    static DeliveryOutcome notDelivered(const QString &reason) { return {Kind::notDelivered, reason}; }

    DeliveryOutcome() = default;
    Kind kind() const { return m_kind; }
    const QString &reason() const { return m_reason; }

    friend bool operator==(const DeliveryOutcome &, const DeliveryOutcome &) = default;

private:
    DeliveryOutcome(Kind kind, QString reason) : m_kind(kind), m_reason(std::move(reason)) {}
    Kind m_kind = Kind::inserted;
    QString m_reason;
};

// The settings snapshot that one whole dictation uses.
struct SessionSettings
{
    RecordingMode recordingMode = RecordingMode::pushToTalk;
    LanguageSelection language = LanguageSelection::autoDetect();
    std::optional<QString> inputDeviceUID;
    InsertionMode insertionMode = InsertionMode::automatic;
    bool clipboardFallback = true;
    std::optional<QString> modelID;
    bool soundFeedback = false;

    friend bool operator==(const SessionSettings &, const SessionSettings &) = default;
};

// The application that should receive the text: the one in front when recording started.
struct InsertionTarget
{
    qint32 pid = 0;
    friend bool operator==(const InsertionTarget &, const InsertionTarget &) = default;
};

Q_DECLARE_METATYPE(DictationState)
Q_DECLARE_METATYPE(DeliveryOutcome)
