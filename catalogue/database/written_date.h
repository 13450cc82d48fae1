#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

// Dates as people write them, in a spreadsheet's cell or typed into a date
// box: "1924-11-01", "21.09.1937", "12/03/1995", "1 Nov 1924",
// "November 1, 1924", "15. März 2003", "Nov 1924", "1924-11", "1924",
// "1924年11月1日". Month names are read in the user's language (QLocale())
// and in English.

// Which of the first two numbers of "12/03/1995" is the day.
enum class DayOrder { DayFirst, MonthFirst };

// The order of the user's locale: where its short date puts the day.
DayOrder LocaleDayOrder();

// "yyyy-mm-dd" with `separator` between the parts, exactly ten characters;
// nothing for any other text or a day the calendar does not have.
std::optional<QDate> YearMonthDay(QStringView text, QChar separator);

// "12/03/1995", "1-2-2003", "21.09.1937": two numbers of one or two digits
// and a year of four, one separator between them.
struct NumericDate {
    int first = 0, second = 0, year = 0;
    QChar separator;
};
std::optional<NumericDate> NumericDateOf(const QString& text);

// The day a written date names, the text trimmed first; a year alone or a
// year and a month name their first day. `order` says how "12/03/1995" is
// read; a date with dots is read day first whatever the order, as it is
// written wherever dots are used. Nothing for a text that is none of these
// forms or names a day the calendar does not have. `namesNoDay`, when
// given, is set when the text has one of the numeric forms with every part
// in place (d.m.y and the like, a year and a month, the CJK form, a year
// alone) but names no day ("31/02/2003", "1924-13", "0000"): a wrong date
// rather than some other kind of text. It is cleared otherwise.
std::optional<QDate> ReadWrittenDate(const QString& text, DayOrder order, bool* namesNoDay = nullptr);
