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

double TextToPrice(const QString& text)
{
    const QLocale locale = PlainNumbers();
    QString number = text.trimmed();
    // A price is written with a plain leading minus, whatever sign the locale
    // itself would use.
    if (number.startsWith(QLatin1Char('-')) && locale.negativeSign() != QLatin1String("-"))
        number.replace(0, 1, locale.negativeSign());
    bool ok = false;
    const double value = locale.toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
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
