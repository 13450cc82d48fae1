// The price reader, in a fixed few locales (the first byte picks one): any
// text is a finite number or a ConvertError, a price written in the money
// format reads back as itself to the cent, and the exact reading in whole
// hundredths reads only what the reader reads, as the same amount.
#include "database/errors.h"
#include "database/money.h"
#include "fuzz_support.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    QLocale::setDefault(FuzzLocale(data[0]));
    const QString text = FuzzText(data + 1, size - 1);
    const std::optional<qint64> hundredths = PriceHundredths(text);
    double value = 0;
    try {
        const std::optional<double> price = PriceOf(text);
        if (!price)
            return 0;
        value = *price;
    } catch (const ConvertError&) {
        if (hundredths)
            FuzzFailure(QStringLiteral("[%1] refused by the reader, read as %2 hundredths").arg(text).arg(*hundredths));
        return 0;
    }
    if (hundredths && std::abs(value - static_cast<double>(*hundredths) / 100.0) > std::abs(value) * 1e-15)
        FuzzFailure(
            QStringLiteral("[%1] read as %2, but as %3 hundredths").arg(text).arg(value, 0, 'g', 17).arg(*hundredths));
    if (!std::isfinite(value))
        FuzzFailure(QStringLiteral("[%1] read as %2").arg(text).arg(value));
    const QString written = FormatMoney(value);
    try {
        const double back = TextToPrice(written);
        if (std::abs(back - value) > 0.005 + std::abs(value) * 1e-12)
            FuzzFailure(QStringLiteral("[%1] read as %2, written as [%3], read back as %4")
                            .arg(text)
                            .arg(value, 0, 'g', 17)
                            .arg(written)
                            .arg(back, 0, 'g', 17));
    } catch (const ConvertError& error) {
        FuzzFailure(QStringLiteral("[%1] written as [%2] does not read back: %3 (locale %4)")
                        .arg(text, written, error.text(), QLocale().name()));
    }
    return 0;
}
