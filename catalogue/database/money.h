#pragma once

#include <QString>

#include <optional>

// A price as stored: the text of a plain decimal number in the current locale
// (no currency sign, no thousands separator), or empty.

// Parses a price (blanks around it allowed, a leading "-" for a negative
// one); throws ConvertError for a text that is no finite number, blanks only
// included.
double TextToPrice(const QString& text);
// Nothing for an empty text, otherwise TextToPrice.
std::optional<double> PriceOf(const QString& text);
// The money format "#0.00": the locale's decimal separator, no thousands
// separator, a leading "-" for a negative amount.
QString FormatMoney(double value);
