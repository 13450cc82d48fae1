/*
 * Reads a date written for a book and gives a QDate, or nothing. ReadWrittenDate tries the shapes
 * in a fixed order: year-month-day with '-' or '/'; a four-digit year alone; day and month
 * numbers, ordered by a dot or by the locale's short date format; a year with a month; the Chinese
 * and Japanese written form; and last, words with a month name. A shape without a day gives the
 * first day of its month or year. Through namesNoDay the caller learns whether a numeric shape
 * matched but named no valid date.
 */
#include "database/written_date.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

bool AllDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The month a word names, in the user's language or in English, long or
// short ("März", "March", "Mar", "Mar."); 0 for none.
int MonthOfName(QStringView word)
{
    // Dots are removed on both sides, so "Mar." and "Mar" both match a short name, whether or not
    // that name carries a dot.
    const QString folded = word.toString().toCaseFolded().remove(QLatin1Char('.'));
    if (folded.isEmpty())
        return 0;
    // The first match wins, and the user's locale is tried before English.
    for (const QLocale& locale : {QLocale(), QLocale(QLocale::English)})
        for (int month = 1; month <= 12; ++month)
            for (const QLocale::FormatType form : {QLocale::LongFormat, QLocale::ShortFormat})
                for (const QString& name : {locale.monthName(month, form), locale.standaloneMonthName(month, form)})
                    if (!name.isEmpty() && name.toCaseFolded().remove(QLatin1Char('.')) == folded)
                        return month;
    return 0;
}

// "March 2003", "15 March 2003", "March 15, 2003", "15. März 2003": one month
// name, a year of four digits and perhaps a day.
std::optional<QDate> NamedMonthDate(const QString& text)
{
    static const QRegularExpression words(QStringLiteral("[\\s,]+"));
    int month = 0, year = 0, day = 0;
    // The words may come in any order, but each of year, day and month is taken once. A second
    // word of the same kind, or any other word, rejects the text: in "15 15 March 2003" the second
    // "15" is tried as a month name and fails.
    for (QString word : text.split(words, Qt::SkipEmptyParts)) {
        if (word.endsWith(QLatin1Char('.')) && word.size() > 1 && AllDigits(QStringView(word).chopped(1)))
            word.chop(1); // "15." as German writes the day
        if (AllDigits(word) && word.size() == 4 && year == 0) {
            year = word.toInt();
        } else if (AllDigits(word) && word.size() <= 2 && day == 0) {
            day = word.toInt();
        } else if (const int named = MonthOfName(word); named > 0 && month == 0) {
            month = named;
        } else {
            return std::nullopt;
        }
    }
    if (month == 0 || year == 0)
        return std::nullopt;
    // With no day the first of the month is used. A day past the month's end gives an invalid date
    // and so nothing: "31 April 2003".
    const QDate date(year, month, day == 0 ? 1 : day);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QDate> Valid(const QDate& date)
{
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

} // namespace

DayOrder LocaleDayOrder()
{
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    const qsizetype day = format.indexOf(QLatin1Char('d')), month = format.indexOf(QLatin1Char('M'));
    // Month before day in the locale's short format means month first. A format that lacks either
    // letter counts as day first.
    return day >= 0 && month >= 0 && month < day ? DayOrder::MonthFirst : DayOrder::DayFirst;
}

std::optional<QDate> YearMonthDay(QStringView text, QChar separator)
{
    // Exactly ten characters, with separators at 4 and 7, so "2003-3-15" does not fit this shape.
    if (text.size() != 10 || text[4] != separator || text[7] != separator)
        return std::nullopt;
    if (!AllDigits(text.mid(0, 4)) || !AllDigits(text.mid(5, 2)) || !AllDigits(text.mid(8, 2)))
        return std::nullopt;
    return Valid(QDate(text.mid(0, 4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt()));
}

std::optional<NumericDate> NumericDateOf(const QString& text)
{
    // The backreference demands the same separator twice, so "15.3/2003" does not match.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})([./-])(\\d{1,2})\\2(\\d{4})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return NumericDate{match.captured(1).toInt(), match.captured(3).toInt(), match.captured(4).toInt(),
                       match.captured(2).at(0)};
}

std::optional<QDate> ReadWrittenDate(const QString& written, DayOrder order, bool* namesNoDay)
{
    // Every result passes through here, so namesNoDay is set on each path. It is true only when a
    // numeric shape gave an invalid date.
    const auto found = [namesNoDay](const QDate& date, bool numeric) {
        if (namesNoDay)
            *namesNoDay = numeric && !date.isValid();
        return Valid(date);
    };
    const QString text = written.trimmed();
    for (const QChar separator : {QLatin1Char('-'), QLatin1Char('/')})
        if (const std::optional<QDate> date = YearMonthDay(text, separator))
            return found(*date, true);
    if (text.size() == 4 && AllDigits(text)) // a year alone: its first day
        return found(QDate(text.toInt(), 1, 1), true);
    if (const std::optional<NumericDate> numbers = NumericDateOf(text)) {
        // A dot means day first whatever the locale: "3.4.2003" is 3 April. Under MonthFirst,
        // "3/4/2003" is 4 March.
        const bool dayFirst = numbers->separator == QLatin1Char('.') || order == DayOrder::DayFirst;
        const QDate date(numbers->year, dayFirst ? numbers->second : numbers->first,
                         dayFirst ? numbers->first : numbers->second);
        return found(date, true);
    }
    // A year and a month ("1996-12", "2004年9月") or a day of the written
    // year-month-day of Chinese and Japanese ("2004年9月15日"): its first day.
    static const QRegularExpression yearMonth(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})$"));
    static const QRegularExpression cjk(
        QStringLiteral("^(\\d{4})\\s*年\\s*(\\d{1,2})\\s*月(?:\\s*(\\d{1,2})\\s*日)?$"));
    for (const QRegularExpression* pattern : {&yearMonth, &cjk}) {
        const QRegularExpressionMatch match = pattern->match(text);
        if (!match.hasMatch())
            continue;
        // The day is 1 when there is no third group (year-month) or the optional 日 part is absent.
        const int day = match.lastCapturedIndex() >= 3 && !match.captured(3).isEmpty() ? match.captured(3).toInt() : 1;
        return found(QDate(match.captured(1).toInt(), match.captured(2).toInt(), day), true);
    }
    // Last resort. It passes numeric as false, so namesNoDay is cleared, and a failed parse gives
    // an invalid QDate, which Valid turns into nothing.
    return found(NamedMonthDate(text).value_or(QDate()), false);
}
