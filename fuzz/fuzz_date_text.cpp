// The date reader, in a fixed few locales (the first byte picks one): any
// text parses or not without harm, and a date it reads is written and read
// back as the same value.
#include "database/catalogue_formats.h"
#include "database/date_text.h"
#include "fuzz_support.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Local time without daylight saving, so every written time exists.
    setenv("TZ", "UTC", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte's low bits pick the user's locale; its high bit whether
    // the catalogue is a new one (ISO) or an older one in that locale's form.
    QLocale::setDefault(FuzzLocale(data[0]));
    SetOpenCatalogueFormats(data[0] & 0x80 ? CatalogueFormats(DateForm::OfLocale(QLocale()), QLatin1Char('.'))
                                           : CatalogueFormats());
    const QString text = FuzzText(data + 1, size - 1);
    (void)StoredDateAsIso(text);
    const std::optional<QDateTime> value = TextToDateTime(text);
    if (!value)
        return 0;
    if (!value->isValid())
        FuzzFailure(QStringLiteral("[%1] read as an invalid date").arg(text));
    const QString written = DateTimeToText(*value);
    const std::optional<QDateTime> back = TextToDateTime(written);
    if (!back || *back != *value)
        FuzzFailure(QStringLiteral("[%1] read as %2, written as [%3], read back as %4 (locale %5)")
                        .arg(text, value->toString(Qt::ISODate), written,
                             back ? back->toString(Qt::ISODate) : QStringLiteral("nothing"), QLocale().name()));
    return 0;
}
