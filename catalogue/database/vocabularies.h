#pragma once

#include <QString>
#include <QStringList>

// The values the book forms offer in their pick lists, in list order. The user
// may type any other text; only the loan states carry meaning.

inline constexpr const char* kLoanNone = "No Onloan";
inline constexpr const char* kLoanIn = "Loan In";
inline constexpr const char* kLoanOut = "Loan Out";

QStringList LanguageValues();
QStringList ReadingStateValues();
QStringList RatingValues();
QStringList LoanStateValues();

// Presets of a new book.
QString DefaultLanguage();
QString DefaultReadingState();
QString DefaultRating();
QString DefaultLoanState();

enum class LoanState { None, In, Out, Other };
// Exact comparison: case and blanks matter; anything else is Other.
LoanState LoanStateOf(const QString& text);

// A title as it is stored: a one-line text without control characters
// (StoredLine), leading blanks removed.
QString StoredTitle(const QString& typed);
