#pragma once

#include "book_editor/isbn_owners.h"
#include "database/dataset.h"
#include "database/date_text.h"
#include "widgets/dialog_form.h"

#include <QDateTime>
#include <QHash>

class CalculatorEdit;
class CategoryChooser;
class ElidedLabel;
class QAbstractSpinBox;
class HeaderBand;
class PictureBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// The book dialog shared by the new-book and edit-book forms: the same
// controls, pick lists, rules and the 22 columns of a stored book. Each form
// names its controls with its own prefix ("NewBook_Title", "EditBook_Title").
class BookFormBase : public DialogForm {
    Q_OBJECT
public:
    // The time of day every date picker carries; only the calendar date is edited.
    static QTime PickerTime() { return DatePickerTime(); }
    // The dates a picker offers.
    static QDate FirstPickerDate() { return QDate(1000, 1, 1); }
    static QDate LastPickerDate() { return QDate(9999, 12, 31); }
    // What a date picker or number box shows for a stored text it cannot hold.
    static QString NotSetText() { return QStringLiteral("(not set)"); }

    QLineEdit* Title = nullptr;
    CategoryChooser* Category = nullptr;
    QComboBox* Author = nullptr;
    QComboBox* Publisher = nullptr;
    QDateEdit* PubDate = nullptr;
    QComboBox* Language = nullptr;
    CalculatorEdit* Price = nullptr;
    CalculatorEdit* BuyPrice = nullptr;
    QSpinBox* Volume = nullptr;
    QSpinBox* Edition = nullptr;
    QSpinBox* Pages = nullptr;
    QLineEdit* ISBN = nullptr;
    // Under the fields: what is wrong with the typed ISBN, and which other
    // book has it ("" while there is nothing to say). Never a refusal.
    ElidedLabel* ISBNHint = nullptr;
    QDateEdit* BuyDate = nullptr;
    QLineEdit* BuyAddress = nullptr;
    PictureBox* Image = nullptr;
    QPushButton* Button_LoadCoverImage = nullptr; // "Load", or "Change" in the edit form
    QPushButton* Button_ClearCoverImage = nullptr;
    QComboBox* IsReaded = nullptr;
    QComboBox* Review = nullptr;
    QComboBox* Onloan = nullptr;
    QComboBox* Friend = nullptr;
    QDateEdit* OnloanDate = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* Button_Store = nullptr; // "Add", or "Edit"
    QPushButton* Button_Cancel = nullptr;
    HeaderBand* Header = nullptr;

    // The form's own dataset for the pick lists and the store; the category
    // list of the chooser, open while the form is shown.
    Dataset ADO_Book;
    Dataset ADO_Category;
    // The ISBN hint for a typed ISBN and the titles of the other books that
    // have it.
    static QString IsbnHintText(const QString& typed, const QStringList& otherTitles);

    void Button_ClearCoverImageClick();
    void Button_CancelClick();

protected:
    BookFormBase(const char* prefix, const QString& header, const QString& storeCaption, const char* loadButton,
                 const QString& loadCaption, QWidget* parent);

    void FormHide() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // "Add"/"Edit" enabled exactly while the title is not "".
    void titleRule();
    // The ISBN hint for the typed ISBN.
    void isbnRule();
    // Starts the ISBN hint of a showing: which books have which ISBN is read
    // once, when the first ISBN needs it; `editedBook` (0: none) is the
    // form's own book, never named as another book with the same ISBN.
    void startIsbnHint(qint64 editedBook);
    // Friend box and loan date open for "Loan In" and "Loan Out" (the date set
    // to today), otherwise the friend emptied and both closed.
    void loanStateRule();
    // Opens or closes the friend box and the loan date by a loan state,
    // without touching their values.
    void setLoanFieldsEnabled(const QString& state);
    void importCover();

    // Refills a pick list from one column of a table, in row order.
    void fillPickList(QComboBox* box, const QString& table, const QString& column);
    // Opens the chooser's category list.
    void openCategoryList();
    void closeCategoryList();

    // Writes the 22 columns of a book into the current (appended or edited)
    // row of `book`; `writePicture` says what becomes of Book_Image.
    enum class PictureWrite { FromTempFile, Remove, Keep };
    void writeColumns(Dataset& book, PictureWrite picture);

    // Values the form loaded but cannot show as they are stored (a date text
    // that does not parse or lies outside the pickers' range, a page count
    // that is no number): the control shows "(not set)" and the text is
    // written back unchanged unless the user changes the control.
    void keepStoredText(QAbstractSpinBox* control, const QString& text);
    void forgetStoredTexts();
    QString dateText(QDateEdit* picker) const;
    QString spinText(QSpinBox* box) const;

    bool loading_ = false;

private:
    void forgetStoredText(QAbstractSpinBox* control);
    static void markNotSet(QAbstractSpinBox* control, bool notSet);

    QHash<QAbstractSpinBox*, QString> stored_;
    IsbnOwners isbnOwners_;
    bool isbnOwnersRead_ = false;
    qint64 editedBook_ = 0;
};
