#pragma once
// The rules of the Language & Text pane, apart from its widgets: which languages the list of
// selected languages shows, what switching one on or off does to the selection, and when the
// English-only warning shows.

#include "core/DictationTypes.h"
#include "speech/LanguageCatalog.h"

#include <QStringList>

#include <optional>

namespace LanguageList {

// The common languages in their order, then either every other language (expanded) or only
// the other languages that are selected (collapsed), in the catalogue's order.
QList<Language> listed(const QStringList &selected, bool showAll);
// The selection after a switch is turned on (its code appended) or off (every occurrence
// removed), except that the last selected language cannot be switched off.
QStringList toggled(const QStringList &selected, const QString &code, bool on);
// "Show All 98 Languages" while collapsed, "Show Fewer Languages" while expanded.
QString expandTitle(bool showAll);
// "English · Native name" for the fixed-language picker; the English name alone when there is
// no native name to show.
QString pickerTitle(const Language &language, const std::optional<QString> &nativeName);

// Whether the active model is a catalogue model that only knows English.
bool englishOnly(const std::optional<QString> &activeModelID);
// Whether the English-only warning shows: for an English-only model, unless the settings
// could only ever mean English (automatic over all languages with English as the fixed one).
bool showsEnglishOnlyWarning(bool englishOnly, RecognitionLanguageMode mode, const QString &fixedLanguage);
QString englishOnlyWarning();

} // namespace LanguageList
