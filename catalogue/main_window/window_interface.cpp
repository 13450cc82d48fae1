// What the other windows ask of the main window: they change the catalogue
// and say what changed; the window decides what its panels show.

#include "main_window/mainform.h"

#include "main_window/book_list_panel.h"
#include "main_window/category_panel.h"
#include "main_window/category_tree.h"
#include "main_window/view_book_panel.h"

#include <QScopeGuard>
#include <QStatusBar>

CatalogueWindow& MainWindow()
{
    Q_ASSERT(Form_Main);
    return *Form_Main;
}

bool MainWindowExists()
{
    return Form_Main != nullptr;
}

std::vector<qint64> TForm_Main::ListedBookIds() const
{
    std::vector<qint64> ids;
    ids.reserve(static_cast<std::size_t>(ListView_Book->rowCount()));
    for (int row = 0; row < ListView_Book->rowCount(); ++row)
        ids.push_back(ListView_Book->text(row, ColId).toLongLong());
    return ids;
}

int TForm_Main::ListedBookCount() const
{
    return ListView_Book->rowCount();
}

QString TForm_Main::SelectedBookId() const
{
    const std::vector<int> selected = ListView_Book->selectedRows();
    return selected.size() == 1 ? ListView_Book->text(selected.front(), ColId) : QString();
}

void TForm_Main::ClearListedBooks()
{
    ListView_Book->clear();
}

void TForm_Main::AppendListedBooks(std::vector<ListView_BookInfo> rows)
{
    ListView_Book->model()->appendRows(std::move(rows));
}

void TForm_Main::BookAdded(ListView_BookInfo row)
{
    ListView_Book->model()->appendRow(std::move(row));
}

namespace {

// The row of a book key; -1 when the list does not hold it. The selected
// row is looked at first: it is the one a form changed, as a rule.
int RowOfBook(const BookListView* list, const QString& bookId)
{
    const std::vector<int> selected = list->selectedRows();
    for (const int row : selected)
        if (list->text(row, ColId) == bookId)
            return row;
    for (int row = 0; row < list->rowCount(); ++row)
        if (list->text(row, ColId) == bookId)
            return row;
    return -1;
}

} // namespace

void TForm_Main::BookChanged(const ListView_BookInfo& texts)
{
    const QString id = texts.text(ColId);
    // Its cover may have changed: the row, when it shows, asks for it anew.
    Panel_Book->ForgetCover(id);
    const int row = RowOfBook(ListView_Book, id);
    if (row < 0)
        return;
    BookListModel* model = ListView_Book->model();
    for (int column = 0; column < BookRowTextCount; ++column)
        if (column != ColId)
            model->setText(row, column, texts.text(column));
    // The panel shows the book as stored now.
    if (ViewBookId() == id)
        ShowSelectedBook();
}

void TForm_Main::BookLeftListing(const QString& bookId)
{
    // It may have left with another cover, which shows where it is listed next.
    Panel_Book->ForgetCover(bookId);
    if (ViewBookId() == bookId)
        BlankViewBook();
    const int row = RowOfBook(ListView_Book, bookId);
    if (row >= 0)
        ListView_Book->removeRows({row});
}

qint64 TForm_Main::SelectedCategoryKey() const
{
    return TreeView_Category->selectedKey();
}

bool TForm_Main::SearchIsListed() const
{
    return Panel_Book->SearchIsListed();
}

QString TForm_Main::SelectedCategoryText() const
{
    return TreeView_Category->selectedText();
}

bool TForm_Main::HasCategory(qint64 key) const
{
    return TreeView_Category->hasNode(key);
}

void TForm_Main::AddCategory(qint64 parentKey, const QString& name)
{
    TreeView_Category->addChild(parentKey, name);
}

void TForm_Main::RenameCategory(qint64 key, const QString& name)
{
    TreeView_Category->setReadOnly(false);
    const auto readOnlyAgain = qScopeGuard([this] { TreeView_Category->setReadOnly(true); });
    TreeView_Category->setNodeText(key, name);
}

void TForm_Main::ReloadCategories()
{
    TreeView_Category->reload();
}

void TForm_Main::BooksRenamed(BookNameField field, const std::unordered_set<std::string>& bookIds, const QString& name)
{
    if (bookIds.empty())
        return;
    // The rows of these books, wherever they stand (shown or kept back by
    // the filter), and no others.
    ListView_Book->model()->setTextOfBooks(bookIds, BookNameListColumn(field), name);
    // The details panel, when it shows one of them.
    Panel_ViewBook->ShowRenamed(field, bookIds, name);
}

void TForm_Main::LoansChanged(const std::unordered_set<std::string>& bookIds, const QString& state,
                              const std::optional<QString>& friendName)
{
    if (bookIds.empty())
        return;
    BookListModel* model = ListView_Book->model();
    model->setTextOfBooks(bookIds, ColOnloan, state);
    if (friendName)
        model->setTextOfBooks(bookIds, ColFriend, *friendName);
    // Every view draws the rows' loan icons anew.
    ListView_Book->currentView()->viewport()->update();
    if (bookIds.count(ViewBookId().toStdString()) != 0)
        ShowSelectedBook();
}

void TForm_Main::BooksEdited(const std::unordered_set<std::string>& bookIds,
                             const std::vector<std::pair<BookListColumn, QString>>& texts,
                             std::optional<qint64> categoryKey)
{
    if (bookIds.empty())
        return;
    BookListModel* model = ListView_Book->model();
    for (const auto& [column, text] : texts)
        model->setTextOfBooks(bookIds, column, text);
    // Books moved out of the listed category's subtree leave the list (the
    // results of a search keep them, as an edited book stays among them).
    if (categoryKey && !Panel_Book->SearchIsListed() && !Panel_Category->SubtreeHolds(*categoryKey)) {
        if (bookIds.count(ViewBookId().toStdString()) != 0)
            BlankViewBook();
        ListView_Book->removeBooks(bookIds);
        return;
    }
    // Every view draws the rows (and their loan icons) anew.
    ListView_Book->currentView()->viewport()->update();
    if (bookIds.count(ViewBookId().toStdString()) != 0)
        ShowSelectedBook();
}

void TForm_Main::ShowImportedBooks(qint64 categoryId)
{
    TreeView_Category->reload();
    if (!TreeView_Category->selectKey(categoryId))
        TreeView_Category->selectKey(1);
    BlankViewBook();
    const qint64 shown = TreeView_Category->selectedKey();
    if (shown != 0)
        ListBooksOfCategory(shown);
    else
        LoadAllBooks();
}

void TForm_Main::SearchListed(const QString& text, const QString& condition, const QString& pattern)
{
    Panel_Book->SearchListed(text, condition, pattern);
}

bool TForm_Main::BelongsInList(const QString& bookId, qint64 categoryKey)
{
    if (Panel_Book->SearchIsListed())
        return Panel_Book->SearchMatches(bookId);
    return Panel_Category->SubtreeHolds(categoryKey);
}

void TForm_Main::ShowStatusMessage(const QString& text)
{
    statusBar()->showMessage(text);
}
