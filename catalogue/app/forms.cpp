#include "app/forms.h"

#include "app/error_report.h"
#include "main_window/mainform.h"

void CreateForms()
{
    Form_Main = new TForm_Main();
    Guarded([] { Form_Main->FormCreate(); });
}

void DestroyForms()
{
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
