#pragma once

// The books on loan: those lent out ("Loan Out") and those borrowed ("Loan
// In"), with the friend, the loan date and the days since; how many books
// each friend has of ours and we have of theirs; and the two writes that end
// and make a loan.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class Connection;

struct LoanRow {
    qint64 book = 0;
    // The title and the author, held in one text (a window of ten thousand
    // loans makes half as many).
    QStringView title() const { return QStringView(texts_).left(titleLength_); }
    QStringView author() const { return QStringView(texts_).mid(titleLength_); }
    void setTexts(QStringView title, QStringView author);
    // The same from stored UTF-8 bytes, every character kept (see StoredText).
    void setStoredTexts(QByteArrayView title, QByteArrayView author);
    QString friendName;
    QString storedDate;         // the loan date as the catalogue holds it
    std::optional<QDate> date;  // that text read in the catalogue's forms
    std::optional<qint64> days; // from the loan date to today

private:
    QString texts_;
    qsizetype titleLength_ = 0;
};

struct Loans {
    std::vector<LoanRow> lentOut;  // in the store's order
    std::vector<LoanRow> borrowed; // in the store's order
    // Books whose loan state is a text of the user's own, none of the three
    // states (a blank state is no loan and is not counted).
    qint64 otherStates = 0;
};

// Every loan of the catalogue, through the caller's connection; the loan
// dates read in the open catalogue's forms, the days counted to `today`.
Loans ReadLoans(Connection& connection, const QDate& today);

// How many books each friend (by the name the books carry) has of ours and
// we have of theirs; friends with neither are not listed.
struct FriendLoans {
    qint64 ofOurs = 0;   // lent out to the friend
    qint64 ofTheirs = 0; // borrowed from the friend
};
std::map<QString, FriendLoans> LoansByFriend(Connection& connection);

// Sets every one of the books to "No Onloan", in one transaction: on a
// failure none of them changes, and the failure is thrown. The friend and
// the loan date stay as they were. Books that are gone are passed over.
void MarkReturned(const std::shared_ptr<Connection>& connection, const std::vector<qint64>& books);

// Lends a book: its loan state "Loan Out", the friend and the loan date (at
// the date pickers' time of day, in the catalogue's form), and the friend
// added to the friend list when the list has no such name (name_lists.h), in
// one transaction. Throws DatabaseError when the book is gone.
void LendBook(const std::shared_ptr<Connection>& connection, qint64 book, const QString& friendName, const QDate& date);

// The loans as comma-separated values for scripts: a header, then a record
// per loan, lent out first: state, friend, title, loan date (yyyy-mm-dd, ""
// when it does not read) and days since (likewise). When `spreadsheetSafe`,
// a title or friend a spreadsheet would run as a formula is written as
// ="text", as the spreadsheet-safe export writes it.
QByteArray LoansCsv(const Loans& loans, bool spreadsheetSafe = false);
