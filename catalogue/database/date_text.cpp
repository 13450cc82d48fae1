#include "database/date_text.h"

#include <QLocale>
#include <QStringList>

namespace {

// Walks a Qt date/time format, calling `token` for each run of one pattern
// letter and copying quoted literals and other characters as they are.
template <typename Token>
QString RewriteFormat(const QString& format, Token token)
{
    QString out;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype close = format.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype end = close < 0 ? format.size() : close + 1;
            out += format.mid(i, end - i);
            i = end;
            continue;
        }
        qsizetype j = i;
        while (j < format.size() && format.at(j) == c)
            ++j;
        out += token(format.mid(i, j - i));
        i = j;
    }
    return out;
}

} // namespace

QString ShortDateFormat()
{
    return RewriteFormat(QLocale().dateFormat(QLocale::ShortFormat), [](const QString& run) {
        return run.at(0) == QLatin1Char('y') ? QStringLiteral("yyyy") : run;
    });
}

QString LongTimeFormat()
{
    const QString format = RewriteFormat(QLocale().timeFormat(QLocale::LongFormat), [](const QString& run) {
        return run.at(0) == QLatin1Char('t') ? QString() : run;
    });
    // Whatever stood around the time-zone name (blanks, brackets) goes with it.
    QString cleaned = format;
    cleaned.replace(QLatin1String("()"), QString());
    return cleaned.simplified();
}

namespace {

// The short date, and the long time unless it is midnight.
QString DateAndTimeText(const QDate& date, const QTime& time)
{
    const QLocale locale;
    const QString day = locale.toString(date, ShortDateFormat());
    if (time == QTime(0, 0))
        return day;
    return day + QLatin1Char(' ') + locale.toString(time, LongTimeFormat());
}

} // namespace

QString DateTimeToText(const QDateTime& value)
{
    if (value.date() == DayZero())
        return QLocale().toString(value.time(), LongTimeFormat());
    return DateAndTimeText(value.date(), value.time());
}

QString PickedDateToText(const QDate& date, const QTime& time)
{
    return DateAndTimeText(date, time);
}

namespace {

std::optional<QDateTime> ParseDateTime(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QLocale locale;

    // Date and time together: the locale's forms first, then ISO.
    const QString date = ShortDateFormat();
    const QString nativeDate = locale.dateFormat(QLocale::ShortFormat);
    const QStringList times{LongTimeFormat(), locale.timeFormat(QLocale::ShortFormat)};
    for (const QString& dateFormat : {date, nativeDate}) {
        for (const QString& timeFormat : times) {
            const QDateTime value = locale.toDateTime(text, dateFormat + QLatin1Char(' ') + timeFormat);
            if (value.isValid())
                return value;
        }
        const QDate day = locale.toDate(text, dateFormat);
        if (day.isValid())
            return QDateTime(day, QTime(0, 0));
    }
    for (const QString& timeFormat : times) {
        const QTime time = locale.toTime(text, timeFormat);
        if (time.isValid())
            return QDateTime(DayZero(), time);
    }
    for (const char* iso : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime value = QDateTime::fromString(text, QLatin1String(iso));
        if (value.isValid())
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> TextToDateTime(const QString& input)
{
    // The text as written first: a locale's own texts may hold non-breaking
    // blanks ("a.\u00a0m."), which simplifying would turn into plain ones.
    const QString trimmed = input.trimmed();
    if (std::optional<QDateTime> value = ParseDateTime(trimmed))
        return value;
    const QString simplified = input.simplified();
    if (simplified == trimmed)
        return std::nullopt;
    return ParseDateTime(simplified);
}

QString StoredDateAsIso(const QString& text)
{
    const std::optional<QDateTime> value = TextToDateTime(text);
    return value ? value->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}
