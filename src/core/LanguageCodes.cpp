/*
 * Holds the speech engine's language codes as one space-separated string split once into a static
 * list, with a static hash set built from it for membership tests. displayName answers the
 * engine's own Javanese code first, then asks ICU for the English name and capitalises it word by
 * word.
 */
#include "LanguageCodes.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QSet>

namespace LanguageCodes {

const QStringList &all()
{
    static const QStringList codes = QStringLiteral(
        "en zh de es ko fr ja pt tr pl ca nl ar sv it id hi fi vi he uk el ms cs ro da hu ta no th "
        "ur hr bg lt la mi ml cy sk te fa lv bn sr az sl kn et mk br eu is hy ne mn bs kk sq sw gl "
        "mr pa si km sn yo so af oc ka be tg sd gu am yi lo uz fo ht ps tk nn mt sa lb my bo tl mg "
        "as tt haw ln ha ba jw su").split(QLatin1Char(' '));
    return codes;
}

bool isKnown(const QString &code)
{
    // Built once on first use. Lookups are case-sensitive, so "EN" is unknown.
    static const QSet<QString> known(all().cbegin(), all().cend());
    return known.contains(code);
}

QString capitalizeWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool atWordStart = true;
    // Works on code points, so a character outside the BMP is cased as a whole rather than as two
    // surrogate halves.
    const QList<uint> points = text.toUcs4();
    for (uint cp : points) {
        const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
        if (QChar::isSpace(cp)) {
            out += ch;
            atWordStart = true;
        } else {
            out += atWordStart ? ch.toUpper() : ch.toLower();
            atWordStart = false;
        }
    }
    return out;
}

QString displayName(const QString &code)
{
    if (code == QLatin1String("jw"))
        return QStringLiteral("Javanese");
    if (!isKnown(code))
        return code;
    const icu::Locale locale(code.toLatin1().constData());
    icu::UnicodeString name;
    locale.getDisplayLanguage(icu::Locale::getEnglish(), name);
    // The ICU buffer is copied by its length, so no terminator is needed.
    const QString result = QString::fromUtf16(reinterpret_cast<const char16_t *>(name.getBuffer()), name.length());
    // ICU answers with the code itself when it has no name for it.
    if (result.isEmpty() || result == code)
        return code;
    return capitalizeWords(result);
}

} // namespace LanguageCodes
