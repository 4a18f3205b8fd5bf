/*
 * Builds the recognition languages once from LanguageCodes, ordered by an ICU collator, and
 * derives from that list the fixed common list and a table of each language's name in its own
 * language. all() is the root of the other two: common() picks its entries out by code and
 * nativeNames() asks ICU about every language all() holds, so the first call of either also builds
 * all().
 */
#include "LanguageCatalog.h"

#include "core/LanguageCodes.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace {

icu::UnicodeString toIcu(const QString &s)
{
    // Hands the QString's UTF-16 code units straight to ICU, which also counts in 16-bit units, so
    // the length passes over unchanged.
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(s.utf16()), static_cast<int32_t>(s.size()));
}

QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

QList<Language> buildAll()
{
    QList<Language> languages;
    for (const QString &code : LanguageCodes::all())
        languages.append({code, LanguageCodes::displayName(code)});

    UErrorCode status = U_ZERO_ERROR;
    // The default locale's collator orders names the way the user's language does; failing that
    // the root locale's rules are tried, and with no collator at all the list keeps LanguageCodes'
    // order.
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (collator) {
        collator->setStrength(icu::Collator::SECONDARY); // case-insensitive
        // Secondary strength still tells accented letters apart, and stable_sort keeps
        // LanguageCodes' order for names the collator ranks equal.
        std::stable_sort(languages.begin(), languages.end(), [&collator](const Language &a, const Language &b) {
            UErrorCode s = U_ZERO_ERROR;
            return collator->compare(toIcu(a.name), toIcu(b.name), s) == UCOL_LESS;
        });
    }
    return languages;
}

} // namespace

namespace LanguageCatalog {

const QList<Language> &all()
{
    static const QList<Language> languages = buildAll();
    return languages;
}

const QList<Language> &common()
{
    static const QList<Language> languages = [] {
        static const char *const codes[] = {"en", "uk", "es", "fr", "de", "it", "pt", "nl", "pl",
                                            "sv", "cs", "ro", "el", "da", "no", "fi", "tr", "zh",
                                            "ja", "ko", "hi", "id", "vi", "th", "ar", "he"};
        QList<Language> out;
        for (const char *code : codes) {
            const auto &everything = all();
            const auto it = std::find_if(everything.cbegin(), everything.cend(),
                                         [code](const Language &l) { return l.code == QLatin1String(code); });
            // A code missing from the catalogue is skipped, so this list can be shorter than the
            // table above.
            if (it != everything.cend())
                out.append(*it);
        }
        return out;
    }();
    return languages;
}

std::optional<QString> nativeName(const QString &code, const QString &englishName)
{
    // The engine calls Javanese "jw"; the locale data knows it as "jv".
    const QString lookup = code == QLatin1String("jw") ? QStringLiteral("jv") : code;
    const icu::Locale locale(lookup.toLatin1().constData());
    icu::UnicodeString autonym;
    // Asking the locale for its language's name in that same locale gives the language's name for
    // itself.
    locale.getDisplayLanguage(locale, autonym);
    // Without data ICU echoes the code back.
    if (autonym.isEmpty() || fromIcu(autonym) == lookup)
        return std::nullopt;
    // Capitalizes each word by that language's own casing rules; scripts without case come out as
    // they went in.
    autonym.toTitle(nullptr, locale);
    const QString name = fromIcu(autonym);
    // A language whose own name matches its English one gets none, since the name would add
    // nothing for the reader.
    if (name == englishName)
        return std::nullopt;
    return name;
}

const QHash<QString, QString> &nativeNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> out;
        for (const Language &language : all())
            if (const auto name = nativeName(language.code, language.name))
                out.insert(language.code, *name);
        return out;
    }();
    return names;
}

} // namespace LanguageCatalog
