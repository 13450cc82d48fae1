#include "book_editor/newbookform.h"

#include "book_editor/category_chooser.h"
#include "common/error_report.h"
#include "common/prompt.h"
#include "database/catalogue_schema.h"
#include "database/category_links.h"
#include "database/money.h"
#include "database/vocabularies.h"
#include "main_window/catalogue_window.h"
#include "widgets/calculator_edit.h"
#include "widgets/picture_box.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

TForm_NewBook* Form_NewBook = nullptr;

TForm_NewBook::TForm_NewBook(QWidget* parent)
    : BookFormBase("NewBook", QStringLiteral("Add a New Book"), QStringLiteral("Add"), "Button_LoadCoverImage",
                   QStringLiteral("Load"), parent)
{
    setObjectName(QStringLiteral("Form_NewBook"));
    connect(Button_Add, &QPushButton::clicked, this, [this] { Guarded([this] { Button_AddClick(); }); });
    // The title is all a new book needs: Enter there adds it once Add is open.
    enterPresses(NewBook_Title, Button_Add);
}

void TForm_NewBook::FormShow()
{
    forgetStoredTexts();
    NewBook_Title->setText(QString());
    NewBook_Language->setEditText(QStringLiteral("English"));
    NewBook_PubDate->setNotSet(); // a publication date is often unknown
    NewBook_Price->setText(QString());
    NewBook_BuyPrice->setText(QString());
    NewBook_Volume->setValue(0);
    NewBook_Edition->setValue(0);
    NewBook_Pages->setValue(0);
    NewBook_ISBN->setText(QString());
    NewBook_BuyDate->setDate(QDate::currentDate());
    NewBook_BuyAddress->setText(QString());
    NewBook_IsReaded->setEditText(QStringLiteral("Readed"));
    NewBook_Review->setEditText(QStringLiteral("5 Star"));
    NewBook_Onloan->setEditText(QLatin1String(kLoanNone));
    NewBook_OnloanDate->setDate(QDate::currentDate());
    NewBook_Memo->clear();

    fillPickList(NewBook_Author, QStringLiteral("Author"), QStringLiteral("Author_Name"));
    fillPickList(NewBook_Publisher, QStringLiteral("Publisher"), QStringLiteral("Publisher_Name"));
    fillPickList(NewBook_Friend, QStringLiteral("Friend"), QStringLiteral("Friend_Name"));
    NewBook_Image->clear();
    openCategoryList();
    // The new book starts in the category the window lists (the top one
    // while it lists a search), where the user is most likely adding to.
    const CatalogueWindow& window = MainWindow();
    const qint64 listed = window.SearchIsListed() ? qint64(kRootCategoryId) : window.SelectedCategoryKey();
    if (listed != 0)
        NewBook_Category->pick(listed);
    startIsbnHint(0);

    Button_Add->setEnabled(false);
    NewBook_Friend->setEnabled(false);
    NewBook_OnloanDate->setEnabled(false);
    NewBook_Title->setFocus();
    shownTexts_ = typedTexts();
}

QStringList TForm_NewBook::typedTexts() const
{
    QStringList texts = {NewBook_Title->text(),     NewBook_Category->text(),    NewBook_Author->currentText(),
                         NewBook_Publisher->currentText(), NewBook_Language->currentText(), NewBook_Price->text(),
                         NewBook_BuyPrice->text(),  NewBook_ISBN->text(),        NewBook_BuyAddress->text(),
                         NewBook_IsReaded->currentText(), NewBook_Review->currentText(), NewBook_Onloan->currentText(),
                         NewBook_Friend->currentText(), NewBook_Memo->toPlainText()};
    for (const QSpinBox* box : {NewBook_Volume, NewBook_Edition, NewBook_Pages})
        texts << box->text();
    for (const DatePicker* picker : {NewBook_PubDate, NewBook_BuyDate, NewBook_OnloanDate})
        texts << picker->text();
    texts << (NewBook_Image->hasPicture() ? QStringLiteral("cover") : QString());
    return texts;
}

QString TForm_NewBook::DropTypedBookQuestion()
{
    return QStringLiteral("Close without adding this book?\n\nWhat you typed into the form is not kept.");
}

void TForm_NewBook::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isVisible() &&
        typedTexts() != shownTexts_ &&
        !Prompts().warningQuestion(QStringLiteral("Warning"), DropTypedBookQuestion(), Prompt::Default::No)) {
        event->accept();
        return;
    }
    BookFormBase::keyPressEvent(event);
}

void TForm_NewBook::Button_AddClick()
{
    if (!takeTypedValues())
        return; // the box says why; the form keeps what was typed
    ADO_NewBook.setCommandText(QStringLiteral("select * from Book"));
    ADO_NewBook.open();
    try {
        ADO_NewBook.append();
        const bool cover = NewBook_Image->hasPicture() && !loadedCover_.isEmpty();
        writeColumns(ADO_NewBook, cover ? PictureWrite::LoadedCover : PictureWrite::Keep);
        ADO_NewBook.post();
    } catch (...) {
        // Nothing half-written stays behind; the form keeps what was typed.
        ADO_NewBook.cancel();
        ADO_NewBook.close();
        throw;
    }

    const QString storedTitle = ADO_NewBook.fieldByName(QStringLiteral("Book_Title")).asString();
    const QString storedCategory = ADO_NewBook.fieldByName(QStringLiteral("Book_Category_Name")).asString();
    const QString storedId = ADO_NewBook.fieldByName(QStringLiteral("Book_ID")).asString();
    const qint64 categoryKey =
        CategoryKeyFromText(ADO_NewBook.fieldByName(QStringLiteral("Book_Category_ID")).asString()).value_or(0);
    // The texts the row is only found by, as stored.
    auto stored = [this](const char* column) { return ADO_NewBook.fieldByName(QLatin1String(column)).asString(); };
    const QString friendName = stored("Book_Friend"), memo = stored("Book_Memo"), isbn = stored("Book_ISBN");
    // The list shows what was stored, not what the boxes hold.
    const struct {
        QString author, publisher, language, price, isReaded, review, onloan;
    } texts{stored("Book_Author"), stored("Book_Publisher"), stored("Book_Language"), stored("Book_Price"),
            stored("Book_IsReaded"), stored("Book_Review"), stored("Book_Onloan")};
    ADO_NewBook.close();
    // The book gets a row where the list shows its category (the listed
    // category or one below it) or where it matches the listed search;
    // otherwise the status bar says where it went.
    CatalogueWindow& window = MainWindow();
    if (window.BelongsInList(storedId, categoryKey)) {
        window.BookAdded(ListView_BookInfo::fromTexts(
            {storedTitle, storedCategory, texts.author, texts.publisher, texts.language, texts.price, texts.isReaded,
             texts.review, texts.onloan, storedId, friendName, memo, isbn}));
    } else {
        window.ShowStatusMessage(
            BookNotListedNote(QStringLiteral("added to"), storedTitle, storedCategory, window.SearchIsListed()));
    }
    accept();
}
