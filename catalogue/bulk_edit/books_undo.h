#pragma once

// Taking back an import of books and a deletion of books. Like the changes
// of many books (book_changes.h), each is taken back in one transaction, and
// a book changed since is never overwritten or deleted.

#include "bulk_edit/book_changes.h"
#include "database/book_fingerprint.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <variant>
#include <vector>

class Connection;

// What an import added: its books as written, and the categories (parents
// first), authors and publishers it made.
struct ImportedBooks {
    std::vector<BookFingerprint> books;
    std::vector<qint64> categories, authors, publishers;
};

// Takes an import back: its books are deleted, then the categories it made
// that hold no book and no category now, and the authors and publishers it
// added that no book names any more and that were given no memo since.
// Refused, before anything is written, when one of its books was changed
// since: the message names it by its title. Books gone since are passed over.
void UndoImport(const std::shared_ptr<Connection>& connection, const ImportedBooks& imported);

// Books deleted, every field of each as it was stored, the cover included.
struct DeletedBooks {
    QStringList columns;                        // the book table's, in its order
    std::vector<std::vector<StoredValue>> rows; // one a book, in `columns` order
};

// How much a deletion of many books may keep for Undo: past this, the books'
// fields are not kept and the deletion cannot be taken back.
inline constexpr qint64 kLargestKeptDeletion = 1024ll * 1024 * 1024;

// About how much memory these books' fields take when kept, covers included.
qint64 StoredSizeOfBooks(Connection& connection, const std::vector<qint64>& books);

// Keeps a book's every field before it is deleted, inside the deleting
// transaction.
class DeletedBookKeeper {
public:
    explicit DeletedBookKeeper(Connection& connection);
    // Adds the book to `deleted`; false when it is not in the catalogue.
    bool keep(qint64 book, DeletedBooks& deleted);

private:
    Statement read_;
    QStringList columns_;
};

struct UndoneDeletion {
    qint64 restored = 0;
    // Books whose category was deleted since: they came back at the top
    // category of the tree.
    qint64 refiled = 0;
    // Books whose key another book has taken since: they came back under a
    // new key.
    qint64 rekeyed = 0;
};

// Puts deleted books back as they were, in one transaction.
UndoneDeletion UndoDeletion(const std::shared_ptr<Connection>& connection, const DeletedBooks& deleted);

// A change Edit > Undo can take back: an edit or move of many books, an
// import, a deletion.
using UndoableBooks = std::variant<BooksChange, ImportedBooks, DeletedBooks>;
