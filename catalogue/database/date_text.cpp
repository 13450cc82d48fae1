/*
 * Turns stored date values into text and back in one of two written forms: fixed ISO patterns, or
 * a locale's short date with its year widened to four digits and its long time with the time-zone
 * name removed. DateForm works out its four patterns once, in its constructor. write and
 * writeDateAndTime use only the widened date and the long time. read also accepts the locale's own
 * short date and short time, trying the trimmed text first and then its simplified form. The free
 * functions at the end apply the open catalogue's DateForm, taken from OpenCatalogueFormats, on
 * every call.
 */
#include "database/date_text.h"

#include "database/catalogue_formats.h"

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
            // A quote with no closing partner copies the rest of the format unchanged as a
            // literal; "''" copies both quotes.
            const qsizetype end = close < 0 ? format.size() : close + 1;
            out += format.mid(i, end - i);
            i = end;
            continue;
        }
        qsizetype j = i;
        // Every run goes through token, separators included: "dd.MM.yy" gives "dd", ".", "MM",
        // ".", "yy". The lambdas below change only runs of y or t.
        while (j < format.size() && format.at(j) == c)
            ++j;
        out += token(format.mid(i, j - i));
        i = j;
    }
    return out;
}

const QString kIsoDate = QStringLiteral("yyyy-MM-dd");
const QString kIsoTime = QStringLiteral("HH:mm:ss");

} // namespace

QString ShortDateFormat(const QLocale& locale)
{
    return RewriteFormat(locale.dateFormat(QLocale::ShortFormat), [](const QString& run) {
        // Any run of y becomes "yyyy", so "dd.MM.yy" turns into "dd.MM.yyyy".
        return run.at(0) == QLatin1Char('y') ? QStringLiteral("yyyy") : run;
    });
}

QString LongTimeFormat(const QLocale& locale)
{
    const QString format = RewriteFormat(locale.timeFormat(QLocale::LongFormat), [](const QString& run) {
        // A run of t is dropped: "HH:mm:ss t" becomes "HH:mm:ss ", and "HH:mm:ss (t)" becomes
        // "HH:mm:ss ()".
        return run.at(0) == QLatin1Char('t') ? QString() : run;
    });
    // Whatever stood around the time-zone name (blanks, brackets) goes with it.
    QString cleaned = format;
    cleaned.replace(QLatin1String("()"), QString());
    // simplified trims the blank the dropped run left and turns any doubled blanks into one.
    return cleaned.simplified();
}

// ---------------------------------------------------------------- DateForm

DateForm::DateForm(bool iso, const QLocale& locale) : iso_(iso), locale_(iso ? QLocale::c() : locale)
{
    // In ISO mode locale_ is the C locale, and date_ equals nativeDate_, so read tries the same
    // date pattern twice.
    if (iso_) {
        date_ = nativeDate_ = kIsoDate;
        longTime_ = kIsoTime;
        shortTime_ = QStringLiteral("HH:mm");
    } else {
        // date_ is the widened pattern that write uses; nativeDate_ keeps the locale's own short
        // date, so read still accepts two-digit years.
        date_ = ShortDateFormat(locale_);
        nativeDate_ = locale_.dateFormat(QLocale::ShortFormat);
        longTime_ = LongTimeFormat(locale_);
        shortTime_ = locale_.timeFormat(QLocale::ShortFormat);
    }
}

DateForm DateForm::Iso()
{
    return DateForm(true, QLocale::c());
}

DateForm DateForm::OfLocale(const QLocale& locale)
{
    return DateForm(false, locale);
}

QString DateForm::name() const
{
    return iso_ ? QStringLiteral("ISO") : locale_.name();
}

QString DateForm::writeDateAndTime(const QDate& date, const QTime& time) const
{
    return locale_.toString(date, date_) + QLatin1Char(' ') + locale_.toString(time, longTime_);
}

QString DateForm::write(const QDateTime& value) const
{
    // Day zero is tested before midnight, so 1899-12-30 00:00 is written as the time "00:00:00"
    // rather than as a date.
    if (value.date() == DayZero())
        return locale_.toString(value.time(), longTime_);
    if (value.time() == QTime(0, 0))
        return locale_.toString(value.date(), date_);
    return writeDateAndTime(value.date(), value.time());
}

namespace {

std::optional<QDateTime> ParseIso(const QString& text)
{
    // The full forms are tried before the date alone, which parses to midnight; the time-only
    // forms below land on day zero, which mirrors what write produces.
    for (const char* iso : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime value = QDateTime::fromString(text, QLatin1String(iso));
        if (value.isValid())
            return value;
    }
    for (const char* iso : {"HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(text, QLatin1String(iso));
        if (time.isValid())
            return QDateTime(DayZero(), time);
    }
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> DateForm::read(const QString& input) const
{
    // The text as written first: a locale's own texts may hold non-breaking
    // blanks ("a.\u00a0m."), which simplifying would turn into plain ones.
    const QString trimmed = input.trimmed();
    // The trimmed text goes first and the simplified text second; an empty text in either pass
    // returns nothing at once.
    for (const QString& text : {trimmed, input.simplified()}) {
        if (text.isEmpty())
            return std::nullopt;
        if (iso_) {
            if (std::optional<QDateTime> value = ParseIso(text))
                return value;
        } else {
            // Date and time together, the date alone, the time alone.
            const QStringList times{longTime_, shortTime_};
            // For each date pattern the order is date with long time, date with short time, then
            // the date alone at midnight; times alone are tried only after both date patterns
            // fail.
            for (const QString& dateFormat : {date_, nativeDate_}) {
                for (const QString& timeFormat : times) {
                    const QDateTime value = locale_.toDateTime(text, dateFormat + QLatin1Char(' ') + timeFormat);
                    if (value.isValid())
                        return value;
                }
                const QDate day = locale_.toDate(text, dateFormat);
                if (day.isValid())
                    return QDateTime(day, QTime(0, 0));
            }
            for (const QString& timeFormat : times) {
                const QTime time = locale_.toTime(text, timeFormat);
                if (time.isValid())
                    return QDateTime(DayZero(), time);
            }
        }
        // When simplifying changes nothing, a second pass would only repeat the first.
        if (text == input.simplified())
            break;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the open catalogue's texts

QString DateTimeToText(const QDateTime& value)
{
    return OpenCatalogueFormats().dateForm().write(value);
}

QString PickedDateToText(const QDate& date, const QTime& time)
{
    return OpenCatalogueFormats().dateForm().writeDateAndTime(date, time);
}

std::optional<QDateTime> TextToDateTime(const QString& text)
{
    return OpenCatalogueFormats().readDate(text);
}

QString StoredDateAsIso(const QString& text)
{
    const std::optional<QDateTime> value = TextToDateTime(text);
    // Only the calendar date is kept; the time is dropped.
    return value ? value->date().toString(kIsoDate) : QString();
}
