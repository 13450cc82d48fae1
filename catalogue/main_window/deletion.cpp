// Deleting the selected books and the selected category.

#include "main_window/mainform.h"

#include "app/prompt.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "main_window/category_tree.h"

void TForm_Main::UpdateBookCommands()
{
    const std::size_t selected = ListView_Book->selectedRows().size();
    EditBookGroup.setEnabled(selected == 1);
    DeleteBooksGroup.setEnabled(selected >= 1);
}

void TForm_Main::ToolButton_DeletebookClick()
{
    // The removals change the selection; the details panel is left alone
    // until the last book is gone.
    SelectItemEnabled = false;
    try {
        for (std::vector<int> selected = ListView_Book->selectedRows(); !selected.empty();
             selected = ListView_Book->selectedRows()) {
            const int row = selected.front();
            ADO_Main.setCommandText(QStringLiteral("select * from Book where Book_ID=") +
                                    ListView_Book->text(row, ColId));
            ADO_Main.open();
            ListView_Book->removeRow(row);
            ADO_Main.deleteRecord();
            ADO_Main.close();
        }
    } catch (...) {
        // A failed deletion stops there; the rows still selected keep their
        // commands, and the panel follows the selection again.
        if (ADO_Main.active())
            ADO_Main.close();
        SelectItemEnabled = true;
        UpdateBookCommands();
        throw;
    }
    DeleteBooksGroup.setEnabled(false);
    EditBookGroup.setEnabled(false);
    SelectItemEnabled = true;
}

void TForm_Main::ToolButton_DelcategoryClick()
{
    if (!TreeView_Category->hasSelection())
        return;
    if (TreeView_Category->selectedIsTopLevel()) {
        Prompts().messageBox(QStringLiteral("Error"), QStringLiteral("Can not delete <All Category> !"));
        return;
    }
    const qint64 id = ADO_Category.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong();
    Dataset children(CatalogueConnectionString());
    Dataset books(CatalogueConnectionString());
    children.setCommandText(QStringLiteral("select * from Category where Category_PID=") + QString::number(id));
    books.setCommandText(QStringLiteral("select * from Book where Book_Category_ID=") + QString::number(id));
    children.open();
    books.open();
    if (children.recordCount() > 0 || books.recordCount() > 0) {
        Prompts().messageBox(QStringLiteral("Error"),
                             QStringLiteral("You can not delete this category which include some books or sub-category !"));
        return;
    }
    TreeView_Category->setReadOnly(false);
    try {
        TreeView_Category->deleteNode(id);
    } catch (...) {
        TreeView_Category->setReadOnly(true);
        throw;
    }
    TreeView_Category->setReadOnly(true);
}
