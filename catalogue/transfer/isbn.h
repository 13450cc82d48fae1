#pragma once

#include <QString>

#include <optional>

// International Standard Book Numbers: the ten- and thirteen-digit forms and
// their check digits. A book keeps its ISBN as typed; these functions read it.
namespace Isbn {

// What an ISBN may be written with between its digits: hyphens and dashes
// (any of the kinds people type or paste), and blanks (any Unicode space).
bool IsSeparator(QChar c);

// The typed text without hyphens, blanks (any Unicode space) and a leading
// "ISBN"/"ISBN-10"/"ISBN-13" label, a lower-case "x" made upper-case.
QString Normalised(const QString& typed);

// The typed text without a leading "ISBN"/"ISBN-10"/"ISBN-13" label (any
// case, with its blanks, hyphen or colon); the rest stays as typed.
QString WithoutLabel(const QString& typed);

enum class Verdict {
    Empty,           // nothing typed
    Valid10,         // ten characters, check digit right
    Valid13,         // thirteen digits beginning 978 or 979, check digit right
    WrongCheckDigit, // the shape of an ISBN, the check digit wrong
    NotAnIsbn        // neither shape (wrong length, letters)
};

struct Check {
    Verdict verdict = Verdict::Empty;
    // With WrongCheckDigit: the check digit the other digits call for.
    QChar expected;
};

Check Validate(const QString& typed);
inline bool IsValid(const QString& typed)
{
    const Verdict v = Validate(typed).verdict;
    return v == Verdict::Valid10 || v == Verdict::Valid13;
}

// The ISBN-13 of a valid ISBN-10 ("978" + the first nine digits + the new
// check digit), a valid ISBN-13 as it is (normalised); nothing otherwise.
std::optional<QString> ToIsbn13(const QString& typed);

// The ISBN-10 of a valid ISBN-13 that begins 978 (its nine digits after the
// prefix + the ten-digit check), a valid ISBN-10 as it is (normalised);
// nothing otherwise (979 numbers have no ten-digit form).
std::optional<QString> ToIsbn10(const QString& typed);

// The typed text normalised, with its ISBN-13 and ISBN-10 as ToIsbn13 and
// ToIsbn10 give them; the text is read once for all three.
struct Forms {
    QString normalised;
    std::optional<QString> isbn13;
    std::optional<QString> isbn10;
};
Forms FormsOf(const QString& typed);

// What two ISBNs are compared by: the ISBN-13 of a valid one (so that the
// ten- and thirteen-digit forms of one book match), the normalised text of
// anything else; "" for an empty text.
QString ComparisonKey(const QString& typed);

} // namespace Isbn
