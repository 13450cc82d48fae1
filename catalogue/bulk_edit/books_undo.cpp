/*
 * Takes back an import and a deletion of books, and estimates the size of books before they are
 * deleted. UndoImport checks that each imported book still present matches its fingerprint and
 * deletes those books. It then removes the categories, authors and publishers the import made that
 * nothing uses now. DeletedBookKeeper copies whole rows, with the table's column names, into
 * DeletedBooks before deletion. UndoDeletion inserts them again in one transaction, under a new
 * key when the old one is taken and under the top category when theirs is gone. StoredSizeOfBooks
 * estimates the bytes such kept rows take.
 */
#include "bulk_edit/books_undo.h"

#include "database/category_links.h"
#include "database/connection.h"
#include "database/errors.h"
#include "database/name_lists.h"
#include "transfer/book_transfer.h"
#include "widgets/line_boxes.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// The books table's columns as statement text, in its order.
QStringList BookColumns(Connection& connection)
{
    // Names come unquoted, in the table's column order. Callers quote them with QuotedNames before
    // putting them into statement text.
    QStringList columns;
    for (const ColumnInfo& column : connection.tableInfo(QStringLiteral("Book")).columns)
        columns << column.name;
    return columns;
}

QStringList QuotedNames(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QuotedName(name);
    return quoted;
}

// What the books left in the catalogue use: the categories they are filed
// under and the names they give as author and publisher.
struct InUse {
    std::unordered_set<qint64> categories;
    QSet<QString> authors, publishers;
};

// Texts seen, each kept once; looked up without a copy of its own.
struct TextHash {
    using is_transparent = void;
    // is_transparent together with equal_to<> lets find take a string_view, so a row's text is
    // hashed and compared without building a std::string.
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using DistinctTexts = std::unordered_set<std::string, TextHash, std::equal_to<>>;

void See(DistinctTexts& texts, const Statement& row, int column)
{
    int length = 0;
    const char* utf8 = row.columnText(column, &length);
    const std::string_view text(utf8, static_cast<std::size_t>(length));
    // Only a text not seen yet is copied into the set.
    if (texts.find(text) == texts.end())
        texts.emplace(text);
}

InUse WhatBooksUse(Connection& connection)
{
    // Each distinct text is read as a key once: a catalogue has far fewer
    // categories and names than books.
    DistinctTexts categories, authors, publishers;
    // All three texts of each book are read raw, and each distinct text is converted only once
    // afterwards.
    Statement books(connection, QStringLiteral("SELECT Book_Category_ID, Book_Author, Book_Publisher FROM Book"));
    while (books.step()) {
        See(categories, books, 0);
        See(authors, books, 1);
        See(publishers, books, 2);
    }
    InUse used;
    // Category texts that parse to no key are dropped. Author and publisher names are kept under
    // their name-list keys, so they compare the way the lists do.
    for (const std::string& category : categories)
        if (const std::optional<qint64> key = CategoryKeyFromText(category))
            used.categories.insert(*key);
    for (const std::string& author : authors)
        used.authors.insert(NameListKey(StoredText(author.data(), static_cast<qsizetype>(author.size()))));
    for (const std::string& publisher : publishers)
        used.publishers.insert(NameListKey(StoredText(publisher.data(), static_cast<qsizetype>(publisher.size()))));
    return used;
}

} // namespace

void UndoImport(const std::shared_ptr<Connection>& connection, const ImportedBooks& imported)
{
    // Everything below runs in one transaction, and commit is reached only when no book was
    // refused.
    Transaction writing(connection);
    // First every book is looked at, in one pass over the keys the import
    // wrote (other books may stand among them): one changed since stops it
    // all.
    std::vector<BookFingerprint> written = imported.books;
    // Sorted by key for the merge with FingerprintsOfBooksIn, which is walked in ascending key
    // order over the range from the lowest to the highest imported key.
    std::sort(written.begin(), written.end(),
              [](const BookFingerprint& a, const BookFingerprint& b) { return a.book < b.book; });
    std::vector<qint64> present;
    present.reserve(written.size());
    if (!written.empty()) {
        auto next = written.cbegin();
        for (const BookFingerprint& now :
             FingerprintsOfBooksIn(*connection, written.front().book, written.back().book)) {
            // Example: imported {3, 5, 9} and present {3, 4, 9}. Book 3 matches. Book 4 is not the
            // import's and is skipped. At 9 the cursor passes 5, which is gone since, and 9
            // matches.
            while (next != written.cend() && next->book < now.book)
                ++next; // gone since
            if (next == written.cend() || next->book != now.book)
                continue; // not one of the import's
            if (now.fingerprint != next->fingerprint) {
                // A differing fingerprint throws with the book's title before any delete, so
                // nothing is removed.
                Statement title(*connection, QStringLiteral("SELECT Book_Title FROM Book WHERE Book_ID=?1"));
                title.bindInt64(1, now.book);
                title.step();
                throw DatabaseError(QStringLiteral("\"%1\" was changed since, so the import is not taken back; "
                                                   "nothing was changed")
                                        .arg(Shortened(title.columnString(0), 100)));
            }
            present.push_back(now.book);
        }
    }
    Statement remove(*connection, QStringLiteral("DELETE FROM Book WHERE Book_ID=?1"));
    // Only the imported books that are still present and unchanged are deleted.
    for (const qint64 book : present) {
        remove.bindInt64(1, book);
        remove.step();
        remove.reset();
    }

    if (!imported.categories.empty() || !imported.authors.empty() || !imported.publishers.empty()) {
        // What books use is read after the deletes, so the removed books no longer keep anything
        // in use.
        const InUse used = WhatBooksUse(*connection);
        // The categories made, children before their parents: one goes when
        // no book is filed under it and no category is below it.
        std::unordered_map<qint64, int> children; // by parent
        {
            // Children are counted per parent key. Parent texts that parse to no key are not
            // counted.
            Statement links(*connection, QStringLiteral("SELECT Category_PID FROM Category"));
            while (links.step()) {
                int length = 0;
                const char* parent = links.columnText(0, &length);
                if (const std::optional<qint64> key =
                        CategoryKeyFromText(std::string_view(parent, static_cast<std::size_t>(length))))
                    ++children[*key];
            }
        }
        Statement parentOf(*connection, QStringLiteral("SELECT Category_PID FROM Category WHERE Category_ID=?1"));
        Statement removeCategory(*connection, QStringLiteral("DELETE FROM Category WHERE Category_ID=?1"));
        // Walked from the last category made to the first, so a child made after its parent is
        // weighed first. Removing the child lowers its parent's count. Example: A is made, then B
        // under A. B goes, A's count drops from 1 to 0, and then A goes.
        for (auto made = imported.categories.rbegin(); made != imported.categories.rend(); ++made) {
            // A category that some book is filed under, or that has a category below it, stays.
            if (used.categories.count(*made) != 0 || children[*made] > 0)
                continue;
            parentOf.bindInt64(1, *made);
            const bool found = parentOf.step();
            const std::optional<qint64> parent = found ? CategoryKeyFromText(parentOf.columnString(0)) : std::nullopt;
            parentOf.reset();
            // A category no longer in the table is skipped.
            if (!found)
                continue;
            removeCategory.bindInt64(1, *made);
            removeCategory.step();
            removeCategory.reset();
            // Its parent may be left with no category below it.
            if (parent)
                --children[*parent];
        }
        // The author and publisher names the import added are handed to DeleteUnusedNames,
        // together with the names books still give.
        DeleteUnusedNames(*connection, QStringLiteral("Author"), imported.authors, used.authors);
        DeleteUnusedNames(*connection, QStringLiteral("Publisher"), imported.publishers, used.publishers);
    }
    writing.commit();
}

// Each row's size is the sum of every column's length, with NULL counting as 0, plus a fixed 64
// per column.
qint64 StoredSizeOfBooks(Connection& connection, const std::vector<qint64>& books)
{
    QStringList lengths;
    for (const QString& column : QuotedNames(BookColumns(connection)))
        lengths << QStringLiteral("coalesce(length(%1), 0)").arg(column);
    Statement size(connection,
                   QStringLiteral("SELECT %1 FROM Book WHERE Book_ID=?1").arg(lengths.join(QLatin1String(" + "))));
    // Each field kept is a value of its own besides its bytes.
    constexpr qint64 kKeptFieldCost = 64;
    // Example: 20 columns give 1280 per row, so a row of 300 bytes adds 1580. A key with no row
    // adds nothing.
    const qint64 rowCost = kKeptFieldCost * lengths.size();
    qint64 total = 0;
    for (const qint64 book : books) {
        size.bindInt64(1, book);
        if (size.step())
            total += size.columnInt64(0) + rowCost;
        size.reset();
    }
    return total;
}

// read_ selects every column, quoted, in table order. columns_ keeps the same names unquoted so
// they can be compared with the table later.
DeletedBookKeeper::DeletedBookKeeper(Connection& connection)
    : read_(connection, QStringLiteral("SELECT %1 FROM Book WHERE Book_ID=?1")
                            .arg(QuotedNames(BookColumns(connection)).join(QLatin1String(", ")))),
      columns_(BookColumns(connection))
{
}

bool DeletedBookKeeper::keep(qint64 book, DeletedBooks& deleted)
{
    read_.bindInt64(1, book);
    if (!read_.step()) {
        read_.reset();
        return false;
    }
    // The column names are taken from the first row kept, so every row of one DeletedBooks lines
    // up with them.
    if (deleted.columns.isEmpty())
        deleted.columns = columns_;
    std::vector<StoredValue> row;
    row.reserve(static_cast<std::size_t>(columns_.size()));
    // Values are taken in column order, each keeping its stored kind.
    for (int column = 0; column < columns_.size(); ++column)
        row.push_back(StoredValueOf(read_, column));
    read_.reset();
    deleted.rows.push_back(std::move(row));
    return true;
}

UndoneDeletion UndoDeletion(const std::shared_ptr<Connection>& connection, const DeletedBooks& deleted)
{
    UndoneDeletion undone;
    if (deleted.rows.empty())
        return undone;
    // The table as it was when the books were kept: the same columns.
    if (BookColumns(*connection) != deleted.columns)
        throw DatabaseError(QStringLiteral("The catalogue's books have other fields than when they were deleted, "
                                           "so the deletion is not taken back; nothing was changed"));
    // Columns that differ in any name or in order are refused before the transaction starts. A
    // negative key column index turns off the rekey check below.
    const TableInfo& table = connection->tableInfo(QStringLiteral("Book"));
    const int key = table.keyColumn;
    // A row can be refiled only when both category columns exist.
    const int category = static_cast<int>(deleted.columns.indexOf(QStringLiteral("Book_Category_ID")));
    const int categoryName = static_cast<int>(deleted.columns.indexOf(QStringLiteral("Book_Category_Name")));

    Transaction writing(connection);
    const GoneCategories gone(*connection);
    QStringList marks, withoutKey, marksWithoutKey;
    // Parameters keep their column's position even without the key. Example: ID, Title and Author
    // with key 0 give VALUES (?1, ?2, ?3), and without the key (Title, Author) VALUES (?2, ?3), so
    // one binding loop serves both statements.
    for (int i = 0; i < deleted.columns.size(); ++i) {
        marks << QStringLiteral("?%1").arg(i + 1);
        if (i != key) {
            withoutKey << QuotedName(deleted.columns[i]);
            marksWithoutKey << QStringLiteral("?%1").arg(i + 1);
        }
    }
    const QString names = QuotedNames(deleted.columns).join(QLatin1String(", "));
    Statement insert(*connection,
                     QStringLiteral("INSERT INTO Book (%1) VALUES (%2)").arg(names, marks.join(QLatin1String(", "))));
    // The key is left out when another book holds it now; the engine hands
    // out a new one.
    Statement insertNewKey(*connection,
                           QStringLiteral("INSERT INTO Book (%1) VALUES (%2)")
                               .arg(withoutKey.join(QLatin1String(", ")), marksWithoutKey.join(QLatin1String(", "))));
    Statement taken(*connection, QStringLiteral("SELECT 1 FROM Book WHERE Book_ID=?1"));
    for (const std::vector<StoredValue>& row : deleted.rows) {
        bool rekeyed = false;
        // A row whose key is NULL is inserted as stored. Otherwise the key text is read as a
        // number and looked up.
        if (key >= 0 && row[static_cast<std::size_t>(key)].kind != StoredValue::Kind::Null) {
            taken.bindInt64(1, row[static_cast<std::size_t>(key)].bytes.toLongLong());
            // A hit means another book holds that key now, so the row goes in without it and the
            // engine assigns a new one.
            rekeyed = taken.step();
            taken.reset();
        }
        // Filed under a category that is gone: at the top of the tree.
        const bool refiled =
            category >= 0 && categoryName >= 0 && gone.refiles(row[static_cast<std::size_t>(category)]);
        Statement& into = rekeyed ? insertNewKey : insert;
        for (int i = 0; i < static_cast<int>(row.size()); ++i) {
            // The key is not bound on a rekeyed row, because insertNewKey has no parameter for it.
            if (i == key && rekeyed)
                continue;
            if (i == category && refiled)
                into.bindText(i + 1, GoneCategories::topKey());
            else if (i == categoryName && refiled)
                into.bindText(i + 1, gone.topName());
            else
                BindStoredValue(into, i + 1, row[static_cast<std::size_t>(i)]);
        }
        into.step();
        into.reset();
        // Each inserted row counts as restored. The refiled and rekeyed counts cover the rows that
        // moved to the top category or got a new key.
        ++undone.restored;
        undone.refiled += refiled ? 1 : 0;
        undone.rekeyed += rekeyed ? 1 : 0;
    }
    writing.commit();
    return undone;
}
