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
// The stored text of a price typed in the user's locale ("24,90" under a
// comma locale): the same digits with the open catalogue's decimal mark. A
// text that is no plain decimal is kept as typed; blanks around it go.
QString StoredPrice(const QString& typed);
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
