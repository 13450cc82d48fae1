#include "database/money.h"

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

std::optional<double> PriceValue(const QString& text)
{
    const QLocale locale = PlainNumbers();
    QString number = text.trimmed();
    // A price is written with a plain leading minus, whatever sign the locale
    // itself would use.
    if (number.startsWith(QLatin1Char('-')) && locale.negativeSign() != QLatin1String("-"))
        number.replace(0, 1, locale.negativeSign());
    // No group separator anywhere, whether or not it stands where the locale
    // would put one: "12,50" is no price where the decimal point is ".".
    if (!locale.groupSeparator().isEmpty() && number.contains(locale.groupSeparator()))
        return std::nullopt;
    bool ok = false;
    const double value = locale.toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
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
    const QLocale locale = PlainNumbers();
    // Only where the locale writes the digits 0 to 9 does the reading below
    // agree with the locale's own.
    if (locale.zeroDigit() != QLatin1String("0"))
        return std::nullopt;
    const QString number = text.trimmed();
    const QString point = locale.decimalPoint();
    qsizetype i = 0;
    const bool negative = number.startsWith(QLatin1Char('-'));
    if (negative)
        ++i;
    auto digits = [&](int most, qint64& value) {
        int count = 0;
        while (i < number.size() && number[i] >= QLatin1Char('0') && number[i] <= QLatin1Char('9')) {
            if (++count > most)
                return -1;
            value = value * 10 + (number[i].unicode() - '0');
            ++i;
        }
        return count;
    };
    qint64 whole = 0;
    if (digits(15, whole) < 1)
        return std::nullopt;
    qint64 cents = 0;
    if (i < number.size()) {
        if (point.isEmpty() || QStringView(number).mid(i, point.size()) != point)
            return std::nullopt;
        i += point.size();
        const int decimals = digits(2, cents);
        if (decimals < 1 || i != number.size())
            return std::nullopt;
        if (decimals == 1)
            cents *= 10;
    }
    const qint64 value = whole * 100 + cents;
    return negative ? -value : value;
}

void PriceSum::add(const QString& text)
{
    if (text.isEmpty())
        return;
    if (exact_) {
        if (const std::optional<qint64> hundredths = PriceHundredths(text)) {
            qint64 sum = 0;
            if (!__builtin_add_overflow(hundredths_, *hundredths, &sum)) {
                hundredths_ = sum;
                return;
            }
        }
        const double price = TextToPrice(text); // throws before anything changes
        value_ = static_cast<double>(hundredths_) / 100.0 + price;
        exact_ = false;
        return;
    }
    value_ += TextToPrice(text);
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
    const quint64 magnitude = hundredths_ < 0 ? 0 - static_cast<quint64>(hundredths_) : static_cast<quint64>(hundredths_);
    const quint64 divisor = static_cast<quint64>(count);
    quint64 quotient = magnitude / divisor;
    if (magnitude % divisor >= divisor - magnitude % divisor)
        ++quotient;
    const qint64 rounded = static_cast<qint64>(quotient);
    return FormatHundredths(hundredths_ < 0 ? -rounded : rounded);
}
