#include "database/money.h"

#include "database/errors.h"

#include <QLocale>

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
    bool ok = false;
    const double value = PlainNumbers().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

std::optional<double> PriceOf(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return TextToPrice(text);
}

QString FormatMoney(double value)
{
    return PlainNumbers().toString(value, 'f', 2);
}
