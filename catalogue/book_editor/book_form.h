#pragma once

#include "book_editor/isbn_owners.h"
#include "database/dataset.h"
#include "database/date_text.h"
#include "widgets/date_picker.h"
#include "widgets/dialog_form.h"

#include <QDateTime>
#include <QHash>

class CalculatorEdit;
class CategoryChooser;
class ElidedLabel;
class HeaderBand;
class PictureBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// The status-bar note for a book just stored that the list does not show:
// where it went (`how`: "added to", "moved to"), and why it is not listed.
QString BookNotListedNote(const QString& how, const QString& title, const QString& category, bool searchListed);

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
    // What a date picker or number box shows for a stored text it cannot
    // hold, and a date picker for a date left unset.
    static QString NotSetText() { return DatePicker::NotSetText(); }

    QLineEdit* Title = nullptr;
    CategoryChooser* Category = nullptr;
    QComboBox* Author = nullptr;
    QComboBox* Publisher = nullptr;
    DatePicker* PubDate = nullptr;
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
    // Under the ISBN hint, shown only while a box shows the beginning of a
    // stored text too long to edit whole (see showStored).
    QLabel* LongTextHint = nullptr;
    DatePicker* BuyDate = nullptr;
    QLineEdit* BuyAddress = nullptr;
    PictureBox* Image = nullptr;
    QPushButton* Button_LoadCoverImage = nullptr; // "Load", or "Change" in the edit form
    QPushButton* Button_ClearCoverImage = nullptr;
    QComboBox* IsReaded = nullptr;
    QComboBox* Review = nullptr;
    QComboBox* Onloan = nullptr;
    QComboBox* Friend = nullptr;
    DatePicker* OnloanDate = nullptr;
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
    // row of `book`; `writePicture` says what becomes of Book_Image: the
    // cover the user loaded in this showing, none, or the stored one.
    enum class PictureWrite { LoadedCover, Remove, Keep };
    void writeColumns(Dataset& book, PictureWrite picture);

    // A page count or other number the form loaded but cannot show as it is
    // stored (no number): the box shows "(not set)" and the text is written
    // back unchanged unless the user changes the box. (A date picker keeps
    // such a text itself: DatePicker::setNotSet().)
    void keepStoredText(QSpinBox* box, const QString& text);
    void forgetStoredTexts();
    // Shows a stored text in a box. A text too long to lay out at once shows
    // its beginning (ShownLine, ShownParagraphs) and is held whole: while the
    // box shows that beginning unchanged, storedText() gives back the whole
    // text; once the user changes the box, what it shows is what is stored.
    void showStored(QLineEdit* box, const QString& text);
    void showStored(QComboBox* box, const QString& text);
    void showStored(QPlainTextEdit* box, const QString& text);
    // The text a box stores (see showStored).
    QString storedText(const QLineEdit* box) const;
    QString storedText(const QComboBox* box) const;
    QString storedText(const QPlainTextEdit* box) const;
    // A stored date as the picker says it: its text held back unchanged, ""
    // for a date left unset, otherwise the picked date.
    static QString dateText(const DatePicker* picker);
    QString spinText(QSpinBox* box) const;
    // Takes what is typed into the date pickers, as leaving them would, and
    // checks the price boxes; false when a picker or a price box refused its
    // text (it says why).
    bool takeTypedValues();

    bool loading_ = false;
    // The stored form of the cover the user loaded in this showing ("" while
    // none was, or after Clear).
    QByteArray loadedCover_;

private:
    void forgetStoredText(QSpinBox* box);
    static void markNotSet(QSpinBox* box, bool notSet);

    // Holds `whole` for a box that shows only `shown` of it.
    void holdLongText(const QWidget* box, const QString& shown, const QString& whole);
    QString heldText(const QWidget* box, const QString& current) const;

    QHash<QSpinBox*, QString> stored_;
    struct LongText {
        QString shown;
        QString whole;
    };
    QHash<const QWidget*, LongText> longTexts_;
    IsbnOwners isbnOwners_;
    bool isbnOwnersRead_ = false;
    qint64 editedBook_ = 0;
};
