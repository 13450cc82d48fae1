#pragma once

#include "book_editor/book_form.h"

#include <QStringList>

// The dialog that stores one new book.
class TForm_NewBook : public BookFormBase {
    Q_OBJECT
public:
    explicit TForm_NewBook(QWidget* parent = nullptr);

    // The controls under their own names.
    QLineEdit*& NewBook_Title = Title;
    CategoryChooser*& NewBook_Category = Category;
    QComboBox*& NewBook_Author = Author;
    QComboBox*& NewBook_Publisher = Publisher;
    DatePicker*& NewBook_PubDate = PubDate;
    QComboBox*& NewBook_Language = Language;
    CalculatorEdit*& NewBook_Price = Price;
    CalculatorEdit*& NewBook_BuyPrice = BuyPrice;
    QSpinBox*& NewBook_Volume = Volume;
    QSpinBox*& NewBook_Edition = Edition;
    QSpinBox*& NewBook_Pages = Pages;
    QLineEdit*& NewBook_ISBN = ISBN;
    ElidedLabel*& NewBook_ISBNHint = ISBNHint;
    DatePicker*& NewBook_BuyDate = BuyDate;
    QLineEdit*& NewBook_BuyAddress = BuyAddress;
    PictureBox*& NewBook_Image = Image;
    QComboBox*& NewBook_IsReaded = IsReaded;
    QComboBox*& NewBook_Review = Review;
    QComboBox*& NewBook_Onloan = Onloan;
    QComboBox*& NewBook_Friend = Friend;
    DatePicker*& NewBook_OnloanDate = OnloanDate;
    QPlainTextEdit*& NewBook_Memo = Memo;
    QPushButton*& Button_Add = Button_Store;
    Dataset& ADO_NewBook = ADO_Book;

    void FormShow() override;
    void NewBook_TitleChange() { titleRule(); }
    void NewBook_OnloanChange() { loanStateRule(); }
    void NewBook_ImageDblClick() { importCover(); }
    void Button_AddClick();

    // Asked when Escape would drop a form holding something typed.
    static QString DropTypedBookQuestion();

protected:
    // Escape on a form holding typed text asks before dropping it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What the boxes hold, to tell typing from the show step's defaults.
    QStringList typedTexts() const;
    QStringList shownTexts_;
};

extern TForm_NewBook* Form_NewBook;
