// Deleting the selected books and the selected category.

#include "main_window/mainform.h"

#include "bulk_edit/books_undo.h"
#include "common/prompt.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "import_export/transfer_run.h"
#include "main_window/book_list_panel.h"
#include "main_window/category_panel.h"

#include <QLocale>
#include <QProgressBar>
#include <QScopeGuard>

#include <exception>
#include <vector>

void TForm_Main::UpdateBookCommands()
{
    const std::size_t selected = ListView_Book->selectedRows().size();
    EditBookGroup.setEnabled(selected == 1);
    DeleteBooksGroup.setEnabled(selected >= 1);
    EditSelectedGroup.setEnabled(selected >= 2);
}

QString DeleteBooksQuestion(std::size_t count, bool undoable)
{
    const QString after = count == 1 ? (undoable ? QStringLiteral("Edit > Undo brings it back until the next change "
                                                                  "it can take back, or until Tomekeep closes.")
                                                 : QStringLiteral("This cannot be undone."))
                                     : (undoable ? QStringLiteral("Edit > Undo brings them back until the next change "
                                                                  "it can take back, or until Tomekeep closes.")
                                                 : QStringLiteral("This cannot be undone: the books are too large "
                                                                  "to keep for Undo."));
    if (count == 1)
        return QStringLiteral("Delete the selected book?\n\n") + after;
    return QStringLiteral("Delete the %1 selected books?\n\n%2")
        .arg(QLocale().toString(static_cast<qulonglong>(count)), after);
}

void TForm_Main::ToolButton_DeletebookClick()
{
    const std::vector<int> selected = ListView_Book->selectedRows(); // top first
    if (selected.empty())
        return;
    // The deleted books are kept for Edit > Undo, covers and all, unless
    // they would take more memory than is sensible.
    bool keep = false;
    {
        std::vector<qint64> books;
        books.reserve(selected.size());
        for (const int row : selected)
            books.push_back(ListView_Book->text(row, ColId).toLongLong());
        keep = StoredSizeOfBooks(*SharedConnectionOf(CatalogueConnectionString()), books) <= kLargestKeptDeletion;
    }
    // Nothing is deleted unless the user says so; Enter and Escape keep the books.
    if (!Prompts().warningQuestion(QStringLiteral("Warning"), DeleteBooksQuestion(selected.size(), keep),
                                   Prompt::Default::No))
        return;
    // The removals change the selection; the details panel is left alone
    // until the last book is gone, and follows the selection again however
    // this ends.
    SelectItemEnabled = false;
    const auto followSelectionAgain = qScopeGuard([this] { SelectItemEnabled = true; });
    const BookListPanel::LongWork work(Panel_Book);
    Panel_Book->ShowProgress(static_cast<int>(selected.size()), false);
    const auto hideProgress = qScopeGuard([this] { Panel_Book->HideProgress(); });
    std::vector<int> deleted;
    DeletedBooks kept;
    std::exception_ptr failure;
    try {
        // The books go one by one, top first, in one transaction: one commit
        // for all of them instead of one a book. A book that cannot be
        // deleted stops there; the ones before it are deleted all the same.
        const auto connection = SharedConnectionOf(CatalogueConnectionString());
        Transaction transaction(connection);
        DeletedBookKeeper keeper(*connection);
        for (const int row : selected) {
            const std::size_t keptBefore = kept.rows.size();
            try {
                ADO_Main.setCommandText(QStringLiteral("select * from Book where Book_ID=?1"));
                ADO_Main.setParameter(1, ListView_Book->text(row, ColId));
                ADO_Main.open();
                // A book already gone from the table (deleted elsewhere) just
                // loses its row.
                if (ADO_Main.recordCount() > 0) {
                    if (keep)
                        keeper.keep(ListView_Book->text(row, ColId).toLongLong(), kept);
                    ADO_Main.deleteRecord();
                }
                ADO_Main.close();
            } catch (...) {
                kept.rows.resize(keptBefore); // this book was not deleted
                if (ADO_Main.active())
                    ADO_Main.close();
                failure = std::current_exception();
                break;
            }
            deleted.push_back(row);
            Panel_Book->AdvanceProgress(static_cast<int>(deleted.size()));
        }
        // An error that took the whole transaction with it leaves nothing deleted.
        if (connection->inTransaction())
            transaction.commit();
        else
            deleted.clear();
    } catch (...) {
        deleted.clear(); // the commit failed: nothing was deleted
        if (!failure)
            failure = std::current_exception();
    }
    // What was deleted is kept for Edit > Undo (nothing when the whole
    // transaction was lost).
    if (!deleted.empty() && !kept.rows.empty()) {
        const QString what = QStringLiteral("deletion of ") + BookCountText(static_cast<qint64>(kept.rows.size()));
        KeepForUndo(what, std::move(kept));
    }

    // The panel never shows a book that is gone.
    for (const int row : deleted)
        if (!ViewBookId().isEmpty() && ListView_Book->text(row, ColId) == ViewBookId()) {
            BlankViewBook();
            break;
        }
    // The list loses exactly the books that are gone, in one change.
    ListView_Book->removeRows(deleted);
    if (failure) {
        // The rows not deleted stay selected and keep their commands, and
        // the panel follows the selection again.
        std::size_t gone = 0;
        for (const int row : selected) {
            while (gone < deleted.size() && deleted[gone] < row)
                ++gone;
            if (gone < deleted.size() && deleted[gone] == row)
                continue;
            ListView_Book->selectRow(row - static_cast<int>(gone));
        }
        SelectItemEnabled = true;
        UpdateBookCommands();
        try {
            ShowSelectedBook(); // the one book left selected, if that is what is left
        } catch (...) {
            // The deletion's own error is the one to report.
        }
        std::rethrow_exception(failure);
    }
    DeleteBooksGroup.setEnabled(false);
    EditBookGroup.setEnabled(false);
    EditSelectedGroup.setEnabled(false);
}

void TForm_Main::ToolButton_DelcategoryClick()
{
    Panel_Category->DeleteSelectedCategory();
}
