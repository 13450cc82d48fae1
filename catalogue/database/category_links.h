#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

// The category a key or parent field of the category table names: a whole
// number, with white space allowed around it, a "+" or "-" before it and
// leading zeros in it, so that " 5", "05", "5 " and "+5" all name category 5.
// Anything else (nothing, words, a number with more after it, one too large)
// names no category. Older catalogues hold parent keys written in all these
// ways; the stored text is read as it is and never rewritten.
std::optional<qint64> CategoryKeyFromText(std::string_view utf8);
std::optional<qint64> CategoryKeyFromText(const QString& text);

// Which category is under which, among the rows of the category table, by the
// rules every view of the tree shares (the main window's tree and its
// listing and deletion, the book forms' chooser, the import and export):
// - a row goes under the row whose key its parent field names;
// - a row whose parent field names no row, or itself, is at the top;
// - a row with key 0, or with a key an earlier row has, is no category;
// - parent links that run in a circle are cut at one row of the circle,
//   which goes to the top with the rest of the circle below it: each row's
//   way up is walked in row order, and the row at which a way first meets
//   itself is the one cut.
// Every category is then reached exactly once going down from the top, and
// every walk up or down ends.
class CategoryLinks {
public:
    struct Row {
        qint64 key = 0;
        std::optional<qint64> parent; // as CategoryKeyFromText reads the parent field
    };
    static constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

    CategoryLinks() = default;
    explicit CategoryLinks(const std::vector<Row>& rows);

    // By row number, in the order of the rows given.
    std::size_t rowCount() const { return parentRow_.size(); }
    bool isCategory(std::size_t row) const { return isCategory_[row]; }
    // The row a row is under; kNoRow for a row at the top or no category.
    std::size_t parentRow(std::size_t row) const { return parentRow_[row]; }

    // By key.
    bool contains(qint64 key) const { return rowOfKey_.count(key) != 0; }
    // The key of the category a category is under; nothing for one at the
    // top or a key of no category.
    std::optional<qint64> parentOf(qint64 key) const;
    // The keys of the categories right under a category, in row order.
    std::vector<qint64> childrenOf(qint64 key) const;
    // The key and the keys of every category below it, depth first, each
    // category before those under it, children in row order. A key of no
    // category has nothing below it.
    std::vector<qint64> subtree(qint64 key) const;

private:
    std::vector<qint64> keys_;
    std::vector<bool> isCategory_;
    std::vector<std::size_t> parentRow_;
    std::unordered_map<qint64, std::size_t> rowOfKey_;
    // The rows under row r are children_[childStart_[r] .. childStart_[r + 1]).
    std::vector<std::size_t> childStart_;
    std::vector<std::size_t> children_;
};

// The links of every row of the category table, read in one statement.
CategoryLinks ReadCategoryLinks(const QString& connectionString);

// A book is filed under the category its category field names, read by
// CategoryKeyFromText: " 5", "05", "+5" and "5\r\n" file it under category 5;
// "5.0", "5 books", "x" and an empty field under no category (the same
// reading as a category's parent field, so that a book and a category
// stored with the same text always land in the same place). Every place
// that matches books with categories (the listing, the renaming, the
// statistics, moving, deleting, the export and the book forms) goes by this
// rule: in code through CategoryKeyFromText on the stored text, in a
// statement through the conditions below.
//
// The condition "the book is filed under the category whose key is bound to
// parameter ?n" (bound as a number or as its text). Its first half is what
// the index on the field read as a number serves (it lets through a few texts
// more, such as "5 books"); the second is the rule itself, through the
// engine function every connection of ours has (see RegisterCategoryKeyFunction).
QString BookFiledUnderSql(int parameter);
// The same for any of the keys bound to parameters ?first .. ?(first+count-1).
QString BookFiledUnderAnySql(int first, int count);
// Only the first half: a statement whose rows are then read by
// CategoryKeyFromText needs no more.
QString BookFiledUnderAnyCandidateSql(int first, int count);

// Makes "category_key(text)" known to a connection: the key the text names
// by CategoryKeyFromText, or NULL when it names none.
void RegisterCategoryKeyFunction(sqlite3* db);

// How many books are filed under this category.
int CountBooksFiledUnder(const QString& connectionString, qint64 category);
