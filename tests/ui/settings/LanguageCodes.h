#pragma once
// The codes of a list of languages, for comparing lists in tests.

#include "speech/LanguageCatalog.h"

#include <QStringList>

inline QStringList codes(const QList<Language> &languages)
{
    QStringList list;
    for (const Language &language : languages)
        list << language.code;
    return list;
}

inline QStringList commonCodes()
{
    return codes(LanguageCatalog::common());
}
