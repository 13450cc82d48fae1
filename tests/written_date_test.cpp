#include "database/written_date.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <optional>

// Readable dates in failure messages.
void PrintTo(const QDate& date, std::ostream* out)
{
    *out << date.toString(Qt::ISODate).toStdString();
}

namespace {

// Switches the default locale for one test.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : saved_(QLocale()) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~LocaleScope() { QLocale::setDefault(saved_); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale saved_;
};

struct WrittenCase {
    const char* locale;
    const char* text;
    DayOrder order;
    std::optional<QDate> date;
    bool namesNoDay; // a numeric form of a date that names no day
};

constexpr DayOrder D = DayOrder::DayFirst;
constexpr DayOrder M = DayOrder::MonthFirst;

} // namespace

TEST(WrittenDateTest, ReadsTheFormsPeopleWriteAndNothingElse)
{
    const QDate nov1(1924, 11, 1);
    const WrittenCase cases[] = {
        // ISO and its slash form, whatever the order; blanks around are trimmed.
        {"en_US", "1924-11-01", M, nov1, false},
        {"en_GB", "1924/11/01", D, nov1, false},
        {"en_GB", "  1924-11-01\t", D, nov1, false},
        // Numbers in the column's (or locale's) order; dots are day first everywhere.
        {"en_GB", "12/03/1995", D, QDate(1995, 3, 12), false},
        {"en_US", "12/03/1995", M, QDate(1995, 12, 3), false},
        {"en_US", "21.09.1937", M, QDate(1937, 9, 21), false},
        {"de_DE", "1.2.2003", D, QDate(2003, 2, 1), false},
        {"en_US", "1-2-2003", M, QDate(2003, 1, 2), false},
        // Month names, long and short, in English and the user's language.
        {"en_GB", "1 Nov 1924", D, nov1, false},
        {"en_US", "November 1, 1924", M, nov1, false},
        {"en_US", "Nov. 1, 1924", M, nov1, false},
        {"de_DE", "15. März 2003", D, QDate(2003, 3, 15), false},
        {"de_DE", "15 March 2003", D, QDate(2003, 3, 15), false},
        {"fr_FR", "3 février 2001", D, QDate(2001, 2, 3), false},
        // A year and a month, or a year alone: the first day.
        {"en_GB", "Nov 1924", D, nov1, false},
        {"en_GB", "1924-11", D, nov1, false},
        {"en_GB", "1924", D, QDate(1924, 1, 1), false},
        {"ja_JP", "1924年11月1日", M, nov1, false},
        {"en_GB", "2004年9月", D, QDate(2004, 9, 1), false},
        // Numeric forms that name no day are wrong dates, not other texts.
        {"en_GB", "31/02/2003", D, std::nullopt, true},
        {"en_US", "02/13/2003", D, std::nullopt, true},
        {"en_GB", "1924-13", D, std::nullopt, true},
        {"en_GB", "0000", D, std::nullopt, true},
        // Anything else is no written date.
        {"en_GB", "2003-02-31", D, std::nullopt, false},
        {"en_GB", "31 February 2003", D, std::nullopt, false},
        {"en_US", "15. März 2003", M, std::nullopt, false},
        {"en_GB", "1 Nov", D, std::nullopt, false},
        {"en_GB", "12/03/95", D, std::nullopt, false},
        {"en_GB", "soon", D, std::nullopt, false},
        {"en_GB", "1 Nov 1924 and more", D, std::nullopt, false},
        {"en_GB", "", D, std::nullopt, false},
    };
    for (const WrittenCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + '"');
        const LocaleScope locale(c.locale);
        bool noDay = !c.namesNoDay; // must be set either way
        EXPECT_EQ(ReadWrittenDate(QString::fromUtf8(c.text), c.order, &noDay), c.date);
        EXPECT_EQ(noDay, c.namesNoDay);
    }
}

TEST(WrittenDateTest, TheLocalesOrderIsWhereItsShortDatePutsTheDay)
{
    const std::pair<const char*, DayOrder> cases[] = {{"en_US", M}, {"en_GB", D}, {"de_DE", D}, {"fr_FR", D}};
    for (const auto& [name, order] : cases) {
        const LocaleScope locale(name);
        EXPECT_EQ(LocaleDayOrder(), order) << name;
    }
}
