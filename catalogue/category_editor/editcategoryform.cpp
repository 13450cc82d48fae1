/*
 * The dialog that renames the category selected in the main window's tree. FormShow takes the
 * category's id and name, and typing a new name opens Change. Button_EditClick writes the name to
 * every book filed under the category and to the category itself inside one Transaction, and only
 * after the commit tells the main window which books were renamed. Focus that lands in the
 * read-only old-name field is handed on to the new-name field; this is heard through the
 * application's focusChanged signal, which the destructor disconnects. EditCategory_ID is 0 when
 * nothing was selected, and the write path checks it first.
 */
#include "category_editor/editcategoryform.h"

#include "common/error_report.h"
#include "database/category_links.h"
#include "database/clean_text.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "main_window/catalogue_window.h"
#include "widgets/header_band.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <string>
#include <unordered_set>

TForm_EditCategory* Form_EditCategory = nullptr;

TForm_EditCategory::TForm_EditCategory(QWidget* parent)
    : DialogForm(parent), ADO_EditCategory(CatalogueConnectionString())
{
    setObjectName(QStringLiteral("Form_EditCategory"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(10);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    LMDFill1 =
        new HeaderBand(QStringLiteral("Edit a Category :"), QIcon(QStringLiteral(":/icons/band_category.png")), this);
    LMDFill1->setObjectName(QStringLiteral("LMDFill1"));
    layout->addWidget(LMDFill1);

    auto* body = new QGridLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setHorizontalSpacing(8);
    body->setVerticalSpacing(8);
    layout->addLayout(body);
    Label1 = new QLabel(QStringLiteral("Current Category :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit_Category_OldName = new QLineEdit(this);
    Edit_Category_OldName->setObjectName(QStringLiteral("Edit_Category_OldName"));
    Edit_Category_OldName->setReadOnly(true);
    Edit_Category_OldName->setPlaceholderText(QStringLiteral("(no category selected)"));
    Label2 = new QLabel(QStringLiteral("Change Name :"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit_Category_NewName = new QLineEdit(this);
    Edit_Category_NewName->setObjectName(QStringLiteral("Edit_Category_NewName"));
    Label2->setBuddy(Edit_Category_NewName);
    body->addWidget(Label1, 0, 0);
    body->addWidget(Edit_Category_OldName, 0, 1);
    body->addWidget(Label2, 1, 0);
    body->addWidget(Edit_Category_NewName, 1, 1);
    body->setColumnMinimumWidth(1, 260);
    body->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addStretch(1);
    Button_Edit = new QPushButton(QStringLiteral("Change"), this);
    Button_Edit->setObjectName(QStringLiteral("Button_Edit"));
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addWidget(Button_Edit);
    buttons->addWidget(Button_Cancel);
    layout->addLayout(buttons);
    noDefaultButton();

    setTabOrder(Edit_Category_OldName, Edit_Category_NewName);
    setTabOrder(Edit_Category_NewName, Button_Edit);
    setTabOrder(Button_Edit, Button_Cancel);

    auto guarded = [this](void (TForm_EditCategory::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Edit_Category_NewName, &QLineEdit::textChanged, this,
            guarded(&TForm_EditCategory::Edit_Category_NewNameChange));
    connect(Button_Edit, &QPushButton::clicked, this, guarded(&TForm_EditCategory::Button_EditClick));
    connect(Button_Cancel, &QPushButton::clicked, this, guarded(&TForm_EditCategory::Button_CancelClick));
    // The application-wide signal is what reports focus entering Edit_Category_OldName, and
    // focusChanged filters it down to that one field.
    connect(qApp, &QApplication::focusChanged, this, &TForm_EditCategory::focusChanged);
}

TForm_EditCategory::~TForm_EditCategory()
{
    // The focus moves while the widgets are taken apart; this form no longer hears of it.
    disconnect(qApp, nullptr, this, nullptr);
}

// Focus that reaches the old name, by tab or by click, moves straight on to the editable new name.
void TForm_EditCategory::focusChanged(QWidget*, QWidget* now)
{
    if (now == Edit_Category_OldName)
        Guarded([this] { Edit_Category_OldNameEnter(); });
}

void TForm_EditCategory::FormShow()
{
    // The category of the tree's selected node, which is the current row of
    // the main window's category dataset.
    EditCategory_ID = MainWindow().SelectedCategoryKey();
    // With no selection the old-name field stays empty and shows its placeholder.
    Edit_Category_OldName->setText(EditCategory_ID != 0 ? MainWindow().SelectedCategoryText() : QString());
    Edit_Category_NewName->clear();
    Button_Edit->setEnabled(false);
    Edit_Category_NewName->setFocus();
}

void TForm_EditCategory::Edit_Category_NewNameChange()
{
    // Change opens only with a selected category and a non-empty name. Text made only of spaces
    // counts as non-empty here.
    Button_Edit->setEnabled(EditCategory_ID != 0 && !Edit_Category_NewName->text().isEmpty());
}

void TForm_EditCategory::Edit_Category_OldNameEnter()
{
    Edit_Category_NewName->setFocus(Qt::TabFocusReason);
}

void TForm_EditCategory::Button_EditClick()
{
    // The category may have been deleted since the form was shown. Then nothing is written and the
    // form stays open.
    if (EditCategory_ID == 0 || !MainWindow().HasCategory(EditCategory_ID))
        return;
    const QString newName = StoredLine(Edit_Category_NewName->text());

    // The books filed directly under the category take the new name, and the
    // category's own row too, in one transaction: a failure anywhere leaves
    // every book and the category as they were.
    std::unordered_set<std::string> renamedBooks;
    bool nodeRenamed = false;
    try {
        Transaction work(CatalogueConnectionString());
        // The key as text serves both as the query parameter and as the Book_Category_ID value
        // written back. Every matching book therefore ends up holding the key in this plain form,
        // next to the new name.
        const QString key = QString::number(EditCategory_ID);
        // Every book filed under it, however its key is written.
        ADO_EditCategory.setCommandText(QStringLiteral("select * from Book where ") + BookFiledUnderSql(1));
        ADO_EditCategory.setParameter(1, key);
        ADO_EditCategory.open();
        renamedBooks = SetOnEveryBook(ADO_EditCategory, {{QStringLiteral("Book_Category_ID"), key},
                                                         {BookNameColumn(BookNameField::Category), newName}});

        // Renaming the node happens inside the transaction, and nodeRenamed records that the
        // window already shows the new name before the commit.
        MainWindow().RenameCategory(EditCategory_ID, newName);
        nodeRenamed = true;
        work.commit();
    } catch (...) {
        // The transaction is rolled back by now.
        if (ADO_EditCategory.active())
            ADO_EditCategory.close();
        if (nodeRenamed) {
            // The node and the tree's row took the new name before the commit
            // failed: read them back as the catalogue holds them.
            try {
                MainWindow().ReloadCategories();
            } catch (...) {
                // The first failure is the one reported.
            }
        }
        // The first failure is rethrown after the cleanup, so the form stays open.
        throw;
    }

    // The list's Category column is updated only once the commit has succeeded, for the books
    // SetOnEveryBook reported.
    MainWindow().BooksRenamed(BookNameField::Category, renamedBooks, newName);
    ADO_EditCategory.close();
    accept();
}

void TForm_EditCategory::Button_CancelClick()
{
    reject();
}
