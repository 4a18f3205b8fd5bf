#include "TranscriptText.h"

#include <QList>

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

bool isBidiControl(char16_t c)
{
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Controls that separate words; the rest carry no text and simply go.
bool isSpacingControl(char16_t c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x85;
}

} // namespace

QString TranscriptText::forDelivery(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    bool separate = false; // a spacing control since the last kept character
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (isSpacingControl(c)) {
            if (!separate) {
                // The spaces just before the control belong to the same gap.
                qsizetype end = clean.size();
                while (end > 0 && clean.at(end - 1) == QLatin1Char(' '))
                    --end;
                clean.truncate(end);
            }
            separate = true;
            continue;
        }
        if (isControl(c) || isBidiControl(c))
            continue;
        if (separate) {
            if (c == u' ')
                continue;
            clean += QLatin1Char(' ');
            separate = false;
        }
        clean += ch;
    }
    return clean.trimmed();
}

bool TranscriptText::hasWords(const QString &text)
{
    for (const char32_t c : text.toUcs4())
        if (QChar::isLetterOrNumber(c))
            return true;
    return false;
}
