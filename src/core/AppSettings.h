#pragma once
// Every persisted preference. Values are read from the store once, at construction, with
// validation and defaults; every assignment is written through to the store at once.
// Each preference has a change signal that fires only when the value really changes.

#include "DictationTypes.h"
#include "KeyValueStore.h"
#include "core/KeyShortcut.h"

#include <QMap>
#include <QObject>

class AppSettings : public QObject
{
    Q_OBJECT

public:
    // The store must outlive the settings.
    explicit AppSettings(KeyValueStore &store, QObject *parent = nullptr);

    bool soundFeedback() const { return m_soundFeedback; }
    bool autoCheckUpdates() const { return m_autoCheckUpdates; }
    // Kept in the file for compatibility; nothing on Linux follows it.
    bool alwaysShowInDock() const { return m_alwaysShowInDock; }
    KeyShortcut shortcut() const { return m_shortcut; }
    RecordingMode recordingMode() const { return m_recordingMode; }
    std::optional<QString> inputDeviceUID() const { return m_inputDeviceUID; }
    RecognitionLanguageMode languageMode() const { return m_languageMode; }
    QStringList selectedLanguages() const { return m_selectedLanguages; }
    QString fixedLanguage() const { return m_fixedLanguage; }
    InsertionMode insertionMode() const { return m_insertionMode; }
    bool clipboardFallback() const { return m_clipboardFallback; }
    std::optional<QString> activeModelID() const { return m_activeModelID; }
    bool onboardingCompleted() const { return m_onboardingCompleted; }
    // What this computer made each model's users wait after 5 s of speech, in milliseconds, by
    // model id: a measurement kept with the settings, not a preference.
    QMap<QString, int> expectedWaits() const { return m_expectedWaits; }

    void setSoundFeedback(bool value);
    void setAutoCheckUpdates(bool value);
    void setAlwaysShowInDock(bool value);
    void setShortcut(const KeyShortcut &value);
    void setRecordingMode(RecordingMode value);
    void setInputDeviceUID(const std::optional<QString> &value);
    void setLanguageMode(RecognitionLanguageMode value);
    void setSelectedLanguages(const QStringList &value);
    void setFixedLanguage(const QString &value);
    void setInsertionMode(InsertionMode value);
    void setClipboardFallback(bool value);
    void setActiveModelID(const std::optional<QString> &value);
    void setOnboardingCompleted(bool value);
    void setExpectedWait(const QString &modelID, int milliseconds);

    LanguageSelection languageSelection() const;
    SessionSettings snapshot() const;
    // Everything back to its default except the active model, finished onboarding and the
    // measured waits.
    void resetToDefaults();

Q_SIGNALS:
    void soundFeedbackChanged(bool);
    void autoCheckUpdatesChanged(bool);
    void shortcutChanged(const KeyShortcut &);
    void recordingModeChanged(RecordingMode);
    void inputDeviceUIDChanged(const std::optional<QString> &);
    void languageModeChanged(RecognitionLanguageMode);
    void selectedLanguagesChanged(const QStringList &);
    void fixedLanguageChanged(const QString &);
    void insertionModeChanged(InsertionMode);
    void clipboardFallbackChanged(bool);
    void activeModelIDChanged(const std::optional<QString> &);
    void onboardingCompletedChanged(bool);
    void expectedWaitsChanged(const QMap<QString, int> &);

private:
    template <typename T, typename Signal>
    void assign(T &field, const T &value, const QString &key, Signal signal);
    void write(const QString &key, bool value);
    void write(const QString &key, const QString &value);
    void write(const QString &key, const QStringList &value);
    void write(const QString &key, const std::optional<QString> &value);
    void write(const QString &key, const KeyShortcut &value);
    template <typename E> void write(const QString &key, E value) requires std::is_enum_v<E>;

    KeyValueStore &m_defaults;
    bool m_soundFeedback = false;
    bool m_autoCheckUpdates = true;
    bool m_alwaysShowInDock = false;
    KeyShortcut m_shortcut = KeyShortcut::defaultShortcut();
    RecordingMode m_recordingMode = RecordingMode::pushToTalk;
    std::optional<QString> m_inputDeviceUID;
    RecognitionLanguageMode m_languageMode = RecognitionLanguageMode::automaticAll;
    QStringList m_selectedLanguages{QStringLiteral("en")};
    QString m_fixedLanguage = QStringLiteral("en");
    InsertionMode m_insertionMode = InsertionMode::automatic;
    bool m_clipboardFallback = true;
    std::optional<QString> m_activeModelID;
    QMap<QString, int> m_expectedWaits;
    bool m_onboardingCompleted = false;
};
