#pragma once

#include "bulk_edit/books_undo.h"
#include "main_window/book_rows.h"

#include <QString>

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// What the other windows of the catalogue ask of its main window. They change
// the catalogue themselves and tell the main window what changed; the main
// window decides what its list, tree and details show. No other window
// reaches the main window's controls.
class CatalogueWindow {
public:
    virtual ~CatalogueWindow() = default;

    // ---- the books listed
    // Their keys in list order, and how many there are.
    virtual std::vector<qint64> ListedBookIds() const = 0;
    virtual int ListedBookCount() const = 0;
    // The Book_ID of the one selected book; "" with none or several selected.
    virtual QString SelectedBookId() const = 0;
    // A new listing: the list emptied, then rows added in any number of steps
    // (each step is shown at once); SearchListed says what they are.
    virtual void ClearListedBooks() = 0;
    virtual void AppendListedBooks(std::vector<ListView_BookInfo> rows) = 0;
    // The search form listed what a search for `text` found: `condition` is
    // the statement's where clause, its ?1 taking `pattern`. The list says
    // so until a category's books are listed again.
    virtual void SearchListed(const QString& text, const QString& condition, const QString& pattern) = 0;
    virtual bool SearchIsListed() const = 0;
    // Whether a stored book belongs in the list as it stands: its category
    // is in the listed category's subtree, or it matches the listed search.
    virtual bool BelongsInList(const QString& bookId, qint64 categoryKey) = 0;

    // ---- books changed by other windows
    // A new book that belongs in the list gets its row at the end.
    virtual void BookAdded(ListView_BookInfo row) = 0;
    // A book's row shows these texts (found by the row's key); the details
    // panel shows the book as stored now when it showed it.
    virtual void BookChanged(const ListView_BookInfo& row) = 0;
    // A book left the listing (moved where the list does not look): its row
    // goes, and the details panel no longer shows it.
    virtual void BookLeftListing(const QString& bookId) = 0;
    // The books of these keys now store `name` (their category, author,
    // publisher or friend was renamed): their rows, and the details panel
    // when it shows one of them, show it too. Other books are left alone.
    virtual void BooksRenamed(BookNameField field, const std::unordered_set<std::string>& bookIds,
                              const QString& name) = 0;
    // The books of these keys now store this loan state (and, when given,
    // this friend): their rows, shown or kept back by the filter, and the
    // details panel when it shows one of them, show it too.
    virtual void LoansChanged(const std::unordered_set<std::string>& bookIds, const QString& state,
                              const std::optional<QString>& friendName) = 0;
    // These books now store these texts (list columns, or ColFriend) and,
    // when `categoryKey` is given, that category (its name among the texts):
    // their rows, shown or kept back by the filter, show them; the rows of
    // books moved where the list does not look leave it; the details panel
    // follows when it shows one of them.
    virtual void BooksEdited(const std::unordered_set<std::string>& bookIds,
                             const std::vector<std::pair<BookListColumn, QString>>& texts,
                             std::optional<qint64> categoryKey) = 0;
    // The change just made to books (an edit or move of many, an import, a
    // deletion), which Edit > Undo takes back until the next such change or
    // the end of the program: `what` names it ("edit of 12 books").
    virtual void KeepForUndo(const QString& what, UndoableBooks change) = 0;
    // After books came in: the category tree read again, the category
    // selected (the root when it is gone) and the books of its subtree listed.
    virtual void ShowImportedBooks(qint64 categoryId) = 0;

    // ---- categories
    // The category of the tree's selected node (0: none) and its name.
    virtual qint64 SelectedCategoryKey() const = 0;
    virtual QString SelectedCategoryText() const = 0;
    virtual bool HasCategory(qint64 key) const = 0;
    // A new category below `parentKey`, stored and shown.
    virtual void AddCategory(qint64 parentKey, const QString& name) = 0;
    // The category's row takes the new name (inside the caller's transaction,
    // if one is open) and its node shows it.
    virtual void RenameCategory(qint64 key, const QString& name) = 0;
    // The tree read again as the catalogue holds it.
    virtual void ReloadCategories() = 0;

    // A note in the status bar, shown until the next one.
    virtual void ShowStatusMessage(const QString& text) = 0;
};

// The catalogue's main window, for the other windows; MainWindowExists is
// false before it is made and after it is gone.
CatalogueWindow& MainWindow();
bool MainWindowExists();
