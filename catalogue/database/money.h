#pragma once

#include <QString>

#include <optional>

// A price as stored: the text of a plain decimal number in the current locale
// (no currency sign, no thousands separator), or empty.

// Parses a price; throws ConvertError for a text that is no number.
double TextToPrice(const QString& text);
// Nothing for an empty (or blank) text, otherwise TextToPrice.
std::optional<double> PriceOf(const QString& text);
// The money format "#0.00" with the locale's decimal separator.
QString FormatMoney(double value);
