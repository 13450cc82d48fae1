#pragma once

#include <QString>

// Control characters (U+0000 to U+001F, U+007F to U+009F) never reach the
// catalogue, whichever way a text comes in: typed or pasted into a form, set
// on many books at once, named in a loan, read from a file. A memo keeps its
// line breaks and tabs; in any other field a line break or a tab becomes a
// blank (a CR LF pair one blank), so that words stay apart, and every other
// control character goes.

bool IsControlCharacter(QChar c);

// The text without control characters; `removed` says whether some were there.
QString WithoutControlCharacters(const QString& value, bool memo, bool& removed);

// A one-line field's text as stored.
QString StoredLine(const QString& typed);
// A memo's text as stored.
QString StoredMemo(const QString& typed);
