#include "transfer/book_transfer_internal.h"

#include "database/catalogue_formats.h"
#include "database/money.h"

#include <QLocale>

#include <algorithm>

namespace TransferInternals {

// ---------------------------------------------------------------- columns

Kind KindOf(const QString& column)
{
    static const QHash<QString, Kind> kinds{
        {QStringLiteral("Book_Title"), Kind::Title},      {QStringLiteral("Book_Price"), Kind::Price},
        {QStringLiteral("Book_BuyPrice"), Kind::Price},   {QStringLiteral("Book_PubDate"), Kind::Date},
        {QStringLiteral("Book_BuyDate"), Kind::Date},     {QStringLiteral("Book_OnloanDate"), Kind::Date},
        {QStringLiteral("Book_ISBN"), Kind::Isbn},        {QStringLiteral("Book_Pages"), Kind::Whole},
        {QStringLiteral("Book_Volume"), Kind::Whole},     {QStringLiteral("Book_Edition"), Kind::Whole},
        {QStringLiteral("Book_Onloan"), Kind::Loan},      {QStringLiteral("Book_Review"), Kind::Rating},
        {QStringLiteral("Book_IsReaded"), Kind::Reading}, {QStringLiteral("Book_Memo"), Kind::Memo},
    };
    return kinds.value(column, Kind::Text);
}

QString Latin(const char* text)
{
    return QString::fromLatin1(text);
}

// A count or a line number in the import's report, written the user's way
// (with the locale's group separator), as the import form writes its counts.
QString Number(qint64 n)
{
    return QLocale().toString(n);
}

bool SameName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

int IndexOf(const QStringList& header, const QString& name)
{
    for (qsizetype i = 0; i < header.size(); ++i)
        if (SameName(header[i], name))
            return static_cast<int>(i);
    return -1;
}

QString Field(const QStringList& fields, int index)
{
    return index >= 0 && index < fields.size() ? fields[index] : QString();
}

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool AllDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!IsAsciiDigit(c))
            return false;
    return true;
}

// ---------------------------------------------------------------- values out

// A stored date as the file writes it: the calendar date alone for a date
// picked in a form, the date and the time for any other time, the stored
// text itself when it is no date.
QString ExportedDate(const QString& stored)
{
    if (stored.isEmpty())
        return stored;
    const std::optional<QDateTime> value = TextToDateTime(stored);
    if (!value)
        return stored;
    // A time alone (a value on day zero) keeps its time, so that it is read
    // back as a time alone and not as a date picked in a form.
    const bool timeAlone = value->date() == DayZero() && DateTimeToText(*value) == stored.trimmed();
    if (value->time() == DatePickerTime() && !timeAlone)
        return value->date().toString(QStringLiteral("yyyy-MM-dd"));
    return value->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// "-12.50": digits, at most one point, a leading minus.
bool IsPlainDecimal(QStringView text)
{
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (IsAsciiDigit(text[i]))
            ++digits;
        else if (text[i] == QLatin1Char('.') && !point)
            point = true;
        else
            return false;
    }
    return digits > 0;
}

// A stored price with a "." as its decimal point and its digits as typed; the
// stored text itself when it is no price.
QString ExportedPrice(const QString& stored)
{
    if (stored.isEmpty())
        return stored;
    const std::optional<double> value = PriceValue(stored);
    if (!value)
        return stored;
    QString text = stored.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (IsPlainDecimal(text))
        return text;
    return QString::number(*value, 'g', QLocale::FloatingPointShortest);
}

// ---------------------------------------------------------------- values in

QString LeftEmpty(const QString& column, const QString& value, const char* what)
{
    return QStringLiteral("%1 \"%2\" is %3; left empty").arg(ColumnHeader(column), value, Latin(what));
}

QString KeptAsItIs(const QString& column, const QString& value, const QString& what)
{
    return QStringLiteral("%1 \"%2\" is %3; kept as it is").arg(ColumnHeader(column), value, what);
}

// A spreadsheet's word for a reading state: yes/no, true/false, 1/0, x,
// read/unread and the like; nothing for any other text.
std::optional<QString> ReadingStateOfWord(const QString& value)
{
    static const std::pair<const char*, const char*> kWords[] = {
        {"yes", "Readed"},
        {"y", "Readed"},
        {"true", "Readed"},
        {"1", "Readed"},
        {"x", "Readed"},
        {"read", "Readed"},
        {"readed", "Readed"},
        {"done", "Readed"},
        {"finished", "Readed"},
        {"no", "UnRead"},
        {"n", "UnRead"},
        {"false", "UnRead"},
        {"0", "UnRead"},
        {"unread", "UnRead"},
        {"not read", "UnRead"},
        {"to-read", "UnRead"},
        {"to read", "UnRead"},
        {"reading", "Reading"},
        {"currently-reading", "Reading"},
        {"currently reading", "Reading"},
        {"started", "Reading"},
    };
    const QString word = value.trimmed().toCaseFolded();
    for (const auto& [spelling, state] : kWords)
        if (word == QLatin1String(spelling))
            return Latin(state);
    return std::nullopt;
}

QString PickedDate(const QDate& date)
{
    return PickedDateToText(date, DatePickerTime());
}

// A date of the file as the catalogue stores it; nothing when it is no date.
// `order` says how a column's "12/03/1995" is read.
std::optional<QString> ImportedDate(const QString& value, DayOrder order)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return QString();
    bool namesNoDay = false;
    if (const std::optional<QDate> date = ReadWrittenDate(text, order, &namesNoDay))
        return PickedDate(*date);
    if (namesNoDay)
        return std::nullopt;
    if (text.size() == 19 && (text[10] == QLatin1Char('T') || text[10] == QLatin1Char(' '))) {
        if (const std::optional<QDate> date = YearMonthDay(QStringView(text).left(10), QLatin1Char('-'))) {
            const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
            if (time.isValid())
                return DateTimeToText(QDateTime(*date, time));
        }
    }
    if (const std::optional<QDateTime> stored = TextToDateTime(text)) {
        // A date typed without a time is a date as a form picks it.
        if (stored->time() == QTime(0, 0))
            return PickedDate(stored->date());
        return DateTimeToText(*stored);
    }
    return std::nullopt;
}

bool IsCurrencySign(QChar c)
{
    return c == QLatin1Char('$') || c == QChar(0x20ac) || c == QChar(0x00a3) || c == QChar(0x00a5) || c.isSpace();
}

// A price of the file ("12.50", "1.234,56" under German, "$ 12.50") as the
// catalogue stores it: the catalogue's decimal mark, the digits as they are.
std::optional<QString> ImportedPrice(const QString& value, PriceWriting writing)
{
    QString text = value;
    qsizetype start = 0, end = text.size();
    while (start < end && IsCurrencySign(text[start]))
        ++start;
    while (end > start && IsCurrencySign(text[end - 1]))
        --end;
    if (start == end)
        return value.trimmed().isEmpty() ? std::optional<QString>(QString()) : std::nullopt;
    text = text.mid(start, end - start);
    if (writing == PriceWriting::PlainDecimal)
        return IsPlainDecimal(text) ? std::optional<QString>(StoredDecimal(text)) : std::nullopt;
    // As the user types a price into a price box.
    if (const std::optional<QString> plain = TypedPriceDecimal(text))
        return StoredDecimal(*plain);
    return std::nullopt;
}

// A count (pages, volume, edition): digits, nothing below 0.
std::optional<QString> ImportedWhole(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return QString();
    if (!AllDigits(text) || text.size() > 18)
        return std::nullopt;
    return QString::number(text.toLongLong());
}

// ="0140449136", as spreadsheets and a reading site protect a number, and
// ="=SUM(A1)" or ="say ""hi""", as the spreadsheet-safe export writes a text.
QString Unwrapped(const QString& value)
{
    if (value.size() < 3 || !value.startsWith(QLatin1String("=\"")) || !value.endsWith(QLatin1Char('"')))
        return value;
    // The quotes inside come in pairs, each standing for one quote; a text
    // with a lone one is no such formula and stays as it is.
    const QStringView inner = QStringView(value).mid(2, value.size() - 3);
    QString text;
    text.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == QLatin1Char('"')) {
            if (i + 1 >= inner.size() || inner[i + 1] != QLatin1Char('"'))
                return value;
            ++i;
        }
        text += inner[i];
    }
    return text;
}

} // namespace TransferInternals

using namespace TransferInternals;

QString SpreadsheetSafeCell(const QString& text, bool always)
{
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    const bool formula = first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
                         first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r');
    // "-3.25" is a number to a spreadsheet, not a formula.
    bool number = false;
    if (formula && first != QLatin1Char('=') && first != QLatin1Char('@'))
        QLocale::c().toDouble(text, &number);
    if (!always && (!formula || number))
        return text;
    QString inner = text;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QStringLiteral("=\"") + inner + QLatin1Char('"');
}
