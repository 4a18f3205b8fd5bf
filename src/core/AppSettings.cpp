/*
 * Loads every preference from the key-value store once, validating each value and falling back to
 * a default when a value is absent, of the wrong type or unknown. The setters go through assign,
 * which updates the field, writes the new value through the type-matched write overload, and emits
 * the change signal only when the value differs. languageSelection and snapshot turn the current
 * fields into per-dictation values that are never persisted. resetToDefaults reuses the setters,
 * so listeners hear each value that changes.
 */
#include "AppSettings.h"

#include "LanguageCodes.h"

namespace {

// Returns the stored value only when its variant holds exactly T; a string stored under a bool key
// gives nullopt, so the caller's default applies.
template <typename T> std::optional<T> storedAs(const KeyValueStore &store, const QString &key)
{
    const auto value = store.value(key);
    if (value && std::holds_alternative<T>(*value))
        return std::get<T>(*value);
    return std::nullopt;
}

// These strings are the persisted keys; renaming one leaves the old stored value unread, and that
// preference starts from its default.
const QString kSoundFeedback = QStringLiteral("soundFeedback");
const QString kAutoCheckUpdates = QStringLiteral("autoCheckUpdates");
const QString kAlwaysShowInDock = QStringLiteral("alwaysShowInDock");
const QString kShortcut = QStringLiteral("shortcut");
const QString kRecordingMode = QStringLiteral("recordingMode");
const QString kInputDeviceUID = QStringLiteral("inputDeviceUID");
const QString kLanguageMode = QStringLiteral("languageMode");
const QString kSelectedLanguages = QStringLiteral("selectedLanguages");
const QString kFixedLanguage = QStringLiteral("fixedLanguage");
const QString kInsertionMode = QStringLiteral("insertionMode");
const QString kClipboardFallback = QStringLiteral("clipboardFallback");
const QString kActiveModelID = QStringLiteral("activeModelID");
// "model id=milliseconds" entries.
const QString kExpectedWaits = QStringLiteral("expectedWaits");
const QString kOnboardingCompleted = QStringLiteral("onboardingCompleted");

} // namespace

AppSettings::AppSettings(KeyValueStore &store, QObject *parent) : QObject(parent), m_defaults(store)
{
    // The defaults passed to value_or repeat the member initialisers in the header and
    // resetToDefaults; keep all three in step.
    m_soundFeedback = storedAs<bool>(store, kSoundFeedback).value_or(false);
    m_autoCheckUpdates = storedAs<bool>(store, kAutoCheckUpdates).value_or(true);
    m_alwaysShowInDock = storedAs<bool>(store, kAlwaysShowInDock).value_or(false);
    // Stored bytes that KeyShortcut::fromJson rejects give the default shortcut; with no stored
    // bytes, the member initialiser's default stays.
    if (const auto data = storedAs<QByteArray>(store, kShortcut))
        m_shortcut = KeyShortcut::fromJson(*data).value_or(KeyShortcut::defaultShortcut());
    // Only the exact raw strings of the non-default cases are taken; anything else is the default.
    if (storedAs<QString>(store, kRecordingMode) == rawValue(RecordingMode::toggle))
        m_recordingMode = RecordingMode::toggle;
    // A missing key gives nullopt, matching write(optional), which removes the key for nullopt.
    m_inputDeviceUID = storedAs<QString>(store, kInputDeviceUID);
    m_languageMode = fromRawValue<RecognitionLanguageMode>(storedAs<QString>(store, kLanguageMode).value_or(QString()))
                         .value_or(RecognitionLanguageMode::automaticAll);
    QStringList languages;
    // Codes that LanguageCodes::isKnown rejects are dropped; if none survive, including an empty
    // or missing list, the selection becomes just "en".
    for (const QString &code : storedAs<QStringList>(store, kSelectedLanguages).value_or(QStringList()))
        if (LanguageCodes::isKnown(code))
            languages.append(code);
    m_selectedLanguages = languages.isEmpty() ? QStringList{QStringLiteral("en")} : languages;
    const QString fixed = storedAs<QString>(store, kFixedLanguage).value_or(QString());
    m_fixedLanguage = LanguageCodes::isKnown(fixed) ? fixed : QStringLiteral("en");
    if (storedAs<QString>(store, kInsertionMode) == rawValue(InsertionMode::clipboardOnly))
        m_insertionMode = InsertionMode::clipboardOnly;
    m_clipboardFallback = storedAs<bool>(store, kClipboardFallback).value_or(true);
    m_activeModelID = storedAs<QString>(store, kActiveModelID);
    m_onboardingCompleted = storedAs<bool>(store, kOnboardingCompleted).value_or(false);
    // Each entry is split at its last '=': "m1=1200" gives key "m1" and 1200 ms. "=500" is skipped
    // because the key would be empty, and "m1=0" or "m1=abc" because the wait must parse to a
    // positive number.
    for (const QString &entry : storedAs<QStringList>(store, kExpectedWaits).value_or(QStringList())) {
        const qsizetype equals = entry.lastIndexOf(u'=');
        bool ok = false;
        const int ms = equals > 0 ? entry.mid(equals + 1).toInt(&ok) : 0;
        if (ok && ms > 0)
            m_expectedWaits.insert(entry.left(equals), ms);
    }
}

template <typename T, typename Signal>
void AppSettings::assign(T &field, const T &value, const QString &key, Signal signal)
{
    // The comparison happens before the overwrite; the emitted value is read from the field
    // afterwards, so a slot calling the getter sees the new value.
    const bool changed = !(field == value);
    field = value;
    // The key is written even when nothing changed, so the store always holds an explicit value
    // after any setter call.
    write(key, field);
    if (changed)
        Q_EMIT(this->*signal)(field);
}

void AppSettings::setExpectedWait(const QString &modelID, int milliseconds)
{
    // QMap::value gives 0 for an unknown id, and since milliseconds must be positive, a new id
    // never matches and is always stored. Ids containing '=' are refused so each entry has a
    // single separator.
    if (modelID.isEmpty() || modelID.contains(u'=') || milliseconds <= 0 || m_expectedWaits.value(modelID) == milliseconds)
        return;
    m_expectedWaits.insert(modelID, milliseconds);
    // The whole list is rewritten, in QMap's key order, on every change.
    QStringList entries;
    for (auto it = m_expectedWaits.cbegin(); it != m_expectedWaits.cend(); ++it)
        entries.append(it.key() + u'=' + QString::number(it.value()));
    write(kExpectedWaits, entries);
    Q_EMIT expectedWaitsChanged(m_expectedWaits);
}

void AppSettings::write(const QString &key, bool value) { m_defaults.setValue(key, value); }
void AppSettings::write(const QString &key, const QString &value) { m_defaults.setValue(key, value); }
void AppSettings::write(const QString &key, const QStringList &value) { m_defaults.setValue(key, value); }

// nullopt removes the key rather than storing an empty string, so the constructor reads it back as
// nullopt.
void AppSettings::write(const QString &key, const std::optional<QString> &value)
{
    if (value)
        m_defaults.setValue(key, *value);
    else
        m_defaults.remove(key);
}

void AppSettings::write(const QString &key, const KeyShortcut &value)
{
    const QByteArray json = value.toJson();
    // An empty serialisation removes the key; the next start then keeps the default shortcut.
    if (json.isEmpty())
        m_defaults.remove(key);
    else
        m_defaults.setValue(key, json);
}

// Enumerations are stored as their raw strings from the RawValues tables, which the constructor
// reads back with rawValue and fromRawValue.
template <typename E> void AppSettings::write(const QString &key, E value) requires std::is_enum_v<E>
{
    m_defaults.setValue(key, rawValue(value));
}

void AppSettings::setSoundFeedback(bool v) { assign(m_soundFeedback, v, kSoundFeedback, &AppSettings::soundFeedbackChanged); }
void AppSettings::setAutoCheckUpdates(bool v) { assign(m_autoCheckUpdates, v, kAutoCheckUpdates, &AppSettings::autoCheckUpdatesChanged); }
// This preference has no change signal, so it writes without comparing and emits nothing.
void AppSettings::setAlwaysShowInDock(bool v) { m_alwaysShowInDock = v; write(kAlwaysShowInDock, v); }
void AppSettings::setShortcut(const KeyShortcut &v) { assign(m_shortcut, v, kShortcut, &AppSettings::shortcutChanged); }
void AppSettings::setRecordingMode(RecordingMode v) { assign(m_recordingMode, v, kRecordingMode, &AppSettings::recordingModeChanged); }
void AppSettings::setInputDeviceUID(const std::optional<QString> &v) { assign(m_inputDeviceUID, v, kInputDeviceUID, &AppSettings::inputDeviceUIDChanged); }
void AppSettings::setLanguageMode(RecognitionLanguageMode v) { assign(m_languageMode, v, kLanguageMode, &AppSettings::languageModeChanged); }
void AppSettings::setSelectedLanguages(const QStringList &v) { assign(m_selectedLanguages, v, kSelectedLanguages, &AppSettings::selectedLanguagesChanged); }
void AppSettings::setFixedLanguage(const QString &v) { assign(m_fixedLanguage, v, kFixedLanguage, &AppSettings::fixedLanguageChanged); }
void AppSettings::setInsertionMode(InsertionMode v) { assign(m_insertionMode, v, kInsertionMode, &AppSettings::insertionModeChanged); }
void AppSettings::setClipboardFallback(bool v) { assign(m_clipboardFallback, v, kClipboardFallback, &AppSettings::clipboardFallbackChanged); }
void AppSettings::setActiveModelID(const std::optional<QString> &v) { assign(m_activeModelID, v, kActiveModelID, &AppSettings::activeModelIDChanged); }
void AppSettings::setOnboardingCompleted(bool v) { assign(m_onboardingCompleted, v, kOnboardingCompleted, &AppSettings::onboardingCompletedChanged); }

LanguageSelection AppSettings::languageSelection() const
{
    // automaticSelected with an empty list falls through to auto-detection. This is possible
    // because setSelectedLanguages accepts an empty list, while the constructor replaces an empty
    // list with "en".
    switch (m_languageMode) {
    case RecognitionLanguageMode::automaticAll:
        break;
    case RecognitionLanguageMode::automaticSelected:
        if (!m_selectedLanguages.isEmpty())
            return LanguageSelection::allowed(m_selectedLanguages);
        break;
    case RecognitionLanguageMode::fixed:
        return LanguageSelection::fixed(m_fixedLanguage);
    }
    return LanguageSelection::autoDetect();
}

// Returns a copy, so setters called while a dictation runs do not affect that dictation.
SessionSettings AppSettings::snapshot() const
{
    SessionSettings s;
    s.recordingMode = m_recordingMode;
    s.language = languageSelection();
    s.inputDeviceUID = m_inputDeviceUID;
    s.insertionMode = m_insertionMode;
    s.clipboardFallback = m_clipboardFallback;
    s.modelID = m_activeModelID;
    s.soundFeedback = m_soundFeedback;
    return s;
}

void AppSettings::resetToDefaults()
{
    // Each call goes through a setter, so every key is rewritten and each value that actually
    // changes emits its signal.
    setSoundFeedback(false);
    setAutoCheckUpdates(true);
    setAlwaysShowInDock(false);
    setShortcut(KeyShortcut::defaultShortcut());
    setRecordingMode(RecordingMode::pushToTalk);
    setInputDeviceUID(std::nullopt);
    setLanguageMode(RecognitionLanguageMode::automaticAll);
    setSelectedLanguages({QStringLiteral("en")});
    setFixedLanguage(QStringLiteral("en"));
    setInsertionMode(InsertionMode::automatic);
    setClipboardFallback(true);
}
