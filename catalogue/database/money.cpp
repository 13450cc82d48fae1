#include "database/money.h"

#include "database/catalogue_formats.h"
#include "database/errors.h"

#include <QLocale>

#include <cmath>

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

// A number as the user's locale writes it ("\u0662\u0664\u066b\u0669\u0660",
// "24,90") in ASCII digits with a point; the text as it is when it is none.
QString WithAsciiDigits(const QString& text)
{
    const QLocale locale;
    const QString zero = locale.zeroDigit();
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    QString out;
    qsizetype i = 0;
    if (!minus.isEmpty() && text.startsWith(minus)) {
        out += QLatin1Char('-');
        i = minus.size();
    }
    while (i < text.size()) {
        const QChar c = text[i];
        if (zero.size() == 1 && c.unicode() >= zero[0].unicode() && c.unicode() <= zero[0].unicode() + 9) {
            out += QLatin1Char(static_cast<char>('0' + (c.unicode() - zero[0].unicode())));
        } else if (!point.isEmpty() && QStringView(text).mid(i, point.size()) == point) {
            out += QLatin1Char('.');
            i += point.size();
            continue;
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

} // namespace

QString StoredPrice(const QString& typed)
{
    QString text = typed.trimmed();
    qsizetype mark = -1;
    if (!IsPlainDecimal(text, &mark)) {
        // The locale's own digits and mark.
        const QString ascii = WithAsciiDigits(text);
        if (!IsPlainDecimal(ascii, &mark))
            return text;
        text = ascii;
    }
    if (mark >= 0)
        text[mark] = OpenCatalogueFormats().decimalMark();
    return text;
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
    return StoredPrice(text);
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
