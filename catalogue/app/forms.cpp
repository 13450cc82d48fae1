/*
 * Builds and tears down the program's forms, which live in global pointers. The main window comes
 * first, then every other form as its child; making the other forms ends by opening the main
 * window's commands. CreateForms does all of this at once. StartCreatingForms makes the main
 * window now and queues its two-step creation onto the event loop, so main() can show the window
 * first. In both cases the other forms are made even when the main window's step fails, and the
 * result says whether that step got through. DestroyForms deletes in reverse and nulls each
 * pointer.
 */
#include "app/forms.h"

#include "about/aboutform.h"
#include "auto_backup/autobackupform.h"
#include "book_editor/editbookform.h"
#include "book_editor/newbookform.h"
#include "bulk_edit/bulkeditform.h"
#include "category_editor/editcategoryform.h"
#include "category_editor/newcategoryform.h"
#include "common/error_report.h"
#include "import_export/exportform.h"
#include "import_export/importform.h"
#include "loans/lendform.h"
#include "loans/loansform.h"
#include "main_window/mainform.h"
#include "reference_lists/authorform.h"
#include "reference_lists/friendform.h"
#include "reference_lists/publisherform.h"
#include "search_stats/searchform.h"
#include "search_stats/statform.h"

namespace {

// Every form after the main window, in their order.
void CreateOtherForms()
{
    Form_NewCategory = new TForm_NewCategory(Form_Main);
    Form_Publisher = new TForm_Publisher(Form_Main);
    Form_Author = new TForm_Author(Form_Main);
    Form_Friend = new TForm_Friend(Form_Main);
    Form_NewBook = new TForm_NewBook(Form_Main);
    Form_EditBook = new TForm_EditBook(Form_Main);
    Form_EditCategory = new TForm_EditCategory(Form_Main);
    Form_Search = new TForm_Search(Form_Main);
    Form_Stat = new TForm_Stat(Form_Main);
    Form_About = new TForm_About(Form_Main);
    Form_Export = new TForm_Export(Form_Main);
    Form_Import = new TForm_Import(Form_Main);
    Form_Loans = new TForm_Loans(Form_Main);
    Form_Lend = new TForm_Lend(Form_Main);
    Form_BulkEdit = new TForm_BulkEdit(Form_Main);
    Form_AutoBackup = new TForm_AutoBackup(Form_Main);
    // Only now may the window's commands run: each opens one of these.
    Form_Main->OpenCommands();
}

} // namespace

bool CreateForms()
{
    Form_Main = new TForm_Main();
    bool opened = false;
    // opened turns true only when FormCreate returns without Guarded catching an error; the other
    // forms are still created after a failure.
    Guarded([&opened] {
        Form_Main->FormCreate();
        opened = true;
    });
    CreateOtherForms();
    return opened;
}

void StartCreatingForms(std::function<void(bool opened)> created)
{
    Form_Main = new TForm_Main();
    // Queued, so the creation step begins only once the event loop runs, after main() has shown
    // the window.
    QMetaObject::invokeMethod(
        Form_Main,
        [created = std::move(created)] {
            // finish is handed to BeginCreate, and the main window decides when to run it. It
            // builds the other forms after FinishCreate even if that step failed, then reports the
            // outcome.
            auto finish = [created] {
                bool opened = false;
                Guarded([&opened] {
                    Form_Main->FinishCreate();
                    opened = true;
                });
                CreateOtherForms();
                created(opened);
            };
            bool begun = false;
            Guarded([&] {
                Form_Main->BeginCreate(finish);
                begun = true;
            });
            // If BeginCreate itself threw, finish was never handed on, so the other forms and the
            // callback are seen to here, with false.
            if (!begun) {
                CreateOtherForms();
                created(false);
            }
        },
        Qt::QueuedConnection);
}

int StartFailedExitCode()
{
    constexpr int kExitStartFailed = 1;
    // A null Form_Main, or a catalogue not held elsewhere, gives 1; only the main window's own
    // report selects kExitAnotherWindow (-1).
    return Form_Main && Form_Main->CatalogueOpenElsewhere() ? kExitAnotherWindow : kExitStartFailed;
}

// Children go before Form_Main. Deleting the parent first would also delete the children still
// attached to it and leave these pointers dangling.
void DestroyForms()
{
    delete Form_BulkEdit;
    Form_BulkEdit = nullptr;
    delete Form_AutoBackup;
    Form_AutoBackup = nullptr;
    delete Form_Lend;
    Form_Lend = nullptr;
    delete Form_Loans;
    Form_Loans = nullptr;
    delete Form_Import;
    Form_Import = nullptr;
    delete Form_Export;
    Form_Export = nullptr;
    delete Form_About;
    Form_About = nullptr;
    delete Form_Stat;
    Form_Stat = nullptr;
    delete Form_Search;
    Form_Search = nullptr;
    delete Form_EditCategory;
    Form_EditCategory = nullptr;
    delete Form_EditBook;
    Form_EditBook = nullptr;
    delete Form_NewBook;
    Form_NewBook = nullptr;
    delete Form_Friend;
    Form_Friend = nullptr;
    delete Form_Author;
    Form_Author = nullptr;
    delete Form_Publisher;
    Form_Publisher = nullptr;
    delete Form_NewCategory;
    Form_NewCategory = nullptr;
    delete Form_Main;
    Form_Main = nullptr;
}

void RaiseMainWindow()
{
    if (!Form_Main)
        return;
    // Clears only the minimised flag, so a window that was maximised before it was minimised comes
    // back maximised.
    Form_Main->setWindowState(Form_Main->windowState() & ~Qt::WindowMinimized);
    Form_Main->show();
    Form_Main->raise();
    Form_Main->activateWindow();
}
