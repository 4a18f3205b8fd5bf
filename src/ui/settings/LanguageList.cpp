/*
 * Holds the Language & Text pane's rules as plain functions with no state of their own, built on
 * LanguageCatalog and SpeechModel. The pane calls them for the rows to list, the new selection
 * after a switch and the English-only warning.
 */
#include "LanguageList.h"

#include "models/SpeechModel.h"

namespace LanguageList {

QList<Language> listed(const QStringList &selected, bool showAll)
{
    const QList<Language> &common = LanguageCatalog::common();
    // Common languages never appear twice, and a selected code that is not in the catalogue is
    // never listed.
    QList<Language> languages = common;
    for (const Language &language : LanguageCatalog::all())
        if (!common.contains(language) && (showAll || selected.contains(language.code)))
            languages << language;
    return languages;
}

QStringList toggled(const QStringList &selected, const QString &code, bool on)
{
    QStringList result = selected;
    if (on) {
        if (!result.contains(code))
            result << code;
    } else if (result.size() >= 2) {
        result.removeAll(code);
    }
    return result;
}

QString expandTitle(bool showAll)
{
    if (showAll)
        return QStringLiteral("Show Fewer Languages");
    return QStringLiteral("Show All %1 Languages").arg(LanguageCatalog::all().size());
}

QString pickerTitle(const Language &language, const std::optional<QString> &nativeName)
{
    return nativeName ? language.name + QStringLiteral(" · ") + *nativeName : language.name;
}

bool englishOnly(const std::optional<QString> &activeModelID)
{
    // An unknown model ID or no ID gives no model, so the result is false.
    const auto model = SpeechModel::model(activeModelID);
    return model && !model->multilingual;
}

bool showsEnglishOnlyWarning(bool englishOnly, RecognitionLanguageMode mode, const QString &fixedLanguage)
{
    // For an English-only model: automaticAll with "en" gives false; fixed mode with "en" gives
    // true, because only automaticAll is exempted.
    return englishOnly && !(mode == RecognitionLanguageMode::automaticAll && fixedLanguage == u"en");
}

QString englishOnlyWarning()
{
    return QStringLiteral(
        "The active model is English-only. Choose a multilingual model in Speech Models to use other languages.");
}

} // namespace LanguageList
