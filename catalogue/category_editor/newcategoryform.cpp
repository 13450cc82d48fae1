/*
 * The dialog that adds a child category under the one selected in the main window's tree. FormShow
 * shows the parent's name, and typing a name opens Add. Button_AddClick reads the selected key
 * again and hands it, with the cleaned name, to MainWindow().AddCategory, then closes the form.
 * Focus that enters the name field from another of this form's controls also runs the add when a
 * name is typed; it is heard through the application's focusChanged signal, which the destructor
 * disconnects.
 */
#include "category_editor/newcategoryform.h"

#include "common/error_report.h"
#include "database/clean_text.h"
#include "main_window/catalogue_window.h"
#include "widgets/header_band.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_NewCategory* Form_NewCategory = nullptr;

TForm_NewCategory::TForm_NewCategory(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("Form_NewCategory"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(10);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    LMDFill1 =
        new HeaderBand(QStringLiteral("New Category :"), QIcon(QStringLiteral(":/icons/band_category.png")), this);
    LMDFill1->setObjectName(QStringLiteral("LMDFill1"));
    layout->addWidget(LMDFill1);

    auto* body = new QGridLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setHorizontalSpacing(8);
    body->setVerticalSpacing(8);
    layout->addLayout(body);

    Label1 = new QLabel(QStringLiteral("Make sure selected a category which you want to add child."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    body->addWidget(Label1, 0, 0, 1, 2);

    Label2 = new QLabel(QStringLiteral("Current Root :"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label_Root = new QLabel(this);
    Label_Root->setObjectName(QStringLiteral("Label_Root"));
    QFont bold = Label_Root->font();
    bold.setBold(true);
    Label_Root->setFont(bold);
    Label_Root->setTextFormat(Qt::PlainText);
    body->addWidget(Label2, 1, 0);
    body->addWidget(Label_Root, 1, 1);

    Label3 = new QLabel(QStringLiteral("New Category:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Edit_Category = new QLineEdit(this);
    Edit_Category->setObjectName(QStringLiteral("Edit_Category"));
    Label3->setBuddy(Edit_Category);
    body->addWidget(Label3, 2, 0);
    body->addWidget(Edit_Category, 2, 1);
    body->setColumnMinimumWidth(1, 260);
    body->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addStretch(1);
    Button_Add = new QPushButton(QStringLiteral("Add"), this);
    Button_Add->setObjectName(QStringLiteral("Button_Add"));
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addWidget(Button_Add);
    buttons->addWidget(Button_Cancel);
    layout->addLayout(buttons);
    noDefaultButton();
    enterPresses(Edit_Category, Button_Add);

    // The tab key goes round the name, "Add" and "Cancel".
    setTabOrder(Edit_Category, Button_Add);
    setTabOrder(Button_Add, Button_Cancel);

    auto guarded = [this](void (TForm_NewCategory::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Edit_Category, &QLineEdit::textChanged, this, guarded(&TForm_NewCategory::Edit_CategoryChange));
    connect(Button_Add, &QPushButton::clicked, this, guarded(&TForm_NewCategory::Button_AddClick));
    connect(Button_Cancel, &QPushButton::clicked, this, guarded(&TForm_NewCategory::Button_CancelClick));
    connect(qApp, &QApplication::focusChanged, this, &TForm_NewCategory::focusChanged);
}

// Shown in Label_Root when FormShow finds no selected category.
QString TForm_NewCategory::NoCategoryText()
{
    return QStringLiteral("(no category selected)");
}

TForm_NewCategory::~TForm_NewCategory()
{
    // The focus moves while the widgets are taken apart; this form no longer hears of it.
    disconnect(qApp, nullptr, this, nullptr);
}

// A null old widget (focus coming from another window), no real move, or an old widget outside
// this form are all passed over.
void TForm_NewCategory::focusChanged(QWidget* old, QWidget* now)
{
    // The name field entered from another control of this form; the form
    // coming back to the front, or a pop-up menu closing, does not count.
    if (now != Edit_Category || !old || old == Edit_Category || !isAncestorOf(old))
        return;
    Guarded([this] { Edit_CategoryEnter(); });
}

void TForm_NewCategory::FormShow()
{
    Edit_Category->clear();
    Edit_Category->setFocus();
    Button_Add->setEnabled(false);
    // Label_Root is plain text, so a category name containing markup is shown exactly as stored.
    Label_Root->setText(MainWindow().SelectedCategoryKey() != 0 ? MainWindow().SelectedCategoryText()
                                                                : NoCategoryText());
}

void TForm_NewCategory::Edit_CategoryChange()
{
    // Any non-empty text opens Add, even text made only of spaces.
    Button_Add->setEnabled(!Edit_Category->text().isEmpty());
}

void TForm_NewCategory::Edit_CategoryEnter()
{
    if (!Edit_Category->text().isEmpty())
        Button_AddClick();
}

void TForm_NewCategory::Button_AddClick()
{
    // The parent is read again when Add is pressed, not kept from FormShow. A key of 0 means no
    // selection, and then nothing is added and the form stays open.
    const qint64 parent = MainWindow().SelectedCategoryKey();
    if (parent == 0)
        return;
    // The form is accepted only after AddCategory returns; an exception from it leaves the form
    // open.
    MainWindow().AddCategory(parent, StoredLine(Edit_Category->text()));
    accept();
}

void TForm_NewCategory::Button_CancelClick()
{
    reject();
}
