#include "database/date_text.h"
#include "database/errors.h"
#include "database/money.h"
#include "database/vocabularies.h"

#include <QLocale>
#include <limits>
#include <optional>
#include <vector>
#include <gtest/gtest.h>

// Readable texts and dates in failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
void PrintTo(const QDate& date, std::ostream* out)
{
    *out << date.toString(Qt::ISODate).toStdString();
}
void PrintTo(const QDateTime& value, std::ostream* out)
{
    *out << value.toString(Qt::ISODate).toStdString();
}

namespace {

// Switches the default locale for one test.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : saved_(QLocale()) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

const char* const kLocales[] = {"en_US", "de_DE"};

} // namespace

TEST(DateTextTest, FourDigitYearsAndNoTimeZone)
{
    for (const char* name : kLocales) {
        SCOPED_TRACE(name);
        LocaleScope locale(name);
        EXPECT_TRUE(ShortDateFormat().contains(QLatin1String("yyyy")));
        EXPECT_FALSE(ShortDateFormat().contains(QLatin1String("yyyyy")));
        EXPECT_FALSE(LongTimeFormat().contains(QLatin1Char('t')));
        const QString text = DateTimeToText(QDateTime(QDate(2026, 12, 11), QTime(10, 21, 25)));
        EXPECT_TRUE(text.contains(QLatin1String("2026"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("21:25"))) << text.toStdString();
        EXPECT_EQ(text, text.trimmed());
    }
    LocaleScope german("de_DE");
    EXPECT_EQ(DateTimeToText(QDateTime(QDate(2026, 3, 4), QTime(10, 21, 25))), QStringLiteral("04.03.2026 10:21:25"));
}

TEST(DateTextTest, RoundTripsUnderEachLocale)
{
    const QDateTime values[] = {
        QDateTime(QDate(2026, 12, 11), QTime(10, 21, 25)), // date and time
        QDateTime(QDate(1999, 1, 2), QTime(23, 5, 0)),    // a 20th-century year stays itself
        QDateTime(QDate(2003, 7, 31), QTime(0, 0)),       // midnight: the date alone
        QDateTime(QDate(1899, 12, 30), QTime(15, 0, 1)),  // day zero: the time alone
        QDateTime(QDate(1899, 12, 31), QTime(10, 21, 25)),
    };
    for (const char* name : kLocales) {
        LocaleScope locale(name);
        for (const QDateTime& value : values) {
            const QString text = DateTimeToText(value);
            SCOPED_TRACE(std::string(name) + " " + text.toStdString());
            const std::optional<QDateTime> back = TextToDateTime(text);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(*back, value);
        }
        const QString midnight = DateTimeToText(values[2]);
        EXPECT_FALSE(midnight.contains(QLatin1Char(':'))) << midnight.toStdString();
        const QString timeOnly = DateTimeToText(values[3]);
        EXPECT_FALSE(timeOnly.contains(QLatin1String("1899"))) << timeOnly.toStdString();
    }
}

TEST(DateTextTest, DatesKeepTheirYearOnEitherSideOfDayZero)
{
    const QTime time(10, 21, 25);
    const QDate dates[] = {QDate(1000, 1, 1),   QDate(1850, 3, 5),  QDate(1899, 12, 29), QDate(1899, 12, 30),
                           QDate(1899, 12, 31), QDate(1900, 1, 1), QDate(9999, 12, 31)};
    // es_US writes its morning mark with a non-breaking blank: "a.\u00a0m.".
    for (const char* name : {"en_US", "de_DE", "C", "es_US"}) {
        LocaleScope locale(name);
        for (const QDate& date : dates) {
            const QString iso = date.toString(QStringLiteral("yyyy-MM-dd"));
            SCOPED_TRACE(std::string(name) + " " + iso.toStdString());
            // A picked date is written with its date, day zero included, and read back as it was.
            const QString picked = PickedDateToText(date, time);
            EXPECT_TRUE(picked.contains(date.toString(QStringLiteral("yyyy")))) << picked.toStdString();
            EXPECT_EQ(TextToDateTime(picked), QDateTime(date, time)) << picked.toStdString();
            EXPECT_EQ(StoredDateAsIso(picked), iso);
            // The date rule writes the time alone for day zero only.
            const QString text = DateTimeToText(QDateTime(date, time));
            if (date == QDate(1899, 12, 30))
                EXPECT_EQ(text, QLocale().toString(time, LongTimeFormat()));
            else
                EXPECT_EQ(text, picked);
            EXPECT_EQ(TextToDateTime(text), QDateTime(date, time)) << text.toStdString();
        }
    }
}

TEST(DateTextTest, ReaderAcceptsIsoAndRefusesNonsense)
{
    for (const char* name : kLocales) {
        SCOPED_TRACE(name);
        LocaleScope locale(name);
        EXPECT_EQ(TextToDateTime(QStringLiteral("2024-02-29 08:09:10")),
                  QDateTime(QDate(2024, 2, 29), QTime(8, 9, 10)));
        EXPECT_EQ(TextToDateTime(QStringLiteral("2024-02-29")), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
        EXPECT_EQ(StoredDateAsIso(QStringLiteral("2024-02-29 08:09:10")), QStringLiteral("2024-02-29"));
        for (const char* bad : {"", "   ", "yesterday", "2023-02-30", "31/31/2020 10:00:00", "12"}) {
            SCOPED_TRACE(bad);
            EXPECT_FALSE(TextToDateTime(QString::fromLatin1(bad)).has_value());
            EXPECT_EQ(StoredDateAsIso(QString::fromLatin1(bad)), QString());
        }
    }
    // Day first under a day-first locale, month first under a month-first one.
    {
        LocaleScope locale("de_DE");
        EXPECT_EQ(StoredDateAsIso(QStringLiteral("04.03.2026 10:21:25")), QStringLiteral("2026-03-04"));
    }
    {
        LocaleScope locale("en_US");
        EXPECT_EQ(StoredDateAsIso(DateTimeToText(QDateTime(QDate(2026, 3, 4), QTime(10, 21, 25)))),
                  QStringLiteral("2026-03-04"));
        EXPECT_TRUE(DateTimeToText(QDateTime(QDate(2026, 3, 4), QTime(10, 21, 25))).startsWith(QLatin1String("3/4/2026")));
    }
}

TEST(MoneyTest, PricesInTheLocalesFormat)
{
    struct Case {
        const char* locale;
        const char* text;
        double value;
    } good[] = {
        {"en_US", "12.50", 12.5}, {"en_US", " 7 ", 7.0},     {"en_US", "-3.25", -3.25},
        {"de_DE", "12,50", 12.5}, {"de_DE", "1000", 1000.0}, {"de_DE", "0,05", 0.05},
        {"sv_SE", "-3,25", -3.25}, // the plain minus, though the locale's own sign is another
    };
    for (const Case& c : good) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        LocaleScope locale(c.locale);
        EXPECT_DOUBLE_EQ(TextToPrice(QString::fromLatin1(c.text)), c.value);
    }
    struct Bad {
        const char* locale;
        const char* text;
    } bad[] = {{"en_US", "abc"}, {"en_US", "1,234.00"}, {"en_US", "$5"}, {"de_DE", "1.234,00"}, {"en_US", "1.2.3"},
               {"en_US", "nan"}, {"en_US", "inf"},   {"en_US", "  "},
               // the other convention's decimal point is a group separator here: no price
               {"en_US", "12,50"}, {"en_US", "1,000"}, {"en_US", "12,5"}, {"de_DE", "12.50"}, {"de_DE", "1.000"}};
    for (const Bad& c : bad) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        LocaleScope locale(c.locale);
        EXPECT_FALSE(PriceValue(QString::fromLatin1(c.text)).has_value());
        try {
            TextToPrice(QString::fromLatin1(c.text));
            ADD_FAILURE() << "read as a price";
        } catch (const ConvertError& error) {
            EXPECT_EQ(error.text(), QStringLiteral("'%1' is not a valid floating point value").arg(QLatin1String(c.text)));
        }
    }
    // Only an empty text is no price; blanks are a text that is no number.
    EXPECT_FALSE(PriceOf(QString()).has_value());
    EXPECT_THROW(PriceOf(QStringLiteral("  ")), ConvertError);

    {
        LocaleScope locale("en_US");
        EXPECT_EQ(FormatMoney(1234.5), QStringLiteral("1234.50"));
        EXPECT_EQ(FormatMoney(0), QStringLiteral("0.00"));
        EXPECT_EQ(FormatMoney(0.126), QStringLiteral("0.13"));
    }
    {
        LocaleScope locale("de_DE");
        EXPECT_EQ(FormatMoney(1234.5), QStringLiteral("1234,50"));
    }
    for (const auto& [name, expected] : {std::pair{"en_US", "-1234.50"}, std::pair{"sv_SE", "-1234,50"}}) {
        SCOPED_TRACE(name);
        LocaleScope locale(name);
        const QString negative = FormatMoney(-1234.5);
        EXPECT_EQ(negative, QLatin1String(expected));
        EXPECT_DOUBLE_EQ(TextToPrice(negative), -1234.5);
        EXPECT_EQ(FormatMoney(-0.001), FormatMoney(0));
    }
}

TEST(MoneyTest, ExactHundredthsReadWhatThePriceReaderReads)
{
    // Every text either reads as whole hundredths equal to what TextToPrice
    // reads, or is left to TextToPrice.
    struct Case {
        const char* locale;
        const char* text;
        std::optional<qint64> hundredths;
    } cases[] = {
        {"en_US", "12.50", 1250},     {"en_US", " 7 ", 700},        {"en_US", "-3.2", -320},
        {"en_US", "007.05", 705},     {"en_US", "0", 0},            {"en_US", "-0.00", 0},
        {"en_US", "999999999999999.99", 99999999999999999},
        {"de_DE", "12,50", 1250},     {"de_DE", "12.50", {}},       {"sv_SE", "-3,25", -325},
        // left to the reader: more decimals, no digits on one side, signs, exponents, groups, nonsense
        {"en_US", "0.125", {}},       {"en_US", ".5", {}},          {"en_US", "5.", {}},
        {"en_US", "+5", {}},          {"en_US", "1e3", {}},         {"en_US", "1,000", {}},
        {"en_US", "abc", {}},         {"en_US", "--1", {}},         {"en_US", "1.2.3", {}},
        {"en_US", "1000000000000000", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " [" + c.text + "]");
        LocaleScope locale(c.locale);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(PriceHundredths(text), c.hundredths);
        if (c.hundredths) {
            EXPECT_DOUBLE_EQ(TextToPrice(text), static_cast<double>(*c.hundredths) / 100.0);
        }
    }
    for (const char* name : {"en_US", "de_DE", "sv_SE", "fr_CH"}) {
        SCOPED_TRACE(name);
        LocaleScope locale(name);
        for (qint64 hundredths : {0LL, 1LL, 9LL, 10LL, 99LL, 100LL, 123456LL, -1LL, -205LL, 1677721601LL})
            EXPECT_EQ(FormatHundredths(hundredths), FormatMoney(static_cast<double>(hundredths) / 100.0)) << hundredths;
    }
    LocaleScope locale("en_US");
    EXPECT_EQ(FormatHundredths(std::numeric_limits<qint64>::max()), QStringLiteral("92233720368547758.07"));
    EXPECT_EQ(FormatHundredths(std::numeric_limits<qint64>::min()), QStringLiteral("-92233720368547758.08"));
}

TEST(MoneyTest, SumsKeepTheirCents)
{
    LocaleScope locale("en_US");
    struct Case {
        const char* name;
        std::vector<const char*> prices;
        const char* total;
        qint64 count;
        const char* average;
    } cases[] = {
        {"nothing", {}, "0.00", 1, "0.00"},
        {"empty texts add nothing", {"10", "", ""}, "10.00", 3, "3.33"},
        {"past single precision", {"99999.99", "0.01", "0.01"}, "100000.01", 3, "33333.34"},
        {"half a cent rounds away from zero", {"2.01"}, "2.01", 2, "1.01"},
        {"negative half a cent", {"-2.01"}, "-2.01", 2, "-1.01"},
        {"more decimals: a double from there on", {"1.10", "0.333", "0.333", "0.334"}, "2.10", 4, "0.53"},
        // 100 of the largest exact prices: the hundredths would overflow after 92
        {"hundredths that would overflow", std::vector<const char*>(100, "999999999999999.99"),
         "100000000000000000.00", 100, "1000000000000000.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PriceSum sum;
        for (const char* price : c.prices)
            sum.add(QLatin1String(price));
        EXPECT_EQ(sum.total(), QLatin1String(c.total));
        EXPECT_EQ(sum.average(c.count), QLatin1String(c.average));
    }
    // A bad price is refused with the reader's words and adds nothing.
    PriceSum sum;
    sum.add(QStringLiteral("1.25"));
    try {
        sum.add(QStringLiteral("1,25"));
        ADD_FAILURE() << "no error";
    } catch (const ConvertError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("'1,25' is not a valid floating point value"));
    }
    EXPECT_THROW(sum.add(QStringLiteral(" ")), ConvertError);
    EXPECT_EQ(sum.total(), QStringLiteral("1.25"));
}

TEST(VocabularyTest, ListsAndLoanStates)
{
    EXPECT_EQ(LanguageValues().size(), 12);
    EXPECT_EQ(LanguageValues().at(4), QStringLiteral("Spaish"));
    EXPECT_EQ(ReadingStateValues(), (QStringList{QStringLiteral("Readed"), QStringLiteral("Reading"), QStringLiteral("UnRead")}));
    EXPECT_EQ(RatingValues().first(), QStringLiteral("5 Star"));
    EXPECT_EQ(DefaultLoanState(), QStringLiteral("No Onloan"));
    struct Case {
        const char* text;
        LoanState state;
    } cases[] = {{"No Onloan", LoanState::None}, {"Loan In", LoanState::In},   {"Loan Out", LoanState::Out},
                 {"loan in", LoanState::Other},  {"Loan In ", LoanState::Other}, {"", LoanState::Other}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LoanStateOf(QString::fromLatin1(c.text)), c.state);
    }
}
