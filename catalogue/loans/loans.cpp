#include "loans/loans.h"

#include "database/name_lists.h"
#include "database/connection.h"
#include "database/date_text.h"
#include "database/errors.h"
#include "database/vocabularies.h"
#include "transfer/book_transfer.h"
#include "transfer/csv.h"

#include <QBuffer>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>

void LoanRow::setTexts(QStringView title, QStringView author)
{
    // The texts may be this row's own: made apart, then taken.
    QString texts;
    texts.reserve(title.size() + author.size());
    texts.append(title);
    texts.append(author);
    texts_ = std::move(texts);
    titleLength_ = title.size();
}

void LoanRow::setStoredTexts(QByteArrayView title, QByteArrayView author)
{
    // Every byte-order mark is a character of the text, not a mark of the
    // encoding; each text is read on its own.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // A UTF-8 text never has more UTF-16 units than bytes.
    texts_ = QString(title.size() + author.size(), Qt::Uninitialized);
    QChar* end = utf8.appendToBuffer(texts_.data(), title);
    titleLength_ = end - texts_.constData();
    end = utf8.appendToBuffer(end, author);
    texts_.truncate(end - texts_.constData());
}

Loans ReadLoans(Connection& connection, const QDate& today)
{
    Loans loans;
    // A statement per state: the index on the state gives each one's rows in
    // the store's order, with nothing to sort.
    Statement rows(connection, QStringLiteral("SELECT Book_ID, Book_Title, Book_Author, Book_Friend, Book_OnloanDate "
                                              "FROM Book WHERE Book_Onloan = ?1 ORDER BY rowid"));
    // Many books share a loan date and a friend: each text is made and read
    // once, and the rows share it.
    struct Date {
        QString text;
        std::optional<QDate> date;
    };
    QHash<QByteArray, Date> dates;
    QHash<QByteArray, QString> friends;
    Statement count(connection, QStringLiteral("SELECT count(*) FROM Book WHERE Book_Onloan = ?1"));
    for (const auto& [state, list] : {std::pair{kLoanOut, &loans.lentOut}, std::pair{kLoanIn, &loans.borrowed}}) {
        count.bindText(1, QByteArray(state));
        if (count.step())
            list->reserve(static_cast<std::size_t>(count.columnInt64(0)));
        count.reset();
        rows.bindText(1, QByteArray(state));
        while (rows.step()) {
            LoanRow row;
            row.book = rows.columnInt64(0);
            int titleLength = 0;
            const char* title = rows.columnText(1, &titleLength);
            int authorLength = 0;
            const char* author = rows.columnText(2, &authorLength);
            row.setStoredTexts(QByteArrayView(title, titleLength), QByteArrayView(author, authorLength));
            int length = 0;
            const char* text = rows.columnText(3, &length);
            auto name = friends.constFind(QByteArray::fromRawData(text, length));
            if (name == friends.constEnd())
                name = friends.insert(QByteArray(text, length), StoredText(text, length));
            row.friendName = *name;
            text = rows.columnText(4, &length);
            auto known = dates.constFind(QByteArray::fromRawData(text, length));
            if (known == dates.constEnd()) {
                Date date{StoredText(text, length), std::nullopt};
                if (const std::optional<QDateTime> read = TextToDateTime(date.text))
                    date.date = read->date();
                known = dates.insert(QByteArray(text, length), std::move(date));
            }
            row.storedDate = known->text;
            row.date = known->date;
            if (row.date)
                row.days = row.date->daysTo(today);
            list->push_back(std::move(row));
        }
        rows.reset();
    }
    // The states of the user's own, through the index: every state that
    // sorts apart from the three, less the blank ones.
    Statement others(connection, QStringLiteral("SELECT count(*) FROM Book WHERE (Book_Onloan < ?1 "
                                                "OR (Book_Onloan > ?1 AND Book_Onloan < ?2) "
                                                "OR (Book_Onloan > ?2 AND Book_Onloan < ?3) OR Book_Onloan > ?3) "
                                                "AND trim(Book_Onloan, ' ' || char(9, 10, 13)) <> ''"));
    // The three in the order the index keeps them.
    std::vector<QByteArray> three{kLoanNone, kLoanIn, kLoanOut};
    std::sort(three.begin(), three.end());
    for (int i = 0; i < 3; ++i)
        others.bindText(i + 1, three[i]);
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
    // In the keys' order the rows are written page after page, not in the
    // order of a sorted list, which reads and writes the store at random.
    std::vector<qint64> inOrder = books;
    std::sort(inOrder.begin(), inOrder.end());
    Transaction writing(connection);
    Statement update(*connection, QStringLiteral("UPDATE Book SET Book_Onloan=?1 WHERE Book_ID=?2"));
    for (const qint64 book : inOrder) {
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
    NameListWriter(*connection, QStringLiteral("Friend")).add(friendName);
    writing.commit();
}

QByteArray LoansCsv(const Loans& loans, bool spreadsheetSafe)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    Csv::Writer csv(&buffer);
    auto cell = [spreadsheetSafe](const QString& text) {
        return spreadsheetSafe ? SpreadsheetSafeCell(text, false) : text;
    };
    csv.writeRecord({QStringLiteral("State"), QStringLiteral("Friend"), QStringLiteral("Title"),
                     QStringLiteral("Loan Date"), QStringLiteral("Days")});
    for (const auto* rows : {&loans.lentOut, &loans.borrowed})
        for (const LoanRow& row : *rows)
            csv.writeRecord({QLatin1String(rows == &loans.lentOut ? kLoanOut : kLoanIn), cell(row.friendName),
                             cell(row.title().toString()), row.date ? row.date->toString(Qt::ISODate) : QString(),
                             row.days ? QString::number(*row.days) : QString()});
    return out;
}
