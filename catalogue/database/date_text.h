#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// How dates are stored as text and read back, in the current locale
// (QLocale()): the locale's short date, always with a four-digit year, and its
// long time without a time-zone name.

// The locale's short date format, with every two-digit year widened to four.
QString ShortDateFormat();
// The locale's long time format with the time-zone name taken out.
QString LongTimeFormat();

// A value on 30 December 1899 (before the first day) is the time alone; a value
// at midnight is the date alone; otherwise the date, a blank and the time.
QString DateTimeToText(const QDateTime& value);

// Parses a stored text: the short date optionally followed by a time (long or
// short format), the time alone, or ISO "yyyy-mm-dd[ hh:mm:ss]". Returns
// nothing for a text that is none of these.
std::optional<QDateTime> TextToDateTime(const QString& text);

// The stored text's calendar date as "yyyy-mm-dd"; "" when it does not parse.
QString StoredDateAsIso(const QString& text);
