/*
 * Decides whether text can be drawn with the installed fonts. It maps each code point's Unicode
 * script to the font database's writing systems and requires at least one of those to be
 * installed. Common-script characters such as digits and punctuation fall to the default case and
 * never block the text. shown wraps canShow for optional text and passes on only strings that can
 * be drawn.
 */
#include "ScriptCoverage.h"

#include <QStringView>

#include <utility>

namespace {

using WS = QFontDatabase::WritingSystem;

// The writing systems that draw a script; empty for scripts the font database cannot tell.
QList<WS> writingSystemsFor(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Latin: return {WS::Latin};
    case QChar::Script_Greek: return {WS::Greek};
    case QChar::Script_Cyrillic: return {WS::Cyrillic};
    case QChar::Script_Armenian: return {WS::Armenian};
    case QChar::Script_Hebrew: return {WS::Hebrew};
    case QChar::Script_Arabic: return {WS::Arabic};
    case QChar::Script_Syriac: return {WS::Syriac};
    case QChar::Script_Thaana: return {WS::Thaana};
    case QChar::Script_Devanagari: return {WS::Devanagari};
    case QChar::Script_Bengali: return {WS::Bengali};
    case QChar::Script_Gurmukhi: return {WS::Gurmukhi};
    case QChar::Script_Gujarati: return {WS::Gujarati};
    case QChar::Script_Oriya: return {WS::Oriya};
    case QChar::Script_Tamil: return {WS::Tamil};
    case QChar::Script_Telugu: return {WS::Telugu};
    case QChar::Script_Kannada: return {WS::Kannada};
    case QChar::Script_Malayalam: return {WS::Malayalam};
    case QChar::Script_Sinhala: return {WS::Sinhala};
    case QChar::Script_Thai: return {WS::Thai};
    case QChar::Script_Lao: return {WS::Lao};
    case QChar::Script_Tibetan: return {WS::Tibetan};
    case QChar::Script_Myanmar: return {WS::Myanmar};
    case QChar::Script_Georgian: return {WS::Georgian};
    case QChar::Script_Khmer: return {WS::Khmer};
    // Han counts as covered when either Chinese writing system or the Japanese one is installed.
    case QChar::Script_Han: return {WS::SimplifiedChinese, WS::TraditionalChinese, WS::Japanese};
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana: return {WS::Japanese};
    case QChar::Script_Hangul: return {WS::Korean};
    case QChar::Script_Nko: return {WS::Nko};
    default: return {};
    }
}

} // namespace

// Reads the installed writing systems once, at construction; fonts installed later are not seen.
ScriptCoverage::ScriptCoverage() : ScriptCoverage(QFontDatabase::writingSystems())
{
}

ScriptCoverage::ScriptCoverage(QList<QFontDatabase::WritingSystem> installed) : m_installed(std::move(installed))
{
}

bool ScriptCoverage::canShow(const QString &text) const
{
    // Converts to UCS-4 so a letter outside the Basic Multilingual Plane is one code point rather
    // than two surrogate halves.
    for (const char32_t letter : QStringView(text).toUcs4()) {
        const QList<WS> drawnBy = writingSystemsFor(QChar::script(letter));
        if (drawnBy.isEmpty())
            continue;
        bool covered = false;
        for (const WS system : drawnBy)
            covered = covered || m_installed.contains(system);
        // Stops at the first uncovered letter; an empty text has no letters, so it can be shown.
        if (!covered)
            return false;
    }
    return true;
}

std::optional<QString> ScriptCoverage::shown(const std::optional<QString> &text) const
{
    // An empty optional stays empty.
    if (text && canShow(*text))
        return text;
    return std::nullopt;
}
