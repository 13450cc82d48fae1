#pragma once

// The rows the book list shows, as other forms read and write them: the ten
// texts of a row, read from a book dataset, and the names books store.

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "database/dataset.h"

// The columns of a book-list row: the title is the caption, the other nine are
// its sub-items 0 to 8.
enum BookListColumn {
    ColTitle,
    ColCategory,
    ColAuthor,
    ColPublisher,
    ColLanguage,
    ColPrice,
    ColIsReaded,
    ColReview,
    ColOnloan,
    ColId,
    BookListColumnCount,
    // Texts a row keeps besides its columns, to be found by as the user types.
    ColFriend = BookListColumnCount,
    ColMemo,
    ColIsbn,
    BookRowTextCount
};

// The ten texts of one list row (the title, then sub-items 0 to 8) and the
// three it is also found by (friend, memo, ISBN), held as UTF-8 in one piece
// of memory. Copying the record copies its texts.
class ListView_BookInfo {
public:
    ListView_BookInfo() = default;
    // Texts left out at the end are empty.
    static ListView_BookInfo fromViews(const std::array<std::string_view, BookRowTextCount>& texts);
    static ListView_BookInfo fromTexts(const std::array<QString, BookRowTextCount>& texts);

    std::string_view view(int column) const;
    QString text(int column) const;
    void setText(int column, const QString& text);

    // The folded text the row is found by (FindingTextOf), made on first
    // use and kept until a text of the row changes. One thread at a time:
    // the worker that read the row, then the window's.
    const std::string& findingText() const;

private:
    std::string data_;
    std::array<std::uint32_t, BookRowTextCount> ends_{};
    mutable std::string finding_;
    mutable bool findingMade_ = false;
};

// Reads list rows from a book dataset ("select * from Book ..."): the
// thirteen texts of its current row by the row layout.
class BookRowReader {
public:
    explicit BookRowReader(Dataset& books);
    ListView_BookInfo read() const;

private:
    std::vector<Field> fields_;
};

// A name a book stores as plain text, copied from another list: its category,
// author, publisher or friend.
enum class BookNameField { Category, Author, Publisher, Friend };
// The book column that holds it ("Book_Author").
QString BookNameColumn(BookNameField field);
// The row text that holds it: a list column, or ColFriend (not shown).
int BookNameListColumn(BookNameField field);

// Gives every row of an open book dataset these column values, row by row
// from the first, each row posted; the Book_ID of every row written.
std::unordered_set<std::string> SetOnEveryBook(Dataset& books, const std::vector<std::pair<QString, QString>>& values);
