#pragma once
// The recognition languages Parlo offers: the speech engine's codes (so Javanese is "jw").

#include <QString>
#include <QStringList>

namespace LanguageCodes {

// All 98 codes, in the engine's order.
const QStringList &all();
// Exact, case-sensitive membership in the table.
bool isKnown(const QString &code);
// English name from the locale data, capitalised word by word ("jw" is "Javanese");
// the code itself when it is not in the table or the locale data has no name for it.
QString displayName(const QString &code);
// First letter of each white-space-separated word upper case, the rest lower case.
QString capitalizeWords(const QString &text);

inline constexpr auto defaultCode = "en";

} // namespace LanguageCodes
