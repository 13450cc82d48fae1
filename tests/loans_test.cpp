// The books on loan: what each tab lists and the days since, the states of
// the user's own counted apart, the friends' counts, and the writes that end
// and make a loan (all of them or none).

#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/vocabularies.h"
#include "loans/lendform.h"
#include "loans/loans.h"
#include "loans/loansform.h"
#include "main_window_fixture.h"
#include "reference_lists/friendform.h"
#include "widgets/date_picker.h"
#include "widgets/user_settings.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Exercises the reading of loans, the CSV export, the per-friend counts and the return and lend
// writes, then the loans window, the lend dialog and the friend list as a user drives them.
// LoansTest calls makeCatalogue before each test, adds books through lend() and reads them back
// through read() at the fixed kToday, so every day count in an expectation is a fixed number.
// LoansWindowTest adds helpers that read what a view shows, in the view's current order. Modal
// dialogs are driven by queuing the checks on a zero-delay timer before triggering the action, so
// the checks run inside the dialog's own event loop and end by closing it.
const QDate kToday(2026, 12, 13);

class LoansTest : public MainWindowFixture {
protected:
    void SetUp() override { makeCatalogue(); }

    // Adds one book and returns the id AddBook gives it, which later tests pass to MarkReturned
    // and LendBook. The author is always the title plus " Author", so expectations can derive it.
    // An empty state, friend or date is passed through as an empty QString.
    static qint64 lend(const QString& title, const QString& state, const QString& friendName, const QString& date)
    {
        return AddBook({{QStringLiteral("Book_Title"), title},
                        {QStringLiteral("Book_Author"), title + QStringLiteral(" Author")},
                        {QStringLiteral("Book_Onloan"), state},
                        {QStringLiteral("Book_Friend"), friendName},
                        {QStringLiteral("Book_OnloanDate"), date}});
    }
    // Each helper asks for the connection by the catalogue's connection string rather than holding
    // one, so tests and forms reach the same database through the same call.
    static std::shared_ptr<Connection> connection() { return SharedConnectionOf(CatalogueConnectionString()); }
    // Reading at kToday rather than the clock keeps every days value fixed; for example, a loan
    // dated on the 1st of kToday's month gives 12.
    static Loans read() { return ReadLoans(*connection(), kToday); }
    // The raw Book_Onloan texts of every book in Book_ID order, so a comparison checks each book's
    // stored state and not what the lists show.
    static QStringList states()
    {
        QStringList all;
        Statement rows(*connection(), QStringLiteral("SELECT Book_Onloan FROM Book ORDER BY Book_ID"));
        while (rows.step())
            all << rows.columnString(0);
        return all;
    }
};

// Titles in the order ReadLoans returned them, so expectations also check the order.
QStringList Titles(const std::vector<LoanRow>& rows)
{
    QStringList titles;
    for (const LoanRow& row : rows)
        titles << row.title().toString();
    return titles;
}

// Reads the display text through the view's model, so it reflects the view's current sort and
// friend filter.
QString Cell(const QTreeView* list, int row, int column)
{
    return list->model()->index(row, column).data().toString();
}

int Count(const QTreeView* list)
{
    return list->model()->rowCount();
}

QStringList Titles(const QTreeView* list)
{
    QStringList titles;
    for (int row = 0; row < Count(list); ++row)
        titles << Cell(list, row, LoanListModel::ColTitle);
    return titles;
}

} // namespace

// With the state texts counted apart: an exact kLoanOut or kLoanIn puts a book in a list, while
// "loan out" in lower case and "at the binder's" are two other states. A blank or empty state is
// no loan at all.
TEST_F(LoansTest, EachTabListsItsStateWithTheDaysSinceAndOtherTextsAreCountedApart)
{
    lend(QStringLiteral("Lent a month ago"), QLatin1String(kLoanOut), QStringLiteral("Ann"),
         QStringLiteral("2026-11-13 00:00:00"));
    lend(QStringLiteral("Borrowed"), QLatin1String(kLoanIn), QStringLiteral("Бори́с"), QStringLiteral("2026-12-01"));
    lend(QStringLiteral("At home"), QLatin1String(kLoanNone), QString(), QString());
    lend(QStringLiteral("At the binder's"), QStringLiteral("at the binder's"), QString(), QString());
    // Differs from kLoanOut only in letter case, so it is expected among otherStates and not in
    // lentOut.
    lend(QStringLiteral("Lower case"), QStringLiteral("loan out"), QStringLiteral("Ann"), QStringLiteral("2026-12-01"));
    lend(QStringLiteral("Blank state"), QStringLiteral(" \t"), QString(), QString());
    lend(QStringLiteral("Empty state"), QString(), QString(), QString());
    lend(QStringLiteral("Lent when?"), QLatin1String(kLoanOut), QStringLiteral("Ann"), QStringLiteral("sometime"));
    // Has no friend, yet it is listed: the state alone decides the tab.
    lend(QStringLiteral("Lent long ago"), QLatin1String(kLoanOut), QString(), QStringLiteral("1901-02-03 00:00:00"));
    // Byte-order marks are characters of a stored text, of the title's and
    // of the author's beginning alike.
    const QString marked = QStringLiteral("\uFEFF\uFEFFMarked");
    lend(marked, QLatin1String(kLoanIn), QStringLiteral("Ann"), QStringLiteral("2026-12-01"));

    const Loans loans = read();
    // The three kLoanOut books come back in the order they were added.
    EXPECT_EQ(Titles(loans.lentOut), QStringList({"Lent a month ago", "Lent when?", "Lent long ago"}));
    EXPECT_EQ(Titles(loans.borrowed), QStringList({"Borrowed", marked}));
    EXPECT_EQ(loans.borrowed[1].author().toString(), marked + QStringLiteral(" Author"));
    // Two texts of the user's own; blank states are no loan.
    EXPECT_EQ(loans.otherStates, 2);

    const LoanRow& month = loans.lentOut[0];
    EXPECT_EQ(month.author().toString(), QStringLiteral("Lent a month ago Author"));
    EXPECT_EQ(month.friendName, QStringLiteral("Ann"));
    EXPECT_EQ(month.date, QDate(2026, 11, 13));
    // The stored time of day is dropped: a loan made a month before kToday gives 30 days, the
    // length of that month.
    EXPECT_EQ(month.days, 30);
    EXPECT_EQ(loans.borrowed[0].friendName, QStringLiteral("Бори́с"));
    EXPECT_EQ(loans.borrowed[0].days, 12);
    // A date that does not read: the text kept, no days.
    EXPECT_EQ(loans.lentOut[1].storedDate, QStringLiteral("sometime"));
    EXPECT_FALSE(loans.lentOut[1].date.has_value());
    EXPECT_FALSE(loans.lentOut[1].days.has_value());
    // Very old dates are counted in full, with the same arithmetic as QDate::daysTo.
    EXPECT_EQ(loans.lentOut[2].days, QDate(1901, 2, 3).daysTo(kToday));
}

TEST_F(LoansTest, TheCsvHasAHeaderAndOneQuotedRecordPerLoanLentOutFirst)
{
    lend(QStringLiteral("Borrowed"), QLatin1String(kLoanIn), QStringLiteral("Bob"), QStringLiteral("2026-12-01"));
    lend(QStringLiteral("Salt, \"Iron\""), QLatin1String(kLoanOut), QStringLiteral("Ann"),
         QStringLiteral("2026-11-13 10:20:30"));
    lend(QStringLiteral("No date"), QLatin1String(kLoanOut), QString(), QString());
    // The header and records end in CRLF. The title holding a comma is wrapped in quotes with its
    // own quotes doubled. The time of day is cut from the date, and a missing date leaves both
    // Loan Date and Days empty. Lent-out records come before borrowed ones, whatever order the
    // books were added in.
    EXPECT_EQ(LoansCsv(read()), QByteArray("State,Friend,Title,Loan Date,Days\r\n"
                                           "Loan Out,Ann,\"Salt, \"\"Iron\"\"\",2026-11-13,30\r\n"
                                           "Loan Out,,No date,,\r\n"
                                           "Loan In,Bob,Borrowed,2026-12-01,12\r\n"));
    // With no books left, only the header line remains.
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
    // Keyed by friend name: ofOurs counts kLoanOut books and ofTheirs counts kLoanIn books. Cleo's
    // book is kLoanNone, so Cleo gets no entry and the map holds two friends.
    const std::map<QString, FriendLoans> friends = LoansByFriend(*connection());
    ASSERT_EQ(friends.size(), 2u);
    EXPECT_EQ(friends.at(QStringLiteral("Ann")).ofOurs, 2);
    EXPECT_EQ(friends.at(QStringLiteral("Ann")).ofTheirs, 1);
    // A friend with only borrowed books still has an entry, with ofOurs at 0.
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

    // 999999 names no book. It neither throws nor stops the other two from being returned.
    MarkReturned(connection(), {books[0], books[2], 999999});
    EXPECT_EQ(states(), QStringList({"No Onloan", "Loan Out", "No Onloan", "Loan In"}));
    EXPECT_EQ(Titles(read().lentOut), QStringList({"Two"}));
    // All three of Ann's books still carry her name and the date, including the two just returned.
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Friend=?1 and Book_OnloanDate=?2"),
                        {QStringLiteral("Ann"), QStringLiteral("2026-12-01")}),
              3);
    EXPECT_EQ(Titles(read().borrowed), QStringList({"Other"}));
}

// LendBook throws for an id with no book, unlike MarkReturned, which passes over one.
TEST_F(LoansTest, LendWritesStateFriendAndDateAndRefusesABookThatIsGone)
{
    const qint64 book = lend(QStringLiteral("Atlas"), QLatin1String(kLoanNone), QString(), QString());
    LendBook(connection(), book, QStringLiteral("Zoë"), QDate(2026, 12, 3));
    const Loans loans = read();
    ASSERT_EQ(loans.lentOut.size(), 1u);
    EXPECT_EQ(loans.lentOut[0].friendName, QStringLiteral("Zoë"));
    EXPECT_EQ(loans.lentOut[0].date, QDate(2026, 12, 3));
    // From a loan on the 3rd to kToday on the 13th is 10 days.
    EXPECT_EQ(loans.lentOut[0].days, 10);

    // The failed call adds no loan: the count stays at one.
    EXPECT_THROW(LendBook(connection(), book + 100, QStringLiteral("Zoë"), kToday), DatabaseError);
    EXPECT_EQ(read().lentOut.size(), 1u);
}

// ---------------------------------------------------------------- the windows

namespace {

class LoansWindowTest : public LoansTest {
protected:
    // The overdue limit is kept in user settings. Removing it makes each window test start from
    // the default limit, which the first window test expects to be 30.
    void SetUp() override
    {
        LoansTest::SetUp();
        // Settings of this test's own.
        QSettings settings = UserSettings();
        settings.remove(QLatin1String(TForm_Loans::kOverdueSetting));
    }

    // One string per row, every column's text joined by '|', so a whole row is compared at once. A
    // row with no days ends in an empty field after the last '|'.
    static QStringList rows(const QTreeView* list)
    {
        QStringList all;
        for (int row = 0; row < Count(list); ++row) {
            QStringList texts;
            for (int column = 0; column < LoanListModel::ColumnCount; ++column)
                texts << Cell(list, row, column);
            all << texts.join(QLatin1Char('|'));
        }
        return all;
    }
    // The titles of the rows marked overdue: bold, with the warning sign,
    // and said so to a screen reader.
    static QStringList overdue(const QTreeView* list)
    {
        QStringList titles;
        const QAbstractItemModel* model = list->model();
        for (int row = 0; row < Count(list); ++row) {
            const bool bold = model->index(row, LoanListModel::ColTitle).data(Qt::FontRole).value<QFont>().bold();
            const bool sign =
                !model->index(row, LoanListModel::ColDays).data(Qt::DecorationRole).value<QIcon>().isNull();
            const bool said = model->index(row, LoanListModel::ColDays)
                                  .data(Qt::AccessibleTextRole)
                                  .toString()
                                  .contains(QLatin1String("overdue"));
            EXPECT_EQ(bold, sign) << Cell(list, row, 0).toStdString();
            EXPECT_EQ(bold, said) << Cell(list, row, 0).toStdString();
            if (bold)
                titles << Cell(list, row, LoanListModel::ColTitle);
        }
        return titles;
    }
    // Selects whole rows, so selectedRows() reports them. Titles not shown in the view are left
    // out.
    static void select(QTreeView* list, const QStringList& titles)
    {
        list->clearSelection();
        for (int row = 0; row < Count(list); ++row)
            if (titles.contains(Cell(list, row, LoanListModel::ColTitle)))
                list->selectionModel()->select(list->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The short date in the current locale, as the date column is expected to show it.
    static QString date(int year, int month, int day)
    {
        return QLocale().toString(QDate(year, month, day), QLocale::ShortFormat);
    }
};

} // namespace

// With the default limit of 30, the 45-day and 31-day loans are marked but the 10-day loan is not.
// The binder's book is the one other state reported under the lists.
TEST_F(LoansWindowTest, BothTabsListTheirLoansWithTheDaysAndMarkTheOverdueByTheLimitKept)
{
    lend(QStringLiteral("Forty-five days"), QLatin1String(kLoanOut), QStringLiteral("Ann"),
         QStringLiteral("2026-10-29"));
    lend(QStringLiteral("Ten days"), QLatin1String(kLoanOut), QStringLiteral("Bob"), QStringLiteral("2026-12-03"));
    lend(QStringLiteral("Some day"), QLatin1String(kLoanOut), QStringLiteral("Ann"), QStringLiteral("sometime"));
    lend(QStringLiteral("Thirty-one days"), QLatin1String(kLoanIn), QStringLiteral("Ann"),
         QStringLiteral("2026-11-12"));
    lend(QStringLiteral("At the binder's"), QStringLiteral("at the binder's"), QString(), QString());
    createForms();
    // The window counts days from FixedToday, so its days cells agree with ReadLoans at kToday.
    Form_Loans->FixedToday = kToday;

    // Through the toolbar's button: the window is modal.
    QStringList lentOut, borrowed, marked;
    QString other;
    // Runs once the modal loans window's event loop is going. Clicking Close ends that loop, so
    // trigger() below returns and the captured values can be checked.
    QTimer::singleShot(0, [&] {
        lentOut = rows(Form_Loans->ListView_LentOut);
        borrowed = rows(Form_Loans->ListView_Borrowed);
        marked = overdue(Form_Loans->ListView_LentOut) + overdue(Form_Loans->ListView_Borrowed);
        other = Form_Loans->Label_OtherLoanStates->text();
        Form_Loans->Button_LoansClose->click();
    });
    action("ToolButton_Loans")->trigger();
    // The longest loans first.
    EXPECT_EQ(lentOut, QStringList({"Forty-five days|Forty-five days Author|Ann|" + date(2026, 10, 29) + "|45",
                                    "Ten days|Ten days Author|Bob|" + date(2026, 12, 3) + "|10",
                                    "Some day|Some day Author|Ann|sometime|"}));
    EXPECT_EQ(borrowed, QStringList({"Thirty-one days|Thirty-one days Author|Ann|" + date(2026, 11, 12) + "|31"}));
    EXPECT_EQ(marked, QStringList({"Forty-five days", "Thirty-one days"}));
    EXPECT_EQ(other, QStringLiteral("1 more book has a loan state of its own, neither \"Loan Out\" nor \"Loan In\"; it "
                                    "is not listed."));

    // The limit moves the mark, and is kept for the next time.
    Form_Loans->show();
    // The limit starts at the default, since SetUp removed any saved value.
    EXPECT_EQ(Form_Loans->SpinBox_OverdueDays->value(), 30);
    Form_Loans->SpinBox_OverdueDays->setValue(40);
    EXPECT_EQ(overdue(Form_Loans->ListView_LentOut) + overdue(Form_Loans->ListView_Borrowed),
              QStringList{"Forty-five days"});
    // At a limit of 5, the 10-day loan becomes overdue too. Hiding and showing again keeps 5, so
    // the value outlives the window being shown.
    Form_Loans->SpinBox_OverdueDays->setValue(5);
    EXPECT_EQ(overdue(Form_Loans->ListView_LentOut), QStringList({"Forty-five days", "Ten days"}));
    Form_Loans->hide();
    Form_Loans->show();
    EXPECT_EQ(Form_Loans->SpinBox_OverdueDays->value(), 5);

    // Every column sorts; a date that does not read counts as the oldest.
    QTreeView* list = Form_Loans->ListView_LentOut;
    // Ascending by date puts the unreadable date first, as if it were the oldest.
    list->sortByColumn(LoanListModel::ColDate, Qt::AscendingOrder);
    EXPECT_EQ(Titles(list), QStringList({"Some day", "Forty-five days", "Ten days"}));
    list->sortByColumn(LoanListModel::ColFriend, Qt::DescendingOrder);
    EXPECT_EQ(Cell(list, 0, LoanListModel::ColFriend), QStringLiteral("Bob"));
    list->sortByColumn(LoanListModel::ColTitle, Qt::AscendingOrder);
    EXPECT_EQ(Titles(list), QStringList({"Forty-five days", "Some day", "Ten days"}));

    // One friend's loans.
    QComboBox* friends = Form_Loans->ComboBox_LoanFriend;
    // Picking a friend filters both tabs: Bob has one book lent out and none borrowed. Index 0
    // shows every friend's loans again.
    friends->setCurrentIndex(friends->findText(QStringLiteral("Bob")));
    EXPECT_EQ(Titles(list), QStringList{"Ten days"});
    EXPECT_EQ(Count(Form_Loans->ListView_Borrowed), 0);
    friends->setCurrentIndex(0);
    EXPECT_EQ(Count(list), 3);
    Form_Loans->hide();
}

// Also checks that the main window's book list and details panel follow each return, and that a
// failed return leaves everything as it was.
TEST_F(LoansWindowTest, ReturnedEndsTheSelectedLoansOrNoneAndTheMainWindowFollows)
{
    lend(QStringLiteral("One"), QLatin1String(kLoanOut), QStringLiteral("Ann"), QStringLiteral("2026-12-01"));
    const qint64 two =
        lend(QStringLiteral("Two"), QLatin1String(kLoanOut), QStringLiteral("Ann"), QStringLiteral("2026-11-01"));
    // A pasted page for a title: the cell shows its beginning.
    const QString page(5000, QChar(0x0416));
    // A title of 5000 copies of one character. The cell is expected to show its first 1000.
    lend(page, QLatin1String(kLoanOut), QStringLiteral("Bob"), QStringLiteral("2026-12-01"));
    lend(QStringLiteral("Four"), QLatin1String(kLoanOut), QStringLiteral("Ann"), QStringLiteral("2026-12-10"));
    createForms();
    action("ToolButton_Details")->trigger();
    // Book Two is selected in the main list, so the details panel follows its state through the
    // returns below.
    list()->selectRow(rowOfTitle(QStringLiteral("Two")));
    ViewBookPanel* details = Form_Main->Panel_ViewBook;
    ASSERT_EQ(details->Edit_ViewBook_Onloan->text(), QLatin1String(kLoanOut));

    Form_Loans->FixedToday = kToday;
    // The model keeps its word to the views through every change below.
    const QAbstractItemModelTester tester(Form_Loans->LentOutModel,
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    Form_Loans->show();
    QTreeView* lent = Form_Loans->ListView_LentOut;
    // Longest loans first: Two at 42 days, then the 12-day loans, then Four at 3 days.
    EXPECT_EQ(Titles(lent), QStringList({"Two", "One", page.left(1000), "Four"}));
    QComboBox* friends = Form_Loans->ComboBox_LoanFriend;
    friends->setCurrentIndex(friends->findText(QStringLiteral("Ann")));
    lent->sortByColumn(LoanListModel::ColTitle, Qt::AscendingOrder);
    // Returned stays off until at least one row is selected.
    EXPECT_FALSE(Form_Loans->Button_Returned->isEnabled());
    select(lent, {QStringLiteral("One"), QStringLiteral("Two")});
    ASSERT_TRUE(Form_Loans->Button_Returned->isEnabled());
    // Sorting again keeps the books selected.
    lent->sortByColumn(LoanListModel::ColDays, Qt::DescendingOrder);
    ASSERT_EQ(Titles(lent), QStringList({"Two", "One", "Four"}));
    QStringList selected;
    for (const QModelIndex& index : lent->selectionModel()->selectedRows())
        selected << index.data().toString();
    selected.sort();
    EXPECT_EQ(selected, QStringList({"One", "Two"}));

    // The engine refuses the second: neither is returned, and it is said.
    connection()->exec(("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON Book WHEN OLD.Book_ID = " +
                        QByteArray::number(two) + " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                           .constData());
    // The click fails on book Two. One error is shown, no state in the database or the main list
    // changes, and the three rows stay in the view.
    Form_Loans->Button_Returned->click();
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    EXPECT_EQ(states(), QStringList({"Loan Out", "Loan Out", "Loan Out", "Loan Out"}));
    EXPECT_EQ(Count(lent), 3);
    EXPECT_EQ(column(ColOnloan), QStringList({"Loan Out", "Loan Out", "Loan Out", "Loan Out"}));
    connection()->exec("DROP TRIGGER refuse");

    // The selection survived the failed click, so this click returns One and Two. The filter stays
    // on Ann and, with the rows gone, Returned is off again.
    Form_Loans->Button_Returned->click();
    EXPECT_EQ(states(), QStringList({"No Onloan", "No Onloan", "Loan Out", "Loan Out"}));
    EXPECT_EQ(Titles(lent), QStringList{"Four"});
    EXPECT_EQ(friends->currentText(), QStringLiteral("Ann"));
    EXPECT_FALSE(Form_Loans->Button_Returned->isEnabled());
    // The friend's last loan back: the friend leaves the picker, every loan shows.
    select(lent, {QStringLiteral("Four")});
    Form_Loans->Button_Returned->click();
    EXPECT_EQ(friends->currentIndex(), 0);
    EXPECT_EQ(friends->findText(QStringLiteral("Ann")), -1);
    EXPECT_EQ(Titles(lent), QStringList{page.left(1000)});
    Form_Loans->hide();
    // The list's rows and the details panel of the selected book.
    EXPECT_EQ(column(ColOnloan), QStringList({"No Onloan", "No Onloan", "Loan Out", "No Onloan"}));
    EXPECT_EQ(details->Edit_ViewBook_Onloan->text(), QLatin1String(kLoanNone));

    // Shown again, the window reads the same.
    Form_Loans->show();
    EXPECT_EQ(Titles(lent), QStringList{page.left(1000)});
    // The "all" entry at index 0 plus Bob: Ann does not come back when the window is shown again.
    EXPECT_EQ(friends->count(), 2);
    Form_Loans->hide();
}

// The lend item in the main list's context menu is on only when exactly one book is selected.
TEST_F(LoansWindowTest, LendFromTheListsMenuWritesStateFriendAndDate)
{
    const qint64 book = lend(QStringLiteral("Atlas"), QLatin1String(kLoanNone), QString(), QString());
    lend(QStringLiteral("Other"), QLatin1String(kLoanNone), QString(), QString());
    {
        // A friend inserted straight into the Friend table, so the lend dialog has one name to
        // offer.
        Statement add(*connection(), QStringLiteral("INSERT INTO Friend (Friend_Name) VALUES ('Priya')"));
        add.step();
    }
    createForms();
    action("ToolButton_Details")->trigger();
    // Nothing selected, or two books: the menu's item is off.
    QMenu* menu = Form_Main->PopupMenu_ListView_Book;
    QAction* lendAction = action("LendBook1");
    ASSERT_TRUE(menu->actions().contains(lendAction));
    EXPECT_FALSE(lendAction->isEnabled());
    clickRow(0);
    clickRow(1, Qt::ControlModifier);
    EXPECT_FALSE(lendAction->isEnabled());

    list()->selectOnly(rowOfTitle(QStringLiteral("Atlas")));
    // First with no friend given: said, nothing written; then to a friend of the list.
    ASSERT_TRUE(lendAction->isEnabled());
    QStringList friendsOffered;
    bool shown = false;
    // Inside the lend dialog: the first OK, with no friend, shows a message and writes nothing
    // while the dialog stays open. The second OK, with a friend typed and a date set, writes the
    // loan and closes the dialog.
    QTimer::singleShot(0, [&] {
        shown = true;
        QComboBox* friendBox = Form_Lend->ComboBox_LendFriend;
        for (int i = 0; i < friendBox->count(); ++i)
            friendsOffered << friendBox->itemText(i);
        Form_Lend->Button_LendOk->click();
        TypeInto(friendBox->lineEdit(), QStringLiteral("Zoë"));
        Form_Lend->DateEdit_LendDate->setDate(QDate(2026, 12, 3));
        Form_Lend->Button_LendOk->click();
    });
    lendAction->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(friendsOffered, QStringList{"Priya"});
    EXPECT_EQ(prompt.texts(QStringLiteral("message")), QStringList{"Whom is the book lent to? Type or pick a name."});
    const Loans loans = ReadLoans(*connection(), kToday);
    ASSERT_EQ(loans.lentOut.size(), 1u);
    EXPECT_EQ(loans.lentOut[0].book, book);
    EXPECT_EQ(loans.lentOut[0].friendName, QStringLiteral("Zoë"));
    EXPECT_EQ(loans.lentOut[0].date, QDate(2026, 12, 3));
    // The main list and the details panel show the new loan without being reloaded.
    EXPECT_EQ(column(ColOnloan), QStringList({"Loan Out", "No Onloan"}));
    EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Friend->text(), QStringLiteral("Zoë"));
    // The filter finds it by its new friend.
    auto* filter = Form_Main->findChild<QLineEdit*>(QStringLiteral("Edit_Filter"));
    // Lower-case "zoe" without the diaeresis is expected to find the book by its friend's name.
    filter->setText(QStringLiteral("zoe"));
    EXPECT_EQ(column(ColTitle), QStringList{"Atlas"});
}

// Each lend adds a name to the Friend table only if no listed name matches it apart from letter
// case and surrounding blanks.
TEST_F(LoansWindowTest, AFriendNamedInLendJoinsTheFriendListOnceAndTheNextLendCompletesIt)
{
    for (const char* title : {"Atlas", "Bible", "Codex", "Diary"})
        lend(QLatin1String(title), QLatin1String(kLoanNone), QString(), QString());
    {
        Statement add(*connection(), QStringLiteral("INSERT INTO Friend (Friend_Name) VALUES ('Priya')"));
        add.step();
    }
    createForms();
    action("ToolButton_Details")->trigger();
    const auto friends = [] {
        QStringList names;
        Statement rows(*connection(), QStringLiteral("SELECT Friend_Name FROM Friend ORDER BY Friend_ID"));
        while (rows.step())
            names << rows.columnString(0);
        return names;
    };
    // Lends a book through the form, typing `keys` into the friend box: what
    // the box offered, and what it showed when Lend was pressed.
    struct Lent {
        QStringList offered;
        QString typed;
    };
    // Selects one book by title, queues the dialog work and triggers the menu item. Names holding
    // a character below 0x20 are pasted through the clipboard, since key clicks cannot bring them.
    // The box's text is captured just before OK, so completion shows in typed.
    const auto lendVia = [this](const char* title, const QString& keys) {
        Lent lent;
        list()->selectOnly(rowOfTitle(QLatin1String(title)));
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = true;
            QComboBox* friendBox = Form_Lend->ComboBox_LendFriend;
            for (int i = 0; i < friendBox->count(); ++i)
                lent.offered << friendBox->itemText(i);
            if (std::any_of(keys.cbegin(), keys.cend(), [](QChar c) { return c.unicode() < 0x20; })) {
                QApplication::clipboard()->setText(keys); // pasted, as keys cannot bring them
                friendBox->lineEdit()->setFocus();
                QTest::keyClick(friendBox->lineEdit(), Qt::Key_V, Qt::ControlModifier);
                EXPECT_EQ(friendBox->currentText(), keys);
            } else {
                TypeInto(friendBox->lineEdit(), keys);
            }
            lent.typed = friendBox->currentText();
            Form_Lend->Button_LendOk->click();
        });
        action("LendBook1")->trigger();
        EXPECT_TRUE(shown);
        return lent;
    };
    // Only Priya is offered the first time. Anna Schmidt is then appended to the Friend table.
    EXPECT_EQ(lendVia("Atlas", QStringLiteral("Anna Schmidt")).offered, QStringList{"Priya"});
    EXPECT_EQ(friends(), QStringList({"Priya", "Anna Schmidt"}));
    // A name of the list in other letters or with blanks around is no new friend.
    lendVia("Bible", QStringLiteral("PRIYA "));
    EXPECT_EQ(friends(), QStringList({"Priya", "Anna Schmidt"}));
    // The next Lend offers the new friend and completes it from its beginning.
    const Lent third = lendVia("Codex", QStringLiteral("Anna"));
    EXPECT_EQ(third.offered, QStringList({"Priya", "Anna Schmidt"}));
    EXPECT_EQ(third.typed, QStringLiteral("Anna Schmidt"));
    // Control characters pasted with a name are not kept.
    lendVia("Diary", QStringLiteral("Bo\ab"));
    EXPECT_EQ(friends(), QStringList({"Priya", "Anna Schmidt", "Bob"}));
    const Loans loans = ReadLoans(*connection(), kToday);
    QStringList lentTo;
    for (const LoanRow& row : loans.lentOut)
        lentTo << row.friendName;
    EXPECT_EQ(lentTo, QStringList({"Anna Schmidt", "PRIYA", "Anna Schmidt", "Bob"}));
    // None of the four lends showed any prompt.
    EXPECT_TRUE(prompt.shown().empty());
}

// The friend list shows each friend's kLoanOut count under "Lent" in column 2 and kLoanIn count
// under "Borrowed" in column 3. A friend with no books shows 0 and 0.
TEST_F(LoansWindowTest, TheFriendListShowsWhatEachFriendHasOfOursAndWeOfTheirs)
{
    for (const char* name : {"Ann", "Bob"}) {
        Statement add(*connection(), QStringLiteral("INSERT INTO Friend (Friend_Name) VALUES (?1)"));
        add.bindText(1, QByteArray(name));
        add.step();
    }
    lend(QStringLiteral("One"), QLatin1String(kLoanOut), QStringLiteral("Ann"), QStringLiteral("2026-12-01"));
    lend(QStringLiteral("Two"), QLatin1String(kLoanOut), QStringLiteral("Ann"), QStringLiteral("2026-12-01"));
    lend(QStringLiteral("Three"), QLatin1String(kLoanIn), QStringLiteral("Ann"), QStringLiteral("2026-12-01"));
    createForms();
    Form_Friend->show();
    // The list is found by object name, so a renamed widget fails here rather than crashing below.
    QTreeWidget* friends = Form_Friend->findChild<QTreeWidget*>(QStringLiteral("ListView_Friend"));
    ASSERT_NE(friends, nullptr);
    QStringList shown;
    for (int i = 0; i < friends->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = friends->topLevelItem(i);
        shown << row->text(0) + QLatin1Char('|') + row->text(2) + QLatin1Char('|') + row->text(3);
    }
    EXPECT_EQ(shown, QStringList({"Ann|2|1", "Bob|0|0"}));
    EXPECT_EQ(friends->headerItem()->text(2), QStringLiteral("Lent"));
    EXPECT_EQ(friends->headerItem()->text(3), QStringLiteral("Borrowed"));
    Form_Friend->hide();
}
