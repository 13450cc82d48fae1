/*
 * Applies one set of column texts to many book rows inside a transaction and records each row's
 * previous values, so the change can be taken back. SetBookColumns checks the columns, reads each
 * row's old values, updates the row and may add the friend name. The BooksChange it returns is
 * what UndoBooksChange later takes. Undo first checks that every row still holds the set texts,
 * then binds the old values back through BindStoredValue, the reverse of StoredValueOf.
 * GoneCategories snapshots the category keys inside that same transaction to decide which rows
 * move to the top category.
 */
#include "bulk_edit/book_changes.h"

#include "database/category_links.h"
#include "database/connection.h"
#include "database/errors.h"
#include "database/name_lists.h"
#include "widgets/line_boxes.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

// These are the only column names ever spliced into statement text, and IsBulkColumn matches
// exactly against these ten.
const char* const kBulkColumns[] = {"Book_Category_ID", "Book_Category_Name", "Book_Author", "Book_Publisher",
                                    "Book_Language",    "Book_IsReaded",      "Book_Review", "Book_Onloan",
                                    "Book_Friend",      "Book_OnloanDate"};

} // namespace

bool IsBulkColumn(const QString& column)
{
    return std::any_of(std::begin(kBulkColumns), std::end(kBulkColumns),
                       [&column](const char* bulk) { return column == QLatin1String(bulk); });
}

StoredValue StoredValueOf(const Statement& row, int column)
{
    StoredValue value;
    // NULL keeps the default Null kind and a blob is kept as Bytes. Every other stored kind is
    // kept as Text from the column's bytes, so BindStoredValue writes it back as text.
    switch (row.columnKind(column)) {
    case Statement::Kind::Null:
        break;
    case Statement::Kind::Blob:
        value.kind = StoredValue::Kind::Bytes;
        value.bytes = row.columnBytes(column);
        break;
    default:
        value.kind = StoredValue::Kind::Text;
        value.bytes = row.columnBytes(column);
        break;
    }
    return value;
}

void BindStoredValue(Statement& statement, int parameter, const StoredValue& value)
{
    switch (value.kind) {
    case StoredValue::Kind::Null:
        statement.bindNull(parameter);
        break;
    case StoredValue::Kind::Bytes:
        statement.bindBlob(parameter, value.bytes);
        break;
    case StoredValue::Kind::Text:
        statement.bindText(parameter, value.bytes);
        break;
    }
}

// Each key is written as decimal text, e.g. book 42 becomes "42".
std::unordered_set<std::string> KeysOf(const BooksChange& change)
{
    std::unordered_set<std::string> keys;
    keys.reserve(change.before.size());
    for (const BooksChange::Before& book : change.before)
        keys.insert(std::to_string(book.book));
    return keys;
}

BooksChange SetBookColumns(const std::shared_ptr<Connection>& connection, std::vector<qint64> books,
                           std::vector<ColumnText> set)
{
    BooksChange change;
    // An empty set changes nothing and returns a change with no books, which UndoBooksChange then
    // treats as nothing to take back.
    if (set.empty())
        return change;
    // Column names become statement text: only ours.
    QStringList columns;
    QStringList assignments;
    for (const ColumnText& column : set) {
        // A name outside the bulk list, or one given twice, throws before any transaction or
        // statement exists.
        if (!IsBulkColumn(column.column) || columns.contains(column.column))
            throw DatabaseError(
                QStringLiteral("\"%1\" is not a field that can be set on many books at once").arg(column.column));
        columns << column.column;
        // Parameters are numbered by position. For example, Book_Author then Book_Onloan give
        // "Book_Author=?1, Book_Onloan=?2", and the key goes to ?3.
        assignments << QStringLiteral("%1=?%2").arg(column.column).arg(assignments.size() + 1);
    }
    const int keyParameter = static_cast<int>(set.size()) + 1;
    // In the keys' order the rows are read and written page after page.
    std::sort(books.begin(), books.end());
    // Duplicates are removed after sorting, e.g. {7, 3, 7} becomes {3, 7}, so no book is recorded
    // twice.
    books.erase(std::unique(books.begin(), books.end()), books.end());

    Transaction writing(connection);
    Statement read(*connection,
                   QStringLiteral("SELECT %1 FROM Book WHERE Book_ID=?1").arg(columns.join(QLatin1String(", "))));
    Statement update(*connection, QStringLiteral("UPDATE Book SET %1 WHERE Book_ID=?%2")
                                      .arg(assignments.join(QLatin1String(", ")))
                                      .arg(keyParameter));
    std::vector<QByteArray> texts;
    texts.reserve(set.size());
    // The texts are converted once and bound again for every book.
    for (const ColumnText& column : set)
        texts.push_back(column.text.toUtf8());
    change.before.reserve(books.size());
    for (const qint64 book : books) {
        read.bindInt64(1, book);
        // A key with no row is skipped and gets no Before entry, so undo never touches it.
        if (!read.step()) {
            read.reset();
            continue;
        }
        BooksChange::Before before;
        before.book = book;
        before.values.reserve(set.size());
        // Old values are taken before the update, in the order of set, which undo relies on to
        // pair each value with its column.
        for (int i = 0; i < static_cast<int>(set.size()); ++i)
            before.values.push_back(StoredValueOf(read, i));
        read.reset();
        for (int i = 0; i < static_cast<int>(texts.size()); ++i)
            update.bindText(i + 1, texts[static_cast<std::size_t>(i)]);
        update.bindInt64(keyParameter, book);
        update.step();
        update.reset();
        change.before.push_back(std::move(before));
    }
    // A friend the books are lent to or borrowed from joins the friend list.
    for (const ColumnText& column : set)
        if (column.column == QLatin1String("Book_Friend") && !change.before.empty())
            change.addedFriend = NameListWriter(*connection, QStringLiteral("Friend")).add(column.text);
    // Commit comes only after every update and the friend addition have run. The by-value set is
    // moved into the result only afterwards.
    writing.commit();
    change.set = std::move(set);
    return change;
}

GoneCategories::GoneCategories(Connection& connection)
{
    // Every category key is collected. Key 1 is the top category, and its name bytes are kept so
    // they can be written next to its key.
    Statement rows(connection, QStringLiteral("SELECT Category_ID, Category_Name FROM Category"));
    while (rows.step()) {
        categories_.insert(rows.columnInt64(0));
        if (rows.columnInt64(0) == 1) {
            hasTop_ = true;
            topName_ = rows.columnBytes(1);
        }
    }
}

bool GoneCategories::refiles(const StoredValue& filed) const
{
    // No top category, or a NULL field, means no refiling.
    if (!hasTop_ || filed.kind == StoredValue::Kind::Null)
        return false;
    const std::optional<qint64> key =
        CategoryKeyFromText(std::string_view(filed.bytes.constData(), static_cast<std::size_t>(filed.bytes.size())));
    // Text that parses to no key yields false, so such a field stays as it is. A parsed key
    // missing from the snapshot yields true.
    return key && categories_.count(*key) == 0;
}

qint64 UndoBooksChange(const std::shared_ptr<Connection>& connection, const BooksChange& change)
{
    // With nothing set or no book reached, the store is left as it is and 0 is returned.
    if (change.set.empty() || change.before.empty())
        return 0;
    QStringList columns;
    QStringList assignments;
    for (const ColumnText& column : change.set) {
        // Only the bulk-column check is repeated here, before the names go into statement text.
        // Duplicates are not checked again.
        if (!IsBulkColumn(column.column))
            throw DatabaseError(
                QStringLiteral("\"%1\" is not a field that can be set on many books at once").arg(column.column));
        columns << column.column;
        assignments << QStringLiteral("%1=?%2").arg(column.column).arg(assignments.size() + 1);
    }
    const int count = static_cast<int>(change.set.size());
    std::vector<QByteArray> texts;
    for (const ColumnText& column : change.set)
        texts.push_back(column.text.toUtf8());

    Transaction writing(connection);
    // Column 0 is the title, so column i of set is read at position i + 1.
    Statement read(
        *connection,
        QStringLiteral("SELECT Book_Title, %1 FROM Book WHERE Book_ID=?1").arg(columns.join(QLatin1String(", "))));
    // First every book is looked at: one changed since stops it all.
    for (const BooksChange::Before& book : change.before) {
        read.bindInt64(1, book.book);
        // A book with no row is passed over. A present book must hold exactly the set text in
        // every column, and a NULL or a blob counts as changed.
        if (read.step())
            for (int i = 0; i < count; ++i)
                if (read.columnKind(i + 1) == Statement::Kind::Null ||
                    read.columnKind(i + 1) == Statement::Kind::Blob ||
                    read.columnBytes(i + 1) != texts[static_cast<std::size_t>(i)]) {
                    const QString title = read.columnString(0);
                    // This is thrown before any update, so the transaction ends without writing
                    // anything.
                    throw DatabaseError(QStringLiteral("\"%1\" was changed since, so the change is not taken back; "
                                                       "nothing was changed")
                                            .arg(Shortened(title, 100)));
                }
        read.reset();
    }
    // A book taken back to a category deleted since goes to the top one.
    const int categoryKey = static_cast<int>(columns.indexOf(QStringLiteral("Book_Category_ID")));
    const int categoryName = static_cast<int>(columns.indexOf(QStringLiteral("Book_Category_Name")));
    std::optional<GoneCategories> gone;
    // The category snapshot is read only when the change set the category key.
    if (categoryKey >= 0)
        gone.emplace(*connection);
    qint64 refiled = 0;
    Statement update(*connection, QStringLiteral("UPDATE Book SET %1 WHERE Book_ID=?%2")
                                      .arg(assignments.join(QLatin1String(", ")))
                                      .arg(count + 1));
    for (const BooksChange::Before& book : change.before) {
        // With no category column, gone stays empty and the negative index is never used.
        const bool refile = gone && gone->refiles(book.values[static_cast<std::size_t>(categoryKey)]);
        for (int i = 0; i < count; ++i) {
            // A refiled book gets the top key and, when Book_Category_Name was set too, the top
            // name. Every other column gets its old value.
            if (refile && i == categoryKey)
                update.bindText(i + 1, GoneCategories::topKey());
            else if (refile && i == categoryName)
                update.bindText(i + 1, gone->topName());
            else
                BindStoredValue(update, i + 1, book.values[static_cast<std::size_t>(i)]);
        }
        update.bindInt64(count + 1, book.book);
        update.step();
        update.reset();
        refiled += refile ? 1 : 0;
    }
    // The friend the change added to the list goes again when no book gives it now.
    if (change.addedFriend) {
        // Every friend name still given by some book is collected as its name-list key. The added
        // friend row is then handed to DeleteUnusedNames against that set.
        QSet<QString> used;
        Statement friends(*connection, QStringLiteral("SELECT DISTINCT Book_Friend FROM Book"));
        while (friends.step())
            used.insert(NameListKey(friends.columnString(0)));
        DeleteUnusedNames(*connection, QStringLiteral("Friend"), {*change.addedFriend}, used);
    }
    writing.commit();
    return refiled;
}
