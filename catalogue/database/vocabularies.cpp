/*
 * Supplies the fixed pick list values, with each preset taken as the first entry of its list. It
 * also maps a loan state text onto LoanState and strips the leading spaces of a title.
 */
#include "database/vocabularies.h"

#include "database/clean_text.h"

QStringList LanguageValues()
{
    return {QStringLiteral("English"), QStringLiteral("French"),  QStringLiteral("German"),   QStringLiteral("Italian"),
            QStringLiteral("Spaish"),  QStringLiteral("Dutch"),   QStringLiteral("Danish"),   QStringLiteral("Swedish"),
            QStringLiteral("Greek"),   QStringLiteral("Chinese"), QStringLiteral("Japanese"), QStringLiteral("Korean")};
}

QStringList ReadingStateValues()
{
    return {QStringLiteral("Readed"), QStringLiteral("Reading"), QStringLiteral("UnRead")};
}

QStringList RatingValues()
{
    return {QStringLiteral("5 Star"), QStringLiteral("4 Star"), QStringLiteral("3 Star"), QStringLiteral("2 Star"),
            QStringLiteral("1 Star")};
}

QStringList LoanStateValues()
{
    // Built from the same constants that LoanStateOf compares with, so the pick list and the
    // meaning of each state stay in step.
    return {QLatin1String(kLoanNone), QLatin1String(kLoanIn), QLatin1String(kLoanOut)};
}

QString DefaultLanguage()
{
    // The order of the list sets the preset: whichever entry stands first becomes the language of
    // every new book.
    return LanguageValues().first();
}

QString DefaultReadingState()
{
    return ReadingStateValues().first();
}

QString DefaultRating()
{
    return RatingValues().first();
}

QString DefaultLoanState()
{
    return LoanStateValues().first();
}

LoanState LoanStateOf(const QString& text)
{
    if (text == QLatin1String(kLoanNone))
        return LoanState::None;
    if (text == QLatin1String(kLoanIn))
        return LoanState::In;
    if (text == QLatin1String(kLoanOut))
        return LoanState::Out;
    return LoanState::Other;
}

QString StoredTitle(const QString& typed)
{
    const QString line = StoredLine(typed);
    // Only the character ' ' is skipped, and only at the start; blanks at the end are left as
    // StoredLine gave them.
    qsizetype start = 0;
    while (start < line.size() && line.at(start) == QLatin1Char(' '))
        ++start;
    return line.mid(start);
}
