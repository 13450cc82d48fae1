/*
 * Strips control characters from text before it is stored. StoredLine and StoredMemo both go
 * through WithoutControlCharacters. When nothing is found, that function returns the input as it
 * is; otherwise it rebuilds the text character by character and keeps or blanks line breaks and
 * tabs by field kind.
 */
#include "database/clean_text.h"

#include <algorithm>

bool IsControlCharacter(QChar c)
{
    const char16_t code = c.unicode();
    return code < 0x20 || (code >= 0x7f && code < 0xa0);
}

QString WithoutControlCharacters(const QString& value, bool memo, bool& removed)
{
    removed = false;
    // Nearly every value has none: it is passed on as it is.
    if (std::none_of(value.cbegin(), value.cend(), IsControlCharacter))
        return value;
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t code = value[i].unicode();
        if (!IsControlCharacter(value[i])) {
            out += value[i];
            continue;
        }
        const bool spacing = code == u'\n' || code == u'\r' || code == u'\t';
        if (memo && spacing) {
            out += value[i];
            continue;
        }
        removed = true;
        // A CR directly followed by an LF adds nothing, so "a\r\nb" in a one-line field becomes "a
        // b" with a single blank, the one the LF gives.
        if (spacing && !(code == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n'))
            out += QLatin1Char(' ');
    }
    return removed ? out : value;
}

QString StoredLine(const QString& typed)
{
    bool removed = false;
    return WithoutControlCharacters(typed, false, removed);
}

QString StoredMemo(const QString& typed)
{
    bool removed = false;
    return WithoutControlCharacters(typed, true, removed);
}
