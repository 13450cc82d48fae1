#include "app/forms.h"

#include "app/error_report.h"
#include "book_editor/editbookform.h"
#include "book_editor/newbookform.h"
#include "main_window/mainform.h"

void CreateForms()
{
    Form_Main = new TForm_Main();
    Guarded([] { Form_Main->FormCreate(); });
    Form_NewBook = new TForm_NewBook(Form_Main);
    Form_EditBook = new TForm_EditBook(Form_Main);
}

void DestroyForms()
{
    delete Form_EditBook;
    Form_EditBook = nullptr;
    delete Form_NewBook;
    Form_NewBook = nullptr;
    delete Form_Main;
    Form_Main = nullptr;
}

void RaiseMainWindow()
{
    if (!Form_Main)
        return;
    Form_Main->setWindowState(Form_Main->windowState() & ~Qt::WindowMinimized);
    Form_Main->show();
    Form_Main->raise();
    Form_Main->activateWindow();
}
