#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// How dates are stored as text and read back. A catalogue keeps one written
// form of its dates (catalogue_formats.h says which, decided when it is
// opened): "yyyy-MM-dd HH:mm:ss" for a catalogue begun by this version, or,
// for an older catalogue, the short date (four-digit year) and long time of
// the locale it was written in. Texts are shown and typed in the user's
// locale; only the stored text keeps the catalogue's form.

// A locale's short date format, with every two-digit year widened to four.
QString ShortDateFormat(const QLocale& locale = QLocale());
// A locale's long time format with the time-zone name taken out.
QString LongTimeFormat(const QLocale& locale = QLocale());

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

// One written form of stored dates: ISO, or one locale's short date and long
// time.
class DateForm {
public:
    // "yyyy-MM-dd", "HH:mm:ss", "yyyy-MM-dd HH:mm:ss".
    static DateForm Iso();
    static DateForm OfLocale(const QLocale& locale);

    bool isIso() const { return iso_; }
    const QLocale& locale() const { return locale_; }
    // "ISO" or the locale's name ("de_DE").
    QString name() const;

    // A value on day zero is the time alone; a value at midnight the date
    // alone; any other value the date, a blank and the time.
    QString write(const QDateTime& value) const;
    // The date with its time always written, midnight and day zero included
    // (a date picked in a form).
    QString writeDateAndTime(const QDate& date, const QTime& time) const;
    // Reads what write() writes, a date alone, a time alone, and the
    // locale's own short forms; nothing for any other text.
    std::optional<QDateTime> read(const QString& text) const;

private:
    DateForm(bool iso, const QLocale& locale);

    bool iso_;
    QLocale locale_;
    QString date_, nativeDate_, longTime_, shortTime_;
};

// Writes a value in the open catalogue's form (see DateForm::write).
QString DateTimeToText(const QDateTime& value);

// The text of a date picked in a date picker, which always carries its
// calendar date (30 December 1899 included) and the picker's time of day, in
// the open catalogue's form.
QString PickedDateToText(const QDate& date, const QTime& time);

// Parses a stored text in the open catalogue's forms: its own first, then
// ISO "yyyy-mm-dd[ hh:mm:ss]", then the user's locale. Returns nothing for a
// text that is none of these.
std::optional<QDateTime> TextToDateTime(const QString& text);

// The stored text's calendar date as "yyyy-mm-dd"; "" when it does not parse.
QString StoredDateAsIso(const QString& text);
