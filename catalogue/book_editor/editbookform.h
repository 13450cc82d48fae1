#pragma once

#include "book_editor/book_form.h"

// The dialog that changes the book of the main window's selected row.
class TForm_EditBook : public BookFormBase {
    Q_OBJECT
public:
    explicit TForm_EditBook(QWidget* parent = nullptr);

    // The controls under their own names.
    QLineEdit*& EditBook_Title = Title;
    CategoryChooser*& EditBook_Category = Category;
    QComboBox*& EditBook_Author = Author;
    QComboBox*& EditBook_Publisher = Publisher;
    DatePicker*& EditBook_PubDate = PubDate;
    QComboBox*& EditBook_Language = Language;
    CalculatorEdit*& EditBook_Price = Price;
    CalculatorEdit*& EditBook_BuyPrice = BuyPrice;
    QSpinBox*& EditBook_Volume = Volume;
    QSpinBox*& EditBook_Edition = Edition;
    QSpinBox*& EditBook_Pages = Pages;
    QLineEdit*& EditBook_ISBN = ISBN;
    ElidedLabel*& EditBook_ISBNHint = ISBNHint;
    DatePicker*& EditBook_BuyDate = BuyDate;
    QLineEdit*& EditBook_BuyAddress = BuyAddress;
    PictureBox*& EditBook_Image = Image;
    QComboBox*& EditBook_IsReaded = IsReaded;
    QComboBox*& EditBook_Review = Review;
    QComboBox*& EditBook_Onloan = Onloan;
    QComboBox*& EditBook_Friend = Friend;
    DatePicker*& EditBook_OnloanDate = OnloanDate;
    QPlainTextEdit*& EditBook_Memo = Memo;
    QPushButton*& Button_ChangeCoverImage = Button_LoadCoverImage;
    QPushButton*& Button_Edit = Button_Store;
    Dataset& ADO_EditBook = ADO_Book;

    void FormShow() override;
    void EditBook_TitleChange() { titleRule(); }
    void EditBook_OnloanChange() { loanStateRule(); }
    void EditBook_ImageDblClick() { importCover(); }
    void Button_ChangeCoverImageClick() { importCover(); }
    void Button_EditClick();

private:
    // The Book_ID text of the main window's one selected row ("" when not exactly one).
    static QString SelectedBookId();
    // Loads the book into the controls; throws when it is not in the table.
    void loadBook(const QString& id);

    // The book had a stored picture when it was loaded.
    bool hadPicture_ = false;
};

extern TForm_EditBook* Form_EditBook;
