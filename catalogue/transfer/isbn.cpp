#include "transfer/isbn.h"

#include <utility>

namespace Isbn {
namespace {

int DigitValue(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : -1;
}

bool AllDigits(const QString& text, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        if (DigitValue(text.at(i)) < 0)
            return false;
    return true;
}

// The check character of the first nine digits of an ISBN-10: weights 10..2,
// the sum plus the check a multiple of 11; 10 is written "X".
QChar Check10(const QString& digits)
{
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (10 - i) * DigitValue(digits.at(i));
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? QLatin1Char('X') : QChar(QLatin1Char(static_cast<char>('0' + check)));
}

// The check digit of the first twelve digits of an ISBN-13: weights 1 and 3
// in turn, the sum plus the check a multiple of 10.
QChar Check13(const QString& digits)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (i % 2 == 0 ? 1 : 3) * DigitValue(digits.at(i));
    return QLatin1Char(static_cast<char>('0' + (10 - sum % 10) % 10));
}

} // namespace

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('-') || c.isSpace() || c == QChar(0x2010) || c == QChar(0x2011) || c == QChar(0x2012) ||
           c == QChar(0x2013) || c == QChar(0x2212);
}

QString Normalised(const QString& typed)
{
    QString text;
    text.reserve(typed.size());
    for (const QChar c : typed)
        if (!IsSeparator(c))
            text.append(c == QLatin1Char('x') ? QChar(QLatin1Char('X')) : c);
    // Leading labels: "ISBN", "ISBN-10", "ISBN 13:", any case, as often as
    // they stand there (the blanks and hyphens are gone already).
    while (text.startsWith(QLatin1String("ISBN"), Qt::CaseInsensitive)) {
        text.remove(0, 4);
        if (text.startsWith(QLatin1String("10:")) || text.startsWith(QLatin1String("13:")))
            text.remove(0, 3);
        else if (text.startsWith(QLatin1Char(':')))
            text.remove(0, 1);
        else if ((text.startsWith(QLatin1String("10")) || text.startsWith(QLatin1String("13"))) &&
                 (text.size() == 12 || text.size() == 15))
            text.remove(0, 2); // "ISBN-10 0306406152" written without a colon
    }
    return text;
}

QString WithoutLabel(const QString& typed)
{
    QStringView rest(typed);
    auto skipSeparators = [&rest] {
        while (!rest.isEmpty() && (IsSeparator(rest.front()) || rest.front() == QLatin1Char(':')))
            rest = rest.mid(1);
    };
    const QStringView start = QStringView(typed).trimmed();
    if (!start.startsWith(QLatin1String("ISBN"), Qt::CaseInsensitive))
        return typed;
    rest = start.mid(4);
    skipSeparators();
    // "ISBN-13: 978-..." and "ISBN 10 0-306-...": the form's number, when a
    // separator follows it (else it begins the ISBN itself).
    if ((rest.startsWith(QLatin1String("10")) || rest.startsWith(QLatin1String("13"))) && rest.size() > 2 &&
        (IsSeparator(rest[2]) || rest[2] == QLatin1Char(':'))) {
        rest = rest.mid(2);
        skipSeparators();
    }
    return rest.toString();
}

namespace {

// The verdict on a text already normalised.
Check CheckNormalised(const QString& n)
{
    if (n.isEmpty())
        return {Verdict::Empty, {}};
    if (n.size() == 10 && AllDigits(n, 9) && (DigitValue(n.at(9)) >= 0 || n.at(9) == QLatin1Char('X'))) {
        const QChar expected = Check10(n);
        if (n.at(9) == expected)
            return {Verdict::Valid10, {}};
        return {Verdict::WrongCheckDigit, expected};
    }
    if (n.size() == 13 && AllDigits(n, 13) &&
        (n.startsWith(QLatin1String("978")) || n.startsWith(QLatin1String("979")))) {
        const QChar expected = Check13(n);
        if (n.at(12) == expected)
            return {Verdict::Valid13, {}};
        return {Verdict::WrongCheckDigit, expected};
    }
    return {Verdict::NotAnIsbn, {}};
}

// The ISBN-13 of a normalised text, as ToIsbn13.
std::optional<QString> Isbn13OfNormalised(const QString& n)
{
    const Verdict verdict = CheckNormalised(n).verdict;
    if (verdict == Verdict::Valid13)
        return n;
    if (verdict != Verdict::Valid10)
        return std::nullopt;
    QString digits = QLatin1String("978") + n.left(9);
    digits.append(Check13(digits));
    return digits;
}

// The ISBN-10 of a normalised text, as ToIsbn10.
std::optional<QString> Isbn10OfNormalised(const QString& n)
{
    const Verdict verdict = CheckNormalised(n).verdict;
    if (verdict == Verdict::Valid10)
        return n;
    if (verdict != Verdict::Valid13 || !n.startsWith(QLatin1String("978")))
        return std::nullopt;
    QString digits = n.mid(3, 9);
    digits.append(Check10(digits));
    return digits;
}

} // namespace

std::optional<QString> ToIsbn10(const QString& typed)
{
    return Isbn10OfNormalised(Normalised(typed));
}

Forms FormsOf(const QString& typed)
{
    Forms forms;
    forms.normalised = Normalised(typed);
    forms.isbn13 = Isbn13OfNormalised(forms.normalised);
    forms.isbn10 = Isbn10OfNormalised(forms.normalised);
    return forms;
}

Check Validate(const QString& typed)
{
    return CheckNormalised(Normalised(typed));
}

std::optional<QString> ToIsbn13(const QString& typed)
{
    return Isbn13OfNormalised(Normalised(typed));
}

QString ComparisonKey(const QString& typed)
{
    // Every book's key is taken when an import or a book form looks for
    // duplicates: the text is normalised once.
    QString n = Normalised(typed);
    if (std::optional<QString> isbn13 = Isbn13OfNormalised(n))
        return std::move(*isbn13);
    return n;
}

} // namespace Isbn
