#pragma once
// The recognition languages Parlo offers: the speech engine's codes with their English names,
// the short list of common languages shown first in settings, and each language's own name.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct Language
{
    QString code; // as passed to the speech engine ("jw" for Javanese)
    QString name; // English display name

    // The same language: codes are unique in the catalogue.
    friend bool operator==(const Language &a, const Language &b) { return a.code == b.code; }
};

namespace LanguageCatalog {

// Every recognition language, sorted by English name (localized, case-insensitive).
// Built once on first use; safe when first uses race.
const QList<Language> &all();
// The common languages, in their fixed order (not sorted).
const QList<Language> &common();
// The language's name in its own language, capitalized by that language's rules; none when
// the locale data has no such name or it equals the English name.
std::optional<QString> nativeName(const QString &code, const QString &englishName);
// nativeName() of every language that has one, by code, looked up once per process: the first
// use opens the locale data of every language (10 ms and more), so it is worth making away from
// the window that shows the names. Safe when first uses race.
const QHash<QString, QString> &nativeNames();

} // namespace LanguageCatalog
