/*
 * Pins the program's text rules: how dates and prices are written into and read from a catalogue,
 * which forms a catalogue is decided to use from the texts already stored in it, and how typed
 * prices are read under the user's locale. Fixed vocabularies, category keys and links, and
 * control-character stripping are checked as well. Most tests run the same checks under several
 * locales, switching the default locale with LocaleScope and the open catalogue's formats with
 * FormatsScope. Both put the previous value back on destruction, and the test listener in main
 * resets the open formats to a new catalogue's before every test.
 */
#include "database/catalogue_formats.h"
#include "database/clean_text.h"
#include "database/category_links.h"
#include "database/date_text.h"
#include "database/errors.h"
#include "database/money.h"
#include "database/vocabularies.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

// Readable texts and dates in failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
// Dates print as ISO text, so a failure reads the same under whichever default locale the test has
// switched to.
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
    // The current default is copied in the initializer before the switch, so the destructor
    // restores what was in force before this scope.
    explicit LocaleScope(const char* name) : saved_(QLocale()) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

// A month-first and a day-first locale, with a point and a comma as decimal marks.
const char* const kLocales[] = {"en_US", "de_DE"};

} // namespace

// Makes a catalogue's formats the open ones for one test.
class FormatsScope {
public:
    // Saves a copy of the formats open now and restores it on destruction, so nested scopes unwind
    // in reverse order.
    explicit FormatsScope(const CatalogueFormats& formats) : saved_(OpenCatalogueFormats())
    {
        SetOpenCatalogueFormats(formats);
    }
    ~FormatsScope() { SetOpenCatalogueFormats(saved_); }

private:
    CatalogueFormats saved_;
};

TEST(DateTextTest, FourDigitYearsAndNoTimeZone)
{
    for (const char* name : kLocales) {
        SCOPED_TRACE(name);
        const QLocale locale{QLatin1String(name)};
        // The short date form has exactly a four-digit year field, and the long time form has no
        // time-zone letter 't', so written texts carry the full year and no zone.
        EXPECT_TRUE(ShortDateFormat(locale).contains(QLatin1String("yyyy")));
        EXPECT_FALSE(ShortDateFormat(locale).contains(QLatin1String("yyyyy")));
        EXPECT_FALSE(LongTimeFormat(locale).contains(QLatin1Char('t')));
        // Only the year and the hour-minute part are checked, since their order and separators
        // differ per locale; the text must also carry no leading or trailing blanks.
        const QString text = DateForm::OfLocale(locale).write(QDateTime(QDate(2026, 12, 11), QTime(10, 21, 25)));
        EXPECT_TRUE(text.contains(QLatin1String("2026"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("21:25"))) << text.toStdString();
        EXPECT_EQ(text, text.trimmed());
    }
    EXPECT_EQ(
        DateForm::OfLocale(QLocale(QLatin1String("de_DE"))).write(QDateTime(QDate(2026, 3, 4), QTime(10, 21, 25))),
        QStringLiteral("04.03.2026 10:21:25"));
    // A catalogue with nothing in it yet writes ISO, whatever the language.
    for (const char* name : kLocales) {
        LocaleScope locale(name);
        FormatsScope formats{CatalogueFormats()};
        EXPECT_EQ(DateTimeToText(QDateTime(QDate(2026, 3, 4), QTime(10, 21, 25))),
                  QStringLiteral("2026-03-04 10:21:25"));
        EXPECT_EQ(PickedDateToText(QDate(2026, 3, 4), QTime(10, 21, 25)), QStringLiteral("2026-03-04 10:21:25"));
    }
}

TEST(DateTextTest, RoundTripsInEachForm)
{
    // Day zero is 1899-12-30; the day after it is written with its date, so the rule that drops
    // the date holds for that one day only.
    const QDateTime values[] = {
        QDateTime(QDate(2026, 12, 11), QTime(10, 21, 25)), // date and time
        QDateTime(QDate(1999, 1, 2), QTime(23, 5, 0)),     // a 20th-century year stays itself
        QDateTime(QDate(2003, 7, 31), QTime(0, 0)),        // midnight: the date alone
        QDateTime(QDate(1899, 12, 30), QTime(15, 0, 1)),   // day zero: the time alone
        QDateTime(QDate(1899, 12, 31), QTime(10, 21, 25)),
    };
    // Every value is written and read back under ISO and both locale forms, each with a point as
    // the catalogue's decimal mark.
    for (const DateForm& form : {DateForm::Iso(), DateForm::OfLocale(QLocale(QLatin1String("en_US"))),
                                 DateForm::OfLocale(QLocale(QLatin1String("de_DE")))}) {
        FormatsScope formats{CatalogueFormats(form, QLatin1Char('.'))};
        for (const QDateTime& value : values) {
            const QString text = DateTimeToText(value);
            SCOPED_TRACE(form.name().toStdString() + " " + text.toStdString());
            // The reading must equal the written QDateTime to the second, so a form that loses any
            // field fails here.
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
    // From the year 1000 to 9999, with the three days around day zero and the first day of 1900:
    // each must keep its four-digit year in every form.
    const QDate dates[] = {QDate(1000, 1, 1),   QDate(1850, 3, 5), QDate(1899, 12, 29), QDate(1899, 12, 30),
                           QDate(1899, 12, 31), QDate(1900, 1, 1), QDate(9999, 12, 31)};
    // es_US writes its morning mark with a non-breaking blank: "a.\u00a0m.".
    std::vector<DateForm> forms{DateForm::Iso()};
    for (const char* name : {"en_US", "de_DE", "C", "es_US"})
        forms.push_back(DateForm::OfLocale(QLocale(QLatin1String(name))));
    for (const DateForm& form : forms) {
        FormatsScope formats{CatalogueFormats(form, QLatin1Char('.'))};
        for (const QDate& date : dates) {
            const QString iso = date.toString(QStringLiteral("yyyy-MM-dd"));
            SCOPED_TRACE(form.name().toStdString() + " " + iso.toStdString());
            // A picked date is written with its date, day zero included, and read back as it was.
            const QString picked = PickedDateToText(date, time);
            // Example: 1899-12-30 picked at 10:21:25 still shows 1899, unlike the DateTimeToText
            // text below.
            EXPECT_TRUE(picked.contains(date.toString(QStringLiteral("yyyy")))) << picked.toStdString();
            EXPECT_EQ(TextToDateTime(picked), QDateTime(date, time)) << picked.toStdString();
            // StoredDateAsIso keeps only the date part, as yyyy-MM-dd, whatever form wrote the
            // text.
            EXPECT_EQ(StoredDateAsIso(picked), iso);
            // The date rule writes the time alone for day zero only.
            const QString text = DateTimeToText(QDateTime(date, time));
            // For every other date the two writers agree exactly, so only day zero takes the
            // time-alone branch.
            if (date == QDate(1899, 12, 30))
                EXPECT_FALSE(text.contains(QLatin1String("1899"))) << text.toStdString();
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
        FormatsScope formats{CatalogueFormats()};
        // With empty formats, ISO text is read with its time, a date alone as midnight and a time
        // alone on DayZero().
        EXPECT_EQ(TextToDateTime(QStringLiteral("2024-02-29 08:09:10")),
                  QDateTime(QDate(2024, 2, 29), QTime(8, 9, 10)));
        EXPECT_EQ(TextToDateTime(QStringLiteral("2024-02-29")), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
        EXPECT_EQ(TextToDateTime(QStringLiteral("15:00:01")), QDateTime(DayZero(), QTime(15, 0, 1)));
        EXPECT_EQ(StoredDateAsIso(QStringLiteral("2024-02-29 08:09:10")), QStringLiteral("2024-02-29"));
        // Blank texts, words, an impossible 30 February, a month of 31 and a bare number are
        // refused by both readers: TextToDateTime gives no value and StoredDateAsIso an empty
        // string.
        for (const char* bad : {"", "   ", "yesterday", "2023-02-30", "31/31/2020 10:00:00", "12"}) {
            SCOPED_TRACE(bad);
            EXPECT_FALSE(TextToDateTime(QString::fromLatin1(bad)).has_value());
            EXPECT_EQ(StoredDateAsIso(QString::fromLatin1(bad)), QString());
        }
    }
    // A text in the user's own locale is still read, as the last resort.
    LocaleScope locale("de_DE");
    FormatsScope formats{CatalogueFormats()};
    // The catalogue here is ISO, yet a German text under the German default locale still gives its
    // date, read day first as 4 March.
    EXPECT_EQ(StoredDateAsIso(QStringLiteral("04.03.2026 10:21:25")), QStringLiteral("2026-03-04"));
}

namespace {

// A catalogue's stored texts as the program wrote them under one locale
// (`form` the locale's, or ISO), and what they stand for.
struct Written {
    // One written text per entry of values at the same index.
    QStringList dates;
    QList<QDateTime> values;
    // The same four prices for every writer, each with that writer's decimal mark.
    QStringList prices;
};

// The first five values fall on a day of 12 or less, or on day zero, which is written as a time
// alone, so day and month could be swapped in a locale form. Unless ambiguousOnly is set, 21
// September and 13 December follow, and their day past 12 shows the order. The prices add up to
// 24.90 + 12 + 0.05 − 3.5 = 33.45.
Written WriteUnder(const DateForm& form, QChar mark, bool ambiguousOnly = false)
{
    QList<QDateTime> values{
        QDateTime(QDate(2003, 2, 1), QTime(10, 21, 25)), QDateTime(QDate(1999, 12, 11), QTime(22, 5, 7)),
        QDateTime(QDate(2003, 7, 12), QTime(0, 0)),      QDateTime(DayZero(), QTime(15, 0, 1)),
        QDateTime(QDate(1850, 3, 5), QTime(10, 21, 25)),
    };
    if (!ambiguousOnly)
        values << QDateTime(QDate(1937, 9, 21), QTime(10, 21, 25)) << QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0));
    Written written;
    for (const QDateTime& value : values) {
        written.dates << form.write(value);
        written.values << value;
    }
    for (const char* price : {"24.90", "12", "0.05", "-3.5"}) {
        QString text = QLatin1String(price);
        // Each point is swapped for the writer's mark, so "24.90" becomes "24,90" for a comma
        // locale.
        text.replace(QLatin1Char('.'), mark);
        written.prices << text;
    }
    return written;
}

CatalogueFormats Decided(const Written& written)
{
    // A fresh Decider sees every stored date and price once before decide() chooses the
    // catalogue's forms.
    CatalogueFormats::Decider decider;
    for (const QString& date : written.dates)
        decider.seeDate(date);
    for (const QString& price : written.prices)
        decider.seePrice(price);
    return decider.decide();
}

} // namespace

TEST(CatalogueFormatsTest, ACatalogueWrittenUnderOneLocaleReadsTheSameUnderEveryOther)
{
    const char* const locales[] = {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "C"};
    struct Writer {
        std::string name;
        DateForm form;
        QChar mark;
    };
    // The current writer stores ISO with a point; each older writer stored its locale's own form
    // with the first character of its decimal point.
    std::vector<Writer> writers{{"this version", DateForm::Iso(), QLatin1Char('.')}};
    for (const char* name : locales) {
        const QLocale locale{QLatin1String(name)};
        writers.push_back(
            {std::string("an older version under ") + name, DateForm::OfLocale(locale), locale.decimalPoint().at(0)});
    }
    for (const Writer& writer : writers) {
        // Run both with and without the days past 12, so the decision must hold even when no
        // stored day shows the order.
        for (const bool ambiguousOnly : {false, true}) {
            const Written written = WriteUnder(writer.form, writer.mark, ambiguousOnly);
            for (const char* reader : locales) {
                SCOPED_TRACE(writer.name + (ambiguousOnly ? " (every day 12 or less)" : "") + ", read under " + reader +
                             ": " + written.dates.join(QLatin1String(" | ")).toStdString());
                // Every writer's catalogue is read under every reader locale, the writer's own
                // included, so the decision must not depend on the user's locale.
                LocaleScope locale(reader);
                FormatsScope formats{Decided(written)};
                // The same days, and the catalogue's own form kept for new dates.
                for (qsizetype i = 0; i < written.dates.size(); ++i) {
                    EXPECT_EQ(TextToDateTime(written.dates[i]), written.values[i]) << written.dates[i].toStdString();
                    EXPECT_EQ(DateTimeToText(written.values[i]), written.dates[i]);
                }
                // The same amounts; new prices take the catalogue's mark.
                PriceSum sum;
                for (const QString& price : written.prices)
                    sum.add(price);
                // The four prices total 33.45, written as 3345 hundredths, whatever the reader's
                // mark.
                EXPECT_EQ(sum.total(), FormatHundredths(3345));
                EXPECT_EQ(PriceValue(written.prices[0]), 24.9);
                EXPECT_EQ(OpenCatalogueFormats().decimalMark(), writer.mark);
                // 1.5 typed as the reader's locale shows it, "1.50" or "1,50", is stored with the
                // writer's mark: "1,50" in a catalogue from a comma locale.
                EXPECT_EQ(StoredPrice(QLocale().toString(1.5, 'f', 2)),
                          QStringLiteral("1%1").arg(writer.mark) + QStringLiteral("50"));
                // Shown back to the user, the stored first price takes the reader's decimal point:
                // "24,90" under de_DE.
                EXPECT_EQ(PriceForDisplay(written.prices[0]),
                          QStringLiteral("24") + QLocale().decimalPoint() + QStringLiteral("90"));
            }
        }
    }
}

TEST(CatalogueFormatsTest, OneFormDecidesForTheWholeCatalogue)
{
    const DateForm us = DateForm::OfLocale(QLocale(QLatin1String("en_US")));
    const DateForm german = DateForm::OfLocale(QLocale(QLatin1String("de_DE")));
    const DateForm british = DateForm::OfLocale(QLocale(QLatin1String("en_GB")));
    const QDateTime first(QDate(2003, 2, 1), QTime(10, 21, 25));
    // Mostly month-first texts with a few written under a German setting: the
    // catalogue goes on in its own form and reads both.
    {
        LocaleScope locale("de_DE");
        CatalogueFormats::Decider decider;
        // Five month-first texts 40 days apart, from 1 February to 11 July 2003; two of them, 13
        // March and 22 April, have a day past 12 and can only be month first.
        for (int i = 0; i < 5; ++i)
            decider.seeDate(us.write(first.addDays(i * 40)));
        // One day-first text of the same 1 February.
        decider.seeDate(german.write(first));
        decider.seePrice(QStringLiteral("18.50"));
        decider.seePrice(QStringLiteral("18.50"));
        // Two prices with a point against one with a comma: the point is decided.
        decider.seePrice(QStringLiteral("24,90"));
        const CatalogueFormats formats = decider.decide();
        // The form is en_US, although the default locale is German.
        EXPECT_EQ(formats.dateForm().name(), QStringLiteral("en_US"));
        EXPECT_EQ(formats.readDate(german.write(first)), first);
        EXPECT_EQ(formats.readDate(us.write(first)), first);
        EXPECT_EQ(formats.decimalMark(), QLatin1Char('.'));
    }
    // Day-first texts with a slash, none of them past the 12th: no
    // month-first form writes them back, so they are read day first, every one.
    {
        LocaleScope locale("en_US");
        CatalogueFormats::Decider decider;
        // 1 to 12 February 2003 in the en_GB form, day first with slashes.
        for (int day = 1; day <= 12; ++day)
            decider.seeDate(british.write(QDateTime(QDate(2003, 2, day), QTime(10, 21, 25))));
        const CatalogueFormats formats = decider.decide();
        // Under an en_US default, "01/02/2003" reads as 1 February, not 2 January.
        EXPECT_EQ(formats.readDate(QStringLiteral("01/02/2003 10:21:25")), first);
        EXPECT_EQ(formats.readDate(QStringLiteral("12/02/2003 10:21:25")),
                  QDateTime(QDate(2003, 2, 12), QTime(10, 21, 25)));
    }
    // Nothing stored, or only texts that are no dates: ISO and a point.
    {
        LocaleScope locale("de_DE");
        CatalogueFormats::Decider decider;
        // Neither text reads as a date or a price, so the decider has nothing to count.
        decider.seeDate(QStringLiteral("sometime in spring"));
        decider.seePrice(QStringLiteral("about 20"));
        const CatalogueFormats formats = decider.decide();
        EXPECT_TRUE(formats.dateForm().isIso());
        // A point, although the German default locale uses a comma.
        EXPECT_EQ(formats.decimalMark(), QLatin1Char('.'));
    }
}

TEST(MoneyTest, PricesReadTheSameInEveryLocale)
{
    struct Case {
        const char* locale;
        const char* text;
        double value;
    } good[] = {
        {"en_US", "12.50", 12.5},
        {"en_US", " 7 ", 7.0},
        {"en_US", "-3.25", -3.25},
        {"de_DE", "12,50", 12.5},
        {"de_DE", "1000", 1000.0},
        {"de_DE", "0,05", 0.05},
        {"sv_SE", "-3,25", -3.25}, // the plain minus, though the locale's own sign is another
        // either mark is the decimal mark, whatever the language: stored prices have no groups
        {"en_US", "12,50", 12.5},
        {"en_US", "12,5", 12.5},
        {"de_DE", "12.50", 12.5},
        {"ja_JP", "24,90", 24.9},
    };
    for (const Case& c : good) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        LocaleScope locale(c.locale);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so 0.05 compares equal whatever
        // rounding the reader does.
        EXPECT_DOUBLE_EQ(TextToPrice(QString::fromLatin1(c.text)), c.value);
    }
    struct Bad {
        const char* locale;
        const char* text;
    } bad[] = {{"en_US", "abc"}, {"en_US", "1,234.00"}, {"en_US", "$5"}, {"de_DE", "1.234,00"}, {"en_US", "1.2.3"},
               {"en_US", "nan"}, {"en_US", "inf"},      {"en_US", "  "}, {"de_DE", "1,2,3"},    {"en_US", "-"}};
    // Grouped amounts, a currency sign, more than one mark, nan, inf, blanks and a lone minus are
    // all refused, each under the locale it is listed with.
    for (const Bad& c : bad) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        LocaleScope locale(c.locale);
        // PriceValue gives no value, and TextToPrice throws a ConvertError whose text quotes the
        // input as given.
        EXPECT_FALSE(PriceValue(QString::fromLatin1(c.text)).has_value());
        try {
            TextToPrice(QString::fromLatin1(c.text));
            ADD_FAILURE() << "read as a price";
        } catch (const ConvertError& error) {
            EXPECT_EQ(error.text(),
                      QStringLiteral("'%1' is not a valid floating point value").arg(QLatin1String(c.text)));
        }
    }
    // Only an empty text is no price; blanks are a text that is no number.
    EXPECT_FALSE(PriceOf(QString()).has_value());
    // "  " is not empty, so it reaches the reader and is refused there.
    EXPECT_THROW(PriceOf(QStringLiteral("  ")), ConvertError);

    {
        LocaleScope locale("en_US");
        // FormatMoney writes no group separators and always two decimals; 0.126 rounds up to 0.13.
        EXPECT_EQ(FormatMoney(1234.5), QStringLiteral("1234.50"));
        EXPECT_EQ(FormatMoney(0), QStringLiteral("0.00"));
        EXPECT_EQ(FormatMoney(0.126), QStringLiteral("0.13"));
    }
    {
        LocaleScope locale("de_DE");
        EXPECT_EQ(FormatMoney(1234.5), QStringLiteral("1234,50"));
    }
    // Arabic writes its own digits and decimal mark: what it shows reads back.
    for (const auto& [name, expected] : {std::pair{"en_US", "-1234.50"}, std::pair{"sv_SE", "-1234,50"},
                                         std::pair{"ar_EG", "-\u0661\u0662\u0663\u0664\u066b\u0665\u0660"}}) {
        SCOPED_TRACE(name);
        LocaleScope locale(name);
        const QString negative = FormatMoney(-1234.5);
        EXPECT_EQ(negative, QString::fromUtf8(expected));
        // Whatever the locale writes, its digits and mark included, TextToPrice reads back as the
        // same amount.
        EXPECT_DOUBLE_EQ(TextToPrice(negative), -1234.5);
        EXPECT_DOUBLE_EQ(TextToPrice(FormatMoney(-3)), -3.0);
        // A value that rounds to zero loses its minus, so "-0.00" is never shown.
        EXPECT_EQ(FormatMoney(-0.001), FormatMoney(0));
    }
}

TEST(MoneyTest, TypedPricesAreStoredWithTheCataloguesMarkAndShownWithTheUsers)
{
    struct Case {
        const char* locale;
        char mark;
        const char* typed;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"de_DE", '.', "24,90", "24.90", "24,90"},
        {"de_DE", ',', "24,90", "24,90", "24,90"},
        {"en_US", ',', "12.50", "12,50", "12.50"},
        {"en_US", '.', " 7 ", "7", "7"},
        {"en_US", '.', "", "", ""},
        {"en_US", '.', "about 20", "about 20", "about 20"},
        {"de_DE", '.', "-0,5", "-0.5", "-0,5"},
        // a locale with digits of its own: stored in ASCII digits all the same
        {"ar_EG", '.', "\u0662\u0664\u066b\u0669\u0660", "24.90", "24\u066b90"},
        {"ar_EG", '.', "24\u066b90", "24.90", "24\u066b90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " [" + c.typed + "] in a catalogue with '" + c.mark + "'");
        LocaleScope locale(c.locale);
        // A catalogue that stores ISO dates and the case's decimal mark.
        FormatsScope formats{CatalogueFormats(DateForm::Iso(), QLatin1Char(c.mark))};
        // Typed text in the user's locale is stored with the catalogue's mark: "24,90" typed under
        // de_DE becomes "24.90" in a point catalogue; blanks are trimmed, and text that is no
        // amount stays as typed.
        EXPECT_EQ(StoredPrice(QString::fromUtf8(c.typed)), QLatin1String(c.stored));
        EXPECT_EQ(PriceForDisplay(QLatin1String(c.stored)), QString::fromUtf8(c.shown));
        // Showing a stored price and storing what is shown gives the stored text unchanged, so a
        // price survives an edit that changes nothing.
        EXPECT_EQ(StoredPrice(PriceForDisplay(QLatin1String(c.stored))), QLatin1String(c.stored));
    }
    FormatsScope formats{CatalogueFormats(DateForm::Iso(), QLatin1Char(','))};
    // PriceText writes a double with two decimals and the open catalogue's mark, not the user's.
    EXPECT_EQ(PriceText(18.5), QStringLiteral("18,50"));
    // -0.001 rounds to zero and loses its sign.
    EXPECT_EQ(PriceText(-0.001), QStringLiteral("0,00"));
}

TEST(MoneyTest, ATypedAmountReadsTheLocalesGroupingAsGroupingAndIsNeverAnotherNumber)
{
    struct Case {
        const char* locale;
        const char* typed;
        const char* plain; // nullptr: no amount
    } cases[] = {
        // the locale's group separator between groups of three is grouping
        {"de_DE", "1.234,56", "1234.56"},
        {"de_DE", "1.234", "1234"},
        {"de_DE", "-1.234.567,5", "-1234567.5"},
        {"de_DE", "1.234,", "1234."},
        {"en_US", "1,234.56", "1234.56"},
        {"en_US", "1,234", "1234"},
        {"en_US", "1,234,567", "1234567"},
        {"de_CH", "1\u2019234.50", "1234.50"},
        // a single mark that cannot be grouping is the decimal mark
        {"de_DE", "24,90", "24.90"},
        {"de_DE", "12.50", "12.50"},
        {"de_DE", "1.2345", "1.2345"},
        {"en_US", "24,90", "24.90"},
        {"en_US", ",5", ".5"},
        {"fr_FR", "12.5", "12.5"},
        {"en_US", " 7 ", "7"},
        {"ar_EG", "\u0662\u0664\u066b\u0669\u0660", "24.90"},
        {"sv_SE", "\u22123,25", "-3.25"},
        // marks that fit no reading: never another number
        {"de_DE", "1,234.56", nullptr},
        {"de_DE", "1.23.456", nullptr},
        {"de_DE", "12.34.567", nullptr},
        {"de_DE", "1.234.5", nullptr},
        {"en_US", "1.234,56", nullptr},
        {"en_US", "1,2,3", nullptr},
        {"en_US", "1,23.4", nullptr},
        {"en_US", "-", nullptr},
        {"en_US", "", nullptr},
        {"en_US", "12 34", nullptr},
        {"en_US", "about 20", nullptr},
        {"en_US", "1e3", nullptr},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(std::string(c.locale) + " [" + c.typed + "]");
        LocaleScope locale(c.locale);
        // TypedPriceDecimal gives the amount as plain text with a point and no groups, or no value
        // when the marks fit no reading.
        const std::optional<QString> plain = TypedPriceDecimal(typed);
        if (!c.plain) {
            EXPECT_FALSE(plain.has_value()) << plain.value_or(QString()).toStdString();
            // An amount that cannot be read is stored trimmed but otherwise as typed.
            EXPECT_EQ(StoredPrice(typed), typed.trimmed()); // kept as typed
            continue;
        }
        // Example under de_DE: in "1.234,56" the point is the locale's group separator between
        // groups of three, so the plain text is "1234.56"; "1.2345" has four digits after its
        // point and reads as a decimal.
        EXPECT_EQ(plain, QString::fromUtf8(c.plain));
        for (const char mark : {'.', ','}) {
            FormatsScope formats{CatalogueFormats(DateForm::Iso(), QLatin1Char(mark))};
            QString stored = QString::fromUtf8(c.plain);
            // The plain text with the catalogue's mark is what StoredPrice must give: "1234,56" in
            // a comma catalogue.
            stored.replace(QLatin1Char('.'), QLatin1Char(mark));
            EXPECT_EQ(StoredPrice(typed), stored);
            // Stored, it reads as the amount typed.
            bool ok = false;
            // PriceValue of the stored text must equal the C locale's reading of the plain text.
            EXPECT_DOUBLE_EQ(*PriceValue(stored), QLocale::c().toDouble(*plain, &ok));
        }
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
        {"en_US", "12.50", 1250},
        {"en_US", " 7 ", 700},
        {"en_US", "-3.2", -320},
        {"en_US", "007.05", 705},
        {"en_US", "0", 0},
        {"en_US", "-0.00", 0},
        {"en_US", "999999999999999.99", 99999999999999999},
        {"de_DE", "12,50", 1250},
        {"de_DE", "12.50", 1250},
        {"sv_SE", "-3,25", -325},
        {"en_US", "12,5", 1250},
        // left to the reader: more decimals, no digits on one side, signs, exponents, groups, nonsense
        {"en_US", "0.125", {}},
        {"en_US", ".5", {}},
        {"en_US", "5.", {}},
        {"en_US", "+5", {}},
        {"en_US", "1e3", {}},
        {"en_US", "1,000", {}},
        {"en_US", "abc", {}},
        {"en_US", "--1", {}},
        {"en_US", "1.2.3", {}},
        {"en_US", "1000000000000000", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " [" + c.text + "]");
        LocaleScope locale(c.locale);
        const QString text = QString::fromLatin1(c.text);
        // Exact hundredths come from the digits and not from a double: "999999999999999.99" gives
        // 99999999999999999, more than a double holds exactly, while sixteen digits before the
        // mark are left to TextToPrice.
        EXPECT_EQ(PriceHundredths(text), c.hundredths);
        if (c.hundredths) {
            // Where hundredths are given, TextToPrice reads the same amount as that count divided
            // by 100.
            EXPECT_DOUBLE_EQ(TextToPrice(text), static_cast<double>(*c.hundredths) / 100.0);
        }
    }
    for (const char* name : {"en_US", "de_DE", "sv_SE", "fr_CH"}) {
        SCOPED_TRACE(name);
        LocaleScope locale(name);
        // FormatHundredths must match FormatMoney for the same amount under each locale, negative
        // cents and 16777216.01 included.
        for (qint64 hundredths : {0LL, 1LL, 9LL, 10LL, 99LL, 100LL, 123456LL, -1LL, -205LL, 1677721601LL})
            EXPECT_EQ(FormatHundredths(hundredths), FormatMoney(static_cast<double>(hundredths) / 100.0)) << hundredths;
    }
    LocaleScope locale("en_US");
    // The ends of the qint64 range are written exactly, with no double in between; the minimum,
    // whose magnitude qint64 cannot hold, still ends in .08.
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
        {"hundredths that would overflow", std::vector<const char*>(100, "999999999999999.99"), "100000000000000000.00",
         100, "1000000000000000.00"},
    };
    // Each case totals its prices, then averages over count, which may exceed the number of
    // prices: 10 over 3 gives 3.33.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PriceSum sum;
        for (const char* price : c.prices)
            sum.add(QLatin1String(price));
        EXPECT_EQ(sum.total(), QLatin1String(c.total));
        // Averages round to the nearest cent: 100000.01 / 3 = 33333.3367 gives 33333.34, and 2.10
        // / 4 = 0.525 gives 0.53.
        EXPECT_EQ(sum.average(c.count), QLatin1String(c.average));
    }
    // A bad price is refused with the reader's words and adds nothing.
    PriceSum sum;
    // 1.25 is added twice, once with each mark.
    sum.add(QStringLiteral("1.25"));
    sum.add(QStringLiteral("1,25")); // either mark
    try {
        sum.add(QStringLiteral("1.234,50"));
        ADD_FAILURE() << "no error";
    } catch (const ConvertError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("'1.234,50' is not a valid floating point value"));
    }
    EXPECT_THROW(sum.add(QStringLiteral(" ")), ConvertError);
    // The refused texts left the total at 1.25 + 1.25 = 2.50.
    EXPECT_EQ(sum.total(), QStringLiteral("2.50"));
}

TEST(VocabularyTest, ListsAndLoanStates)
{
    // The lists are compared text for text, spelling included, so any change to a stored value
    // fails here.
    EXPECT_EQ(LanguageValues().size(), 12);
    EXPECT_EQ(LanguageValues().at(4), QStringLiteral("Spaish"));
    EXPECT_EQ(ReadingStateValues(),
              (QStringList{QStringLiteral("Readed"), QStringLiteral("Reading"), QStringLiteral("UnRead")}));
    EXPECT_EQ(RatingValues().first(), QStringLiteral("5 Star"));
    EXPECT_EQ(DefaultLoanState(), QStringLiteral("No Onloan"));
    struct Case {
        const char* text;
        LoanState state;
    } cases[] = {{"No Onloan", LoanState::None}, {"Loan In", LoanState::In},     {"Loan Out", LoanState::Out},
                 {"loan in", LoanState::Other},  {"Loan In ", LoanState::Other}, {"", LoanState::Other}};
    // LoanStateOf matches whole texts exactly: another case, a trailing blank or an empty text
    // gives LoanState::Other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LoanStateOf(QString::fromLatin1(c.text)), c.state);
    }
}

TEST(CategoryKeyTest, AKeyMayBePaddedButMustBeAWholeNumber)
{
    struct Case {
        const char* text;
        std::optional<qint64> key;
    } cases[] = {
        {"5", 5},
        {" 5", 5},
        {"05", 5},
        {"5 ", 5},
        {"\t5\r\n", 5},
        {"+5", 5},
        {"007", 7},
        {"0", 0},
        {"-3", -3},
        {"9223372036854775807", INT64_MAX},
        {"", {}},
        {"  ", {}},
        {"5x", {}},
        {"x5", {}},
        {"5 5", {}},
        {"5.0", {}},
        {"+", {}},
        {"+-5", {}},
        {"--5", {}},
        {"9223372036854775808", {}},
        {"\xc2\xa0"
         "5",
         {}}, // a no-break space is no blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The byte and the QString reader must agree on every case: ASCII blanks, tabs and line
        // ends around the number are dropped, one sign is allowed, leading zeros do not change the
        // value, and the range ends at INT64_MAX.
        EXPECT_EQ(CategoryKeyFromText(std::string_view(c.text)), c.key);
        EXPECT_EQ(CategoryKeyFromText(QString::fromUtf8(c.text)), c.key);
    }
}

TEST(CategoryKeyTest, LinksPutEachCategoryOnceUnderOneParentAndCutCircles)
{
    const std::vector<CategoryLinks::Row> rows = {
        {1, 0},   {4, 3},   {3, 1},   {5, 3},  // 4 comes before its parent's row
        {6, 6},   {7, {}},  {3, 1},   {0, 1},  // its own parent, no parent, a key again, key 0
        {8, 10},  {9, 8},   {10, 9},  {11, 9}, // a circle, met at its first row
        {12, 13}, {13, 14}, {14, 13},          // a way up that runs into a circle
    };
    // Each row is a key and its parent key; rows with a repeated key, key 0 or a key that is its
    // own parent still count as rows.
    const CategoryLinks links(rows);
    ASSERT_EQ(links.rowCount(), rows.size());
    // 6, its own parent, and 7, with no parent, are not categories, and key 0 is not contained.
    EXPECT_FALSE(links.isCategory(6));
    EXPECT_FALSE(links.isCategory(7));
    EXPECT_FALSE(links.contains(0));
    // Row 1 holds key 4; its parent 3 first appears at row 2, later in the list.
    EXPECT_EQ(links.parentRow(1), 2u);
    // Row 6 repeats key 3 and gets no parent row.
    EXPECT_EQ(links.parentRow(6), CategoryLinks::kNoRow);

    struct Case {
        qint64 key;
        std::optional<qint64> parent;
        std::vector<qint64> children;
        std::vector<qint64> subtree;
    } cases[] = {
        {1, {}, {3}, {1, 3, 4, 5}}, {3, 1, {4, 5}, {3, 4, 5}},        {6, {}, {}, {6}},
        {7, {}, {}, {7}},           {8, {}, {9}, {8, 9, 10, 11}},     {9, 8, {10, 11}, {9, 10, 11}},
        {10, 9, {}, {10}},          {13, {}, {12, 14}, {13, 12, 14}}, {12, 13, {}, {12}},
        {42, {}, {}, {42}}, // no category
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A circle is cut at the first of its rows met: 8 loses its parent 10 and becomes a root,
        // and on the way up from 12, 13 loses 14 while 14 keeps 13. A subtree lists its key, then
        // each child's subtree in row order; an unknown key such as 42 forms a subtree of itself
        // alone.
        EXPECT_EQ(links.parentOf(c.key), c.parent);
        EXPECT_EQ(links.childrenOf(c.key), c.children);
        EXPECT_EQ(links.subtree(c.key), c.subtree);
    }
}

TEST(StoredTextTest, ControlCharactersNeverReachTheCatalogue)
{
    struct Case {
        QString typed;
        QString line; // a one-line field
        QString memo;
        QString title;
    } cases[] = {
        {QStringLiteral("Plain"), QStringLiteral("Plain"), QStringLiteral("Plain"), QStringLiteral("Plain")},
        {QString(QChar(0)) + QStringLiteral("Nul\aBel"), QStringLiteral("NulBel"), QStringLiteral("NulBel"),
         QStringLiteral("NulBel")},
        {QStringLiteral("two\r\nlines\nand\ta tab"), QStringLiteral("two lines and a tab"),
         QStringLiteral("two\r\nlines\nand\ta tab"), QStringLiteral("two lines and a tab")},
        {QStringLiteral("\r\n  Title \x7f\u0085"), QStringLiteral("   Title "), QStringLiteral("\r\n  Title "),
         QStringLiteral("Title ")},
        {QStringLiteral("\u00a0no-break and \u00e9"), QStringLiteral("\u00a0no-break and \u00e9"),
         QStringLiteral("\u00a0no-break and \u00e9"), QStringLiteral("\u00a0no-break and \u00e9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // One-line fields turn each line break, CR LF counted as one, and each tab into a blank;
        // memos keep CR, LF and tab; titles also lose leading blanks but keep trailing ones. NUL,
        // BEL, DEL and U+0085 are dropped from all three, while the no-break space and é stay.
        EXPECT_EQ(StoredLine(c.typed), c.line);
        EXPECT_EQ(StoredMemo(c.typed), c.memo);
        EXPECT_EQ(StoredTitle(c.typed), c.title);
        bool removed = false;
        WithoutControlCharacters(c.typed, false, removed);
        // `removed` is set exactly when the one-line result differs from the typed text.
        EXPECT_EQ(removed, c.line != c.typed);
    }
}
