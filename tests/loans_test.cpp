// The books on loan: what each tab lists and the days since, the states of
// the user's own counted apart, the friends' counts, and the writes that end
// and make a loan (all of them or none).

#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/vocabularies.h"
#include "loans/loans.h"
#include "main_window_fixture.h"

#include <gtest/gtest.h>

namespace {

const QDate kToday(2026, 12, 13);

class LoansTest : public MainWindowFixture {
protected:
    void SetUp() override { makeCatalogue(); }

    static qint64 lend(const QString& title, const QString& state, const QString& friendName, const QString& date)
    {
        return AddBook({{QStringLiteral("Book_Title"), title},
                        {QStringLiteral("Book_Author"), title + QStringLiteral(" Author")},
                        {QStringLiteral("Book_Onloan"), state},
                        {QStringLiteral("Book_Friend"), friendName},
                        {QStringLiteral("Book_OnloanDate"), date}});
    }
    static std::shared_ptr<Connection> connection() { return SharedConnectionOf(CatalogueConnectionString()); }
    static Loans read() { return ReadLoans(*connection(), kToday); }
    static QStringList states()
    {
        QStringList all;
        Statement rows(*connection(), QStringLiteral("SELECT Book_Onloan FROM Book ORDER BY Book_ID"));
        while (rows.step())
            all << rows.columnString(0);
        return all;
    }
};

QStringList Titles(const std::vector<LoanRow>& rows)
{
    QStringList titles;
    for (const LoanRow& row : rows)
        titles << row.title;
    return titles;
}

} // namespace

TEST_F(LoansTest, EachTabListsItsStateWithTheDaysSinceAndOtherTextsAreCountedApart)
{
    lend(QStringLiteral("Lent a month ago"), QLatin1String(kLoanOut), QStringLiteral("Ann"),
         QStringLiteral("2026-11-13 00:00:00"));
    lend(QStringLiteral("Borrowed"), QLatin1String(kLoanIn), QStringLiteral("Бори́с"), QStringLiteral("2026-12-01"));
    lend(QStringLiteral("At home"), QLatin1String(kLoanNone), QString(), QString());
    lend(QStringLiteral("At the binder's"), QStringLiteral("at the binder's"), QString(), QString());
    lend(QStringLiteral("Lower case"), QStringLiteral("loan out"), QStringLiteral("Ann"), QStringLiteral("2026-12-01"));
    lend(QStringLiteral("Blank state"), QStringLiteral(" \t"), QString(), QString());
    lend(QStringLiteral("Empty state"), QString(), QString(), QString());
    lend(QStringLiteral("Lent when?"), QLatin1String(kLoanOut), QStringLiteral("Ann"), QStringLiteral("sometime"));
    lend(QStringLiteral("Lent long ago"), QLatin1String(kLoanOut), QString(), QStringLiteral("1901-02-03 00:00:00"));

    const Loans loans = read();
    EXPECT_EQ(Titles(loans.lentOut), QStringList({"Lent a month ago", "Lent when?", "Lent long ago"}));
    EXPECT_EQ(Titles(loans.borrowed), QStringList({"Borrowed"}));
    // Two texts of the user's own; blank states are no loan.
    EXPECT_EQ(loans.otherStates, 2);

    const LoanRow& month = loans.lentOut[0];
    EXPECT_EQ(month.author, QStringLiteral("Lent a month ago Author"));
    EXPECT_EQ(month.friendName, QStringLiteral("Ann"));
    EXPECT_EQ(month.date, QDate(2026, 11, 13));
    EXPECT_EQ(month.days, 30);
    EXPECT_EQ(loans.borrowed[0].friendName, QStringLiteral("Бори́с"));
    EXPECT_EQ(loans.borrowed[0].days, 12);
    // A date that does not read: the text kept, no days.
    EXPECT_EQ(loans.lentOut[1].storedDate, QStringLiteral("sometime"));
    EXPECT_FALSE(loans.lentOut[1].date.has_value());
    EXPECT_FALSE(loans.lentOut[1].days.has_value());
    EXPECT_EQ(loans.lentOut[2].days, QDate(1901, 2, 3).daysTo(kToday));
}

TEST_F(LoansTest, TheCsvHasAHeaderAndOneQuotedRecordPerLoanLentOutFirst)
{
    lend(QStringLiteral("Borrowed"), QLatin1String(kLoanIn), QStringLiteral("Bob"), QStringLiteral("2026-12-01"));
    lend(QStringLiteral("Salt, \"Iron\""), QLatin1String(kLoanOut), QStringLiteral("Ann"),
         QStringLiteral("2026-11-13 10:20:30"));
    lend(QStringLiteral("No date"), QLatin1String(kLoanOut), QString(), QString());
    EXPECT_EQ(LoansCsv(read()), QByteArray("State,Friend,Title,Loan Date,Days\r\n"
                                           "Loan Out,Ann,\"Salt, \"\"Iron\"\"\",2026-11-13,30\r\n"
                                           "Loan Out,,No date,,\r\n"
                                           "Loan In,Bob,Borrowed,2026-12-01,12\r\n"));
    Statement clear(*connection(), QStringLiteral("DELETE FROM Book"));
    clear.step();
    EXPECT_EQ(LoansCsv(read()), QByteArray("State,Friend,Title,Loan Date,Days\r\n"));
}

TEST_F(LoansTest, FriendsAreCountedByTheBooksTheyHaveOfOursAndWeOfTheirs)
{
    for (const char* title : {"One", "Two"})
        lend(QLatin1String(title), QLatin1String(kLoanOut), QStringLiteral("Ann"), QStringLiteral("2026-12-01"));
    lend(QStringLiteral("Three"), QLatin1String(kLoanIn), QStringLiteral("Ann"), QStringLiteral("2026-12-01"));
    lend(QStringLiteral("Four"), QLatin1String(kLoanIn), QStringLiteral("Bob"), QStringLiteral("2026-12-01"));
    // Returned: the friend's name stays on the book but counts no more.
    lend(QStringLiteral("Five"), QLatin1String(kLoanNone), QStringLiteral("Cleo"), QStringLiteral("2026-12-01"));
    const std::map<QString, FriendLoans> friends = LoansByFriend(*connection());
    ASSERT_EQ(friends.size(), 2u);
    EXPECT_EQ(friends.at(QStringLiteral("Ann")).ofOurs, 2);
    EXPECT_EQ(friends.at(QStringLiteral("Ann")).ofTheirs, 1);
    EXPECT_EQ(friends.at(QStringLiteral("Bob")).ofOurs, 0);
    EXPECT_EQ(friends.at(QStringLiteral("Bob")).ofTheirs, 1);
}

TEST_F(LoansTest, ReturnedChangesEveryBookOrNoneAndKeepsFriendAndDate)
{
    std::vector<qint64> books;
    for (const char* title : {"One", "Two", "Three"})
        books.push_back(
            lend(QLatin1String(title), QLatin1String(kLoanOut), QStringLiteral("Ann"), QStringLiteral("2026-12-01")));
    lend(QStringLiteral("Other"), QLatin1String(kLoanIn), QStringLiteral("Bob"), QStringLiteral("2026-12-01"));

    // The engine refuses the second book's change: the first is taken back.
    connection()->exec(("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON Book WHEN OLD.Book_ID = " +
                        QByteArray::number(books[1]) + " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                           .constData());
    EXPECT_THROW(MarkReturned(connection(), books), DatabaseError);
    EXPECT_EQ(states(), QStringList({"Loan Out", "Loan Out", "Loan Out", "Loan In"}));
    connection()->exec("DROP TRIGGER refuse");

    MarkReturned(connection(), {books[0], books[2], 999999});
    EXPECT_EQ(states(), QStringList({"No Onloan", "Loan Out", "No Onloan", "Loan In"}));
    EXPECT_EQ(Titles(read().lentOut), QStringList({"Two"}));
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Friend=?1 and Book_OnloanDate=?2"),
                        {QStringLiteral("Ann"), QStringLiteral("2026-12-01")}),
              3);
    EXPECT_EQ(Titles(read().borrowed), QStringList({"Other"}));
}

TEST_F(LoansTest, LendWritesStateFriendAndDateAndRefusesABookThatIsGone)
{
    const qint64 book = lend(QStringLiteral("Atlas"), QLatin1String(kLoanNone), QString(), QString());
    LendBook(connection(), book, QStringLiteral("Zoë"), QDate(2026, 12, 3));
    const Loans loans = read();
    ASSERT_EQ(loans.lentOut.size(), 1u);
    EXPECT_EQ(loans.lentOut[0].friendName, QStringLiteral("Zoë"));
    EXPECT_EQ(loans.lentOut[0].date, QDate(2026, 12, 3));
    EXPECT_EQ(loans.lentOut[0].days, 10);

    EXPECT_THROW(LendBook(connection(), book + 100, QStringLiteral("Zoë"), kToday), DatabaseError);
    EXPECT_EQ(read().lentOut.size(), 1u);
}
