#include "loans/loans.h"

#include "database/connection.h"
#include "database/date_text.h"
#include "database/errors.h"
#include "database/vocabularies.h"
#include "transfer/csv.h"

#include <QBuffer>
#include <QHash>

Loans ReadLoans(Connection& connection, const QDate& today)
{
    Loans loans;
    Statement rows(connection,
                   QStringLiteral("SELECT Book_ID, Book_Onloan, Book_Title, Book_Author, Book_Friend, "
                                  "Book_OnloanDate FROM Book WHERE Book_Onloan IN (?1, ?2) ORDER BY rowid"));
    rows.bindText(1, QByteArray(kLoanOut));
    rows.bindText(2, QByteArray(kLoanIn));
    // Many books share a loan date: each text is read once.
    QHash<QString, std::optional<QDate>> dates;
    while (rows.step()) {
        LoanRow row;
        row.book = rows.columnInt64(0);
        row.title = rows.columnString(2);
        row.author = rows.columnString(3);
        row.friendName = rows.columnString(4);
        row.storedDate = rows.columnString(5);
        auto known = dates.constFind(row.storedDate);
        if (known == dates.constEnd()) {
            const std::optional<QDateTime> read = TextToDateTime(row.storedDate);
            known = dates.insert(row.storedDate, read ? std::optional<QDate>(read->date()) : std::nullopt);
        }
        row.date = *known;
        if (row.date)
            row.days = row.date->daysTo(today);
        (LoanStateOf(rows.columnString(1)) == LoanState::Out ? loans.lentOut : loans.borrowed)
            .push_back(std::move(row));
    }
    Statement others(connection, QStringLiteral("SELECT count(*) FROM Book WHERE Book_Onloan NOT IN (?1, ?2, ?3) "
                                                "AND trim(Book_Onloan, ' ' || char(9, 10, 13)) <> ''"));
    others.bindText(1, QByteArray(kLoanNone));
    others.bindText(2, QByteArray(kLoanIn));
    others.bindText(3, QByteArray(kLoanOut));
    if (others.step())
        loans.otherStates = others.columnInt64(0);
    return loans;
}

std::map<QString, FriendLoans> LoansByFriend(Connection& connection)
{
    std::map<QString, FriendLoans> friends;
    Statement rows(connection, QStringLiteral("SELECT Book_Friend, Book_Onloan, count(*) FROM Book "
                                              "WHERE Book_Onloan IN (?1, ?2) GROUP BY Book_Friend, Book_Onloan"));
    rows.bindText(1, QByteArray(kLoanOut));
    rows.bindText(2, QByteArray(kLoanIn));
    while (rows.step()) {
        FriendLoans& counts = friends[rows.columnString(0)];
        (LoanStateOf(rows.columnString(1)) == LoanState::Out ? counts.ofOurs : counts.ofTheirs) += rows.columnInt64(2);
    }
    return friends;
}

void MarkReturned(const std::shared_ptr<Connection>& connection, const std::vector<qint64>& books)
{
    Transaction writing(connection);
    Statement update(*connection, QStringLiteral("UPDATE Book SET Book_Onloan=?1 WHERE Book_ID=?2"));
    for (const qint64 book : books) {
        update.bindText(1, QByteArray(kLoanNone));
        update.bindInt64(2, book);
        update.step();
        update.reset();
    }
    writing.commit();
}

void LendBook(const std::shared_ptr<Connection>& connection, qint64 book, const QString& friendName, const QDate& date)
{
    Transaction writing(connection);
    Statement present(*connection, QStringLiteral("SELECT count(*) FROM Book WHERE Book_ID=?1"));
    present.bindInt64(1, book);
    if (!present.step() || present.columnInt64(0) == 0)
        throw DatabaseError(QStringLiteral("The book to lend is no longer in the catalogue"));
    Statement update(*connection, QStringLiteral("UPDATE Book SET Book_Onloan=?1, Book_Friend=?2, "
                                                 "Book_OnloanDate=?3 WHERE Book_ID=?4"));
    update.bindText(1, QByteArray(kLoanOut));
    update.bindText(2, friendName.toUtf8());
    update.bindText(3, PickedDateToText(date, DatePickerTime()).toUtf8());
    update.bindInt64(4, book);
    update.step();
    writing.commit();
}

QByteArray LoansCsv(const Loans& loans)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    Csv::Writer csv(&buffer);
    csv.writeRecord({QStringLiteral("State"), QStringLiteral("Friend"), QStringLiteral("Title"),
                     QStringLiteral("Loan Date"), QStringLiteral("Days")});
    for (const auto* rows : {&loans.lentOut, &loans.borrowed})
        for (const LoanRow& row : *rows)
            csv.writeRecord({QLatin1String(rows == &loans.lentOut ? kLoanOut : kLoanIn), row.friendName, row.title,
                             row.date ? row.date->toString(Qt::ISODate) : QString(),
                             row.days ? QString::number(*row.days) : QString()});
    return out;
}
