/*
 * Helpers the fuzz targets share: a byte picks a locale from a fixed table, input bytes become
 * text, and a failed property prints its message and aborts.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

QLocale FuzzLocale(std::uint8_t pick)
{
    static const QLocale locales[] = {
        QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::French, QLocale::France),        QLocale(QLocale::Japanese, QLocale::Japan),
        QLocale(QLocale::Arabic, QLocale::Egypt),         QLocale(QLocale::C),
    };
    // Taken modulo the six entries, so any byte picks one; 7 picks the German locale.
    return locales[pick % (sizeof locales / sizeof locales[0])];
}

QString FuzzText(const std::uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void FuzzFailure(const QString& what)
{
    std::fprintf(stderr, "property failed: %s\n", what.toUtf8().constData());
    std::abort();
}
