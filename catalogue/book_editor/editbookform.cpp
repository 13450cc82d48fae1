#include "book_editor/editbookform.h"

#include "book_editor/category_chooser.h"
#include "common/error_report.h"
#include "database/category_links.h"
#include "database/date_text.h"
#include "database/errors.h"
#include "database/money.h"
#include "main_window/catalogue_window.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"
#include "widgets/calculator_edit.h"
#include "widgets/picture_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>

TForm_EditBook* Form_EditBook = nullptr;

TForm_EditBook::TForm_EditBook(QWidget* parent)
    : BookFormBase("EditBook", QStringLiteral("Edit a Book"), QStringLiteral("Edit"), "Button_ChangeCoverImage",
                   QStringLiteral("Change"), parent)
{
    setObjectName(QStringLiteral("Form_EditBook"));
    connect(Button_Edit, &QPushButton::clicked, this, [this] { Guarded([this] { Button_EditClick(); }); });
}

QString TForm_EditBook::SelectedBookId()
{
    return MainWindow().SelectedBookId();
}

void TForm_EditBook::FormShow()
{
    forgetStoredTexts();
    hadPicture_ = false;
    loading_ = true;
    EditBook_Title->setText(QString());
    for (QComboBox* box : {EditBook_Author, EditBook_Language, EditBook_Publisher, EditBook_IsReaded, EditBook_Review,
                           EditBook_Onloan, EditBook_Friend})
        box->setEditText(QString());
    for (QLineEdit* box : {static_cast<QLineEdit*>(EditBook_Price), static_cast<QLineEdit*>(EditBook_BuyPrice),
                           EditBook_ISBN, EditBook_BuyAddress})
        box->setText(QString());
    for (QSpinBox* box : {EditBook_Volume, EditBook_Edition, EditBook_Pages})
        box->setValue(0);
    EditBook_Memo->clear();
    loading_ = false;

    openCategoryList();
    fillPickList(EditBook_Author, QStringLiteral("Author"), QStringLiteral("Author_Name"));
    fillPickList(EditBook_Publisher, QStringLiteral("Publisher"), QStringLiteral("Publisher_Name"));
    fillPickList(EditBook_Friend, QStringLiteral("Friend"), QStringLiteral("Friend_Name"));
    EditBook_Image->clear();

    const QString id = SelectedBookId();
    if (id.isEmpty()) {
        // Nothing (or more than one row) is selected: there is no book to edit.
        refuseShow();
        return;
    }
    try {
        startIsbnHint(id.toLongLong());
        loadBook(id);
    } catch (...) {
        // The book cannot be shown: the error is reported and the form does not appear.
        if (ADO_EditBook.active())
            ADO_EditBook.close();
        refuseShow();
        throw;
    }
    EditBook_Title->setFocus();
}

void TForm_EditBook::loadBook(const QString& id)
{
    ADO_EditBook.setCommandText(QStringLiteral("select * from Book where Book_ID=?1"));
    ADO_EditBook.setParameter(1, id);
    ADO_EditBook.open();
    if (ADO_EditBook.recordCount() == 0) {
        ADO_EditBook.close();
        throw DatabaseError(QStringLiteral("The book %1 is no longer in the catalogue").arg(id));
    }
    auto text = [this](const char* column) { return ADO_EditBook.fieldByName(QLatin1String(column)).asString(); };
    loading_ = true;
    const auto loaded = qScopeGuard([this] { loading_ = false; });
    showStored(EditBook_Title, text("Book_Title"));

    // The book's own category; a category that is gone leaves the book on the root.
    if (EditBook_Category->setCurrentKey(CategoryKeyFromText(text("Book_Category_ID")).value_or(0))) {
        EditBook_Category->setText(text("Book_Category_Name"));
    } else if (!EditBook_Category->pick(1)) {
        EditBook_Category->setText(QString());
    }

    showStored(EditBook_Author, text("Book_Author"));
    showStored(EditBook_Language, text("Book_Language"));
    showStored(EditBook_Publisher, text("Book_Publisher"));
    showStored(EditBook_Price, PriceForDisplay(text("Book_Price")));
    showStored(EditBook_BuyPrice, PriceForDisplay(text("Book_BuyPrice")));
    const std::pair<QSpinBox*, const char*> numbers[] = {
        {EditBook_Volume, "Book_Volume"}, {EditBook_Edition, "Book_Edition"}, {EditBook_Pages, "Book_Pages"}};
    for (const auto& [box, column] : numbers) {
        const QString stored = text(column);
        bool whole = false;
        const int value = stored.toInt(&whole);
        if (whole && value >= box->minimum() && value <= box->maximum() && QString::number(value) == stored) {
            box->setValue(value);
        } else {
            keepStoredText(box, stored); // shown as not set, written back as it was
        }
    }
    showStored(EditBook_ISBN, text("Book_ISBN"));
    showStored(EditBook_BuyAddress, text("Book_BuyAddress"));
    showStored(EditBook_IsReaded, text("Book_IsReaded"));
    showStored(EditBook_Review, text("Book_Review"));
    showStored(EditBook_Onloan, text("Book_Onloan"));
    showStored(EditBook_Friend, text("Book_Friend"));
    const std::pair<DatePicker*, const char*> dates[] = {{EditBook_PubDate, "Book_PubDate"},
                                                         {EditBook_BuyDate, "Book_BuyDate"},
                                                         {EditBook_OnloanDate, "Book_OnloanDate"}};
    for (const auto& [picker, column] : dates) {
        const QString stored = text(column);
        const std::optional<QDateTime> value = TextToDateTime(stored);
        if (value && value->date() >= FirstPickerDate() && value->date() <= LastPickerDate())
            picker->setDate(value->date());
        else
            picker->setNotSet(stored); // "" or no date to show: written back as it was unless changed
    }
    showStored(EditBook_Memo, text("Book_Memo"));
    setLoanFieldsEnabled(storedText(EditBook_Onloan));

    Field image = ADO_EditBook.fieldByName(QStringLiteral("Book_Image"));
    hadPicture_ = image.blobSize() > 0;
    if (hadPicture_) {
        const QByteArray bytes = image.asBytes();
        KeepShownCover(bytes);
        try {
            // Scaled down as it is decoded: a stored picture may be far
            // larger than the box, which shows it stretched anyway, and the
            // store step writes the stored bytes back, not this picture.
            EditBook_Image->setPicture(DecodeJpeg(bytes, EditBook_Image->size()));
        } catch (const JpegError&) {
            EditBook_Image->showNoImage(); // kept in the table as it is
        }
    } else {
        EditBook_Image->showNoImage();
    }
    ADO_EditBook.close();
    titleRule();
}

void TForm_EditBook::Button_EditClick()
{
    const QString id = SelectedBookId();
    if (id.isEmpty())
        return;
    if (!takeTypedValues())
        return; // the box says why; the form keeps what was typed
    ADO_EditBook.setCommandText(QStringLiteral("select * from Book where Book_ID=?1"));
    ADO_EditBook.setParameter(1, id);
    ADO_EditBook.open();
    try {
        ADO_EditBook.edit();
        PictureWrite picture = PictureWrite::Keep; // the stored cover, shown or not
        if (EditBook_Image->hasPicture()) {
            if (!loadedCover_.isEmpty())
                picture = PictureWrite::LoadedCover;
        } else if (hadPicture_ && !EditBook_Image->showsPlaceholder())
            picture = PictureWrite::Remove; // the user cleared the stored cover
        writeColumns(ADO_EditBook, picture);
        ADO_EditBook.post();
    } catch (...) {
        ADO_EditBook.cancel();
        ADO_EditBook.close();
        throw;
    }

    // A book moved to a category the list does not show leaves it (the
    // results of a search keep it); the status bar says where it went.
    CatalogueWindow& window = MainWindow();
    const QString categoryName = ADO_EditBook.fieldByName(QStringLiteral("Book_Category_Name")).asString();
    const qint64 categoryKey =
        CategoryKeyFromText(ADO_EditBook.fieldByName(QStringLiteral("Book_Category_ID")).asString()).value_or(0);
    if (!window.SearchIsListed() && !window.BelongsInList(id, categoryKey)) {
        const QString title = storedText(EditBook_Title);
        ADO_EditBook.close();
        window.BookLeftListing(id);
        window.ShowStatusMessage(BookNotListedNote(QStringLiteral("moved to"), title, categoryName, false));
        accept();
        return;
    }
    // The texts the row is only found by, as stored.
    auto stored = [this](const char* column) { return ADO_EditBook.fieldByName(QLatin1String(column)).asString(); };
    const ListView_BookInfo row = ListView_BookInfo::fromTexts(
        {storedText(EditBook_Title), categoryName, stored("Book_Author"), stored("Book_Publisher"), stored("Book_Language"),
         stored("Book_Price"), stored("Book_IsReaded"), stored("Book_Review"), stored("Book_Onloan"), id,
         stored("Book_Friend"), stored("Book_Memo"), stored("Book_ISBN")});
    ADO_EditBook.close();
    accept();
    // The row stays selected; the panel shows its book as stored now.
    window.BookChanged(row);
}
