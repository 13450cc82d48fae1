#pragma once

// Changes made to many books at once: the same texts set on every one of
// them, in one transaction, with what each held before kept, so that the
// change can be taken back.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class Connection;
class Statement;

// The columns of a book that a change of many books may set: the category
// (its key and name), author, publisher, language, reading state, review and
// the loan (state, friend, date).
bool IsBulkColumn(const QString& column);

// A text set on one column.
struct ColumnText {
    QString column;
    QString text;
};

// A value as the store held it, to be written back as it was: empty (NULL),
// a text, or bytes.
struct StoredValue {
    enum class Kind { Null, Text, Bytes } kind = Kind::Null;
    QByteArray bytes; // UTF-8 for a text
};

// The value of a column of the row a statement stands on, and the value bound
// to a parameter, as the store holds it.
StoredValue StoredValueOf(const Statement& row, int column);
void BindStoredValue(Statement& statement, int parameter, const StoredValue& value);

// A change made to many books, and what each held before.
struct BooksChange {
    std::vector<ColumnText> set; // the columns set and their texts
    struct Before {
        qint64 book = 0;
        std::vector<StoredValue> values; // in the order of `set`
    };
    // The books changed, in key order; books that were gone are not here.
    std::vector<Before> before;
    // The friend list's new row for a friend the books were given that the
    // list did not have.
    std::optional<qint64> addedFriend;
};

// The keys of the books a change reached, as the main window's list holds them.
std::unordered_set<std::string> KeysOf(const BooksChange& change);

// Sets the texts on every one of the books, in one transaction: on a failure
// none of them changes, and the failure is thrown. A friend set on books that
// the friend list lacks is added to it (name_lists.h). Books that are gone are
// passed over. A column that is not a bulk column is refused before anything
// is written.
BooksChange SetBookColumns(const std::shared_ptr<Connection>& connection, std::vector<qint64> books,
                           std::vector<ColumnText> set);

// Takes a change back: every book gets again what it held before, and the
// friend it added to the friend list goes when no book gives that friend now
// and no memo was written for it, in one transaction. Refused, before anything is written, when a book holds other
// texts in those columns than the change set (it was changed since): the
// message names the book by its title. Books that are gone are passed over.
// A book whose category was deleted since goes to the top category instead
// (see GoneCategories); returns how many did.
qint64 UndoBooksChange(const std::shared_ptr<Connection>& connection, const BooksChange& change);

// Where a book that is put back goes when the category it was filed under
// was deleted since: to the top category of the tree (key 1), never under
// a key no category has. Read inside the transaction that puts books back.
class GoneCategories {
public:
    explicit GoneCategories(Connection& connection);
    // True when the stored category field names a category that is not
    // there now (and the top category is there to take the book). A field
    // that names no category at all stays as it was.
    bool refiles(const StoredValue& filed) const;
    static QByteArray topKey() { return QByteArrayLiteral("1"); }
    const QByteArray& topName() const { return topName_; }

private:
    std::unordered_set<qint64> categories_;
    bool hasTop_ = false;
    QByteArray topName_;
};
