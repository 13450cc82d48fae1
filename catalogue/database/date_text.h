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

// A value on day zero, 30 December 1899, is the time alone. Any other value,
// whatever its year, keeps its date: the date alone at midnight, otherwise the
// date, a blank and the time.
QString DateTimeToText(const QDateTime& value);

// Day zero of the stored values: a value on it is a time of day alone.
inline QDate DayZero()
{
    return QDate(1899, 12, 30);
}

// The time of day the book forms' date pickers keep: every date picked in a
// form is stored with it.
inline QTime DatePickerTime()
{
    return QTime(10, 21, 25);
}

// The text of a date picked in a date picker, which always carries its
// calendar date (30 December 1899 included) and the picker's time of day.
QString PickedDateToText(const QDate& date, const QTime& time);

// Parses a stored text: the short date optionally followed by a time (long or
// short format), the time alone, or ISO "yyyy-mm-dd[ hh:mm:ss]". Returns
// nothing for a text that is none of these.
std::optional<QDateTime> TextToDateTime(const QString& text);

// The stored text's calendar date as "yyyy-mm-dd"; "" when it does not parse.
QString StoredDateAsIso(const QString& text);
