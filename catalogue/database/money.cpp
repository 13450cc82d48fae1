#include "database/money.h"

#include "database/catalogue_formats.h"
#include "database/errors.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QLocale PlainNumbers()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

} // namespace

namespace {

// A plain decimal: a leading "-", ASCII digits and at most one decimal mark
// ('.' or ','), at least one digit. Where the mark stands, or -1.
bool IsPlainDecimal(QStringView number, qsizetype* mark = nullptr)
{
    qsizetype i = number.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype at = -1;
    int digits = 0;
    for (; i < number.size(); ++i) {
        const QChar c = number[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && at < 0)
            at = i;
        else
            return false;
    }
    if (mark)
        *mark = at;
    return digits > 0;
}

} // namespace

std::optional<double> PriceValue(const QString& text)
{
    QString number = text.trimmed();
    if (IsPlainDecimal(number)) {
        number.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double value = QLocale::c().toDouble(number, &ok);
        if (ok && std::isfinite(value))
            return value;
        return std::nullopt;
    }
    // Anything else as a number of the user's locale (its own digits).
    const QLocale locale = PlainNumbers();
    // No group separator anywhere, whether or not it stands where the locale
    // would put one.
    if (!locale.groupSeparator().isEmpty() && number.contains(locale.groupSeparator()))
        return std::nullopt;
    bool ok = false;
    double value = locale.toDouble(number, &ok);
    // A price is written with a plain leading minus, whatever sign the locale
    // itself would use. The plain minus is tried first: Qt does not read
    // back every sign it writes ("\u061c-" of Arabic).
    if (!ok && number.startsWith(QLatin1Char('-')) && locale.negativeSign() != QLatin1String("-"))
        value = locale.toDouble(locale.negativeSign() + number.mid(1), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// A typed amount read in the user's locale: its marks, and the plain decimal
// it holds when it is an amount.
struct ReadAmount {
    TypedAmount kind = TypedAmount::None;
    QString plain;
};

// Every group of digits after the first has three; the first has one to
// three. With `open`, the last group may still be short (typing goes on).
bool IsGrouping(const QStringList& groups, bool open)
{
    if (groups.size() < 2 || groups.front().isEmpty() || groups.front().size() > 3)
        return false;
    for (qsizetype i = 1; i < groups.size(); ++i) {
        const bool last = i == groups.size() - 1;
        if (groups[i].size() != 3 && !(open && last && groups[i].size() < 3))
            return false;
    }
    return true;
}

ReadAmount ReadInLocale(const QString& text)
{
    const QLocale locale;
    const QString point = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    const QString zero = locale.zeroDigit();
    const QString minus = locale.negativeSign();
    ReadAmount read;

    // The text as one letter a character: digits in ASCII, 'D' the locale's
    // decimal separator, 'G' its group separator, 'O' a point or a comma
    // that is neither.
    QString shape;
    QString sign;
    qsizetype i = 0;
    if (!minus.isEmpty() && text.startsWith(minus)) {
        sign = QStringLiteral("-");
        i = minus.size();
    } else if (text.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        i = 1;
    }
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            shape += c;
        else if (zero.size() == 1 && c.unicode() >= zero[0].unicode() && c.unicode() <= zero[0].unicode() + 9)
            shape += QLatin1Char(static_cast<char>('0' + (c.unicode() - zero[0].unicode())));
        else if (point.size() == 1 && c == point[0])
            shape += QLatin1Char('D');
        else if (group.size() == 1 && c == group[0])
            shape += QLatin1Char('G');
        else if (c == QLatin1Char('.') || c == QLatin1Char(','))
            shape += QLatin1Char('O');
        else
            return read; // a letter, a blank, a sign inside
    }
    const auto digitsIn = [](QStringView part) {
        return std::count_if(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
    };
    if (digitsIn(shape) == 0) {
        // "", "-", "-," and the like: digits may follow.
        if (shape.count(QLatin1Char('D')) + shape.count(QLatin1Char('G')) + shape.count(QLatin1Char('O')) <= 1)
            read.kind = TypedAmount::Partial;
        return read;
    }
    const qsizetype decimal = shape.indexOf(QLatin1Char('D'));
    if (decimal >= 0) {
        const QString whole = shape.left(decimal);
        const QString fraction = shape.mid(decimal + 1);
        if (digitsIn(fraction) != fraction.size() || whole.contains(QLatin1Char('O')))
            return read;
        const QStringList groups = whole.split(QLatin1Char('G'));
        if (groups.size() > 1 && !IsGrouping(groups, false))
            return read;
        read.kind = TypedAmount::Amount;
        read.plain = sign + groups.join(QString()) + QLatin1Char('.') + fraction;
        return read;
    }
    const qsizetype marks = shape.count(QLatin1Char('G')) + shape.count(QLatin1Char('O'));
    if (marks == 0) {
        read.kind = TypedAmount::Amount;
        read.plain = sign + shape;
        return read;
    }
    const QStringList groups = shape.split(QLatin1Char('G'));
    if (!shape.contains(QLatin1Char('O')) && IsGrouping(groups, false)) {
        read.kind = TypedAmount::Amount;
        read.plain = sign + groups.join(QString());
        return read;
    }
    if (marks == 1) {
        // One mark that cannot be grouping is the decimal mark.
        QString plain = shape;
        plain.replace(QLatin1Char('G'), QLatin1Char('.'));
        plain.replace(QLatin1Char('O'), QLatin1Char('.'));
        read.kind = TypedAmount::Amount;
        read.plain = sign + plain;
        return read;
    }
    if (!shape.contains(QLatin1Char('O')) && IsGrouping(groups, true))
        read.kind = TypedAmount::Partial; // "1.234.5": a group being typed
    return read;
}

} // namespace

std::optional<QString> TypedPriceDecimal(const QString& typed)
{
    ReadAmount read = ReadInLocale(typed.trimmed());
    if (read.kind != TypedAmount::Amount)
        return std::nullopt;
    return std::move(read.plain);
}

TypedAmount ReadTypedAmount(const QString& typed)
{
    return ReadInLocale(typed).kind;
}

QString StoredDecimal(QString plain)
{
    const qsizetype mark = plain.indexOf(QLatin1Char('.'));
    if (mark >= 0)
        plain[mark] = OpenCatalogueFormats().decimalMark();
    return plain;
}

QString StoredPrice(const QString& typed)
{
    if (std::optional<QString> plain = TypedPriceDecimal(typed))
        return StoredDecimal(std::move(*plain));
    return typed.trimmed();
}

QString PriceForDisplay(const QString& stored)
{
    qsizetype mark = -1;
    const QString trimmed = stored.trimmed();
    if (!IsPlainDecimal(trimmed, &mark) || mark < 0)
        return stored;
    const QString point = QLocale().decimalPoint();
    return trimmed.left(mark) + point + trimmed.mid(mark + 1);
}

QString PriceText(double value)
{
    QString text = QString::number(std::abs(value), 'f', 2);
    if (value < 0 && text != QLatin1String("0.00"))
        text.prepend(QLatin1Char('-'));
    return StoredDecimal(text);
}

double TextToPrice(const QString& text)
{
    const std::optional<double> value = PriceValue(text);
    if (!value)
        throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return *value;
}

std::optional<double> PriceOf(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return TextToPrice(text);
}

QString FormatMoney(double value)
{
    const QLocale locale = PlainNumbers();
    QString text = locale.toString(std::abs(value), 'f', 2);
    // A leading plain minus for a negative amount ("-0.00" is no amount).
    if (value < 0 && text != locale.toString(0.0, 'f', 2))
        text.prepend(QLatin1Char('-'));
    return text;
}

QString FormatHundredths(qint64 hundredths)
{
    const QLocale locale = PlainNumbers();
    const quint64 magnitude = hundredths < 0 ? 0 - static_cast<quint64>(hundredths) : static_cast<quint64>(hundredths);
    const quint64 cents = magnitude % 100;
    QString text = locale.toString(static_cast<qulonglong>(magnitude / 100)) + locale.decimalPoint();
    if (cents < 10)
        text += locale.zeroDigit();
    text += locale.toString(static_cast<qulonglong>(cents));
    if (hundredths < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

std::optional<qint64> PriceHundredths(const QString& text)
{
    const QString number = text.trimmed();
    qsizetype mark = -1;
    if (!IsPlainDecimal(number, &mark))
        return std::nullopt;
    const bool negative = number.startsWith(QLatin1Char('-'));
    const QStringView whole =
        QStringView(number).mid(negative ? 1 : 0, (mark < 0 ? number.size() : mark) - (negative ? 1 : 0));
    const QStringView decimals = mark < 0 ? QStringView() : QStringView(number).mid(mark + 1);
    // "12." and ",5" are prices, but not ones of whole hundredths.
    if (whole.isEmpty() || whole.size() > 15 || (mark >= 0 && (decimals.isEmpty() || decimals.size() > 2)))
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : whole)
        value = value * 10 + (c.unicode() - '0');
    qint64 cents = 0;
    for (const QChar c : decimals)
        cents = cents * 10 + (c.unicode() - '0');
    if (decimals.size() == 1)
        cents *= 10;
    value = value * 100 + cents;
    return negative ? -value : value;
}

void PriceSum::add(const QString& text)
{
    if (text.isEmpty())
        return;
    if (exact_) {
        if (const std::optional<qint64> hundredths = PriceHundredths(text)) {
            addHundredths(*hundredths);
            return;
        }
    }
    addValue(TextToPrice(text)); // throws before anything changes
}

void PriceSum::addHundredths(qint64 hundredths)
{
    if (exact_) {
        qint64 sum = 0;
        if (!__builtin_add_overflow(hundredths_, hundredths, &sum)) {
            hundredths_ = sum;
            return;
        }
    }
    addValue(static_cast<double>(hundredths) / 100.0);
}

void PriceSum::addValue(double price)
{
    if (exact_) {
        value_ = static_cast<double>(hundredths_) / 100.0 + price;
        exact_ = false;
        return;
    }
    value_ += price;
}

QString PriceSum::total() const
{
    return exact_ ? FormatHundredths(hundredths_) : FormatMoney(value_);
}

QString PriceSum::average(qint64 count) const
{
    if (!exact_)
        return FormatMoney(value_ / static_cast<double>(count));
    // Rounded half away from zero, as the money format rounds.
    const quint64 magnitude =
        hundredths_ < 0 ? 0 - static_cast<quint64>(hundredths_) : static_cast<quint64>(hundredths_);
    const quint64 divisor = static_cast<quint64>(count);
    quint64 quotient = magnitude / divisor;
    if (magnitude % divisor >= divisor - magnitude % divisor)
        ++quotient;
    const qint64 rounded = static_cast<qint64>(quotient);
    return FormatHundredths(hundredths_ < 0 ? -rounded : rounded);
}
