#pragma once

#include <QString>

#include <optional>

// A price as stored: the text of a plain decimal number (no currency sign,
// no thousands separator), or empty. A catalogue writes its prices with one
// decimal mark, a point or a comma (catalogue_formats.h); a price is read with
// either, so that it means the same amount under every language setting.

// Parses a price (blanks around it allowed, a leading "-" for a negative
// one): digits with at most one decimal mark, a point or a comma; otherwise a
// number in the user's locale. Throws ConvertError for a text that is no
// finite number, blanks only included.
double TextToPrice(const QString& text);
// The price a text holds, read as TextToPrice reads it; nothing for a text
// that is no price (the empty text included). Throws nothing.
std::optional<double> PriceValue(const QString& text);
// Nothing for an empty text, otherwise TextToPrice.
std::optional<double> PriceOf(const QString& text);
// How far a text typed in the user's locale is from being an amount.
enum class TypedAmount {
    Amount,  // an amount (TypedPriceDecimal reads it)
    Partial, // no amount yet, but typing on can make one ("-", "1.234.5" under German)
    None,    // no amount, whatever is typed after it
};

// An amount as the user's locale (QLocale()) writes it, as a plain decimal:
// ASCII digits, a point for the decimal mark, a leading "-"; nothing for a
// text that is no amount. The locale's own digits and signs are read. Its
// group separator is grouping wherever it stands between groups of three
// digits before the decimal separator: under German "1.234,56" is 1234.56 and
// "1.234" is 1234, under English "1,234.56" and "1,234" the same. A single
// point or comma that can be neither is the decimal mark ("24,90" under
// English, "12.50" under German). A text with marks that fit none of these
// ("1.2.3", "1,234.5" under German) is no amount: never another number.
std::optional<QString> TypedPriceDecimal(const QString& typed);
// What TypedPriceDecimal makes of a text, and whether typing on can help.
TypedAmount ReadTypedAmount(const QString& typed);

// The stored text of a price typed in the user's locale ("24,90" or
// "1.234,56" under German): its plain decimal (TypedPriceDecimal) with the
// open catalogue's decimal mark. A text that is no amount is kept as typed;
// blanks around it go.
QString StoredPrice(const QString& typed);
// The stored text of a plain decimal with a point ("-12.50"): the open
// catalogue's decimal mark in its place.
QString StoredDecimal(QString plain);
// A stored price as the user's locale shows it: the same digits with the
// locale's decimal separator; a text that is no plain decimal as it is.
QString PriceForDisplay(const QString& stored);
// An amount as a new stored price: two decimals and the open catalogue's mark.
QString PriceText(double value);

// The money format "#0.00": the locale's decimal separator, no thousands
// separator, a leading "-" for a negative amount.
QString FormatMoney(double value);

// An amount of whole hundredths in the money format (exact at any size).
QString FormatHundredths(qint64 hundredths);

// A running sum of stored prices, exact to the cent: while every price added
// has at most two decimals the sum is kept in whole hundredths, so no amount
// shows wrong cents however large it grows; once a price with more decimals
// comes (or the hundredths would overflow), the sum goes on as a double.
class PriceSum {
public:
    // Adds a stored price; an empty text adds nothing. A text that is no
    // price throws ConvertError, as TextToPrice does, and adds nothing.
    void add(const QString& text);
    // Adds a price already read: whole hundredths (PriceHundredths), or any
    // amount (PriceValue).
    void addHundredths(qint64 hundredths);
    void addValue(double price);
    // The sum in the money format.
    QString total() const;
    // The sum divided by `count` (at least 1), in the money format; an exact
    // sum is rounded to the cent half away from zero.
    QString average(qint64 count) const;
    // The sum as a number (a chart's measure).
    double value() const { return exact_ ? static_cast<double>(hundredths_) / 100.0 : value_; }

private:
    bool exact_ = true;
    qint64 hundredths_ = 0; // while exact
    double value_ = 0;      // once not exact
};

// A price as whole hundredths when the text is a plain decimal (either mark)
// with at most two decimals (what TextToPrice reads as the same amount);
// nothing for any other text.
std::optional<qint64> PriceHundredths(const QString& text);
