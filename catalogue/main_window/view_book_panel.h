#pragma once

#include "database/dataset.h"
#include "main_window/book_rows.h"
#include "widgets/picture_box.h"

#include <QFrame>

#include <string>
#include <unordered_set>

class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

// The details panel below the book list: every column of one book,
// read-only, with its cover; or no book at all.
class ViewBookPanel : public QFrame {
    Q_OBJECT
public:
    explicit ViewBookPanel(QWidget* parent = nullptr);

    // Shows the book of a list row, read afresh from the catalogue (the
    // row's own texts for the columns the list shows).
    void ShowBook(const ListView_BookInfo& row);
    // Empties every field and shows "(No Image)": the panel then shows no book.
    void BlankViewBook();
    // Empties every field (the picture stays).
    void ClearViewBookFields();
    // The Book_ID of the book shown ("" when none).
    const QString& ViewBookId() const { return viewBookId_; }
    // When it shows one of these books: the field of `field` shows `name`.
    void ShowRenamed(BookNameField field, const std::unordered_set<std::string>& bookIds, const QString& name);

    // The loan fields take the colour of the loan state shown.
    void Edit_ViewBook_OnloanChange();

    PictureBox* ViewBook_Image = nullptr;
    QTabWidget* PageControl_ViewBook = nullptr;
    QLineEdit* Edit_ViewBook_Title = nullptr;
    QLineEdit* Edit_ViewBook_Category = nullptr;
    QLineEdit* Edit_ViewBook_Author = nullptr;
    QLineEdit* Edit_ViewBook_Publisher = nullptr;
    QLineEdit* Edit_ViewBook_Language = nullptr;
    QLineEdit* Edit_ViewBook_Price = nullptr;
    QLineEdit* Edit_ViewBook_ISBN = nullptr;
    QLineEdit* Edit_ViewBook_Pages = nullptr;
    QLineEdit* Edit_ViewBook_BuyPrice = nullptr;
    QLineEdit* Edit_ViewBook_Volume = nullptr;
    QLineEdit* Edit_ViewBook_BuyAddress = nullptr;
    QLineEdit* Edit_ViewBook_Edition = nullptr;
    QLineEdit* Edit_ViewBook_PubDate = nullptr;
    QLineEdit* Edit_ViewBook_BuyDate = nullptr;
    QLineEdit* Edit_ViewBook_IsReaded = nullptr;
    QLineEdit* Edit_ViewBook_Review = nullptr;
    QLineEdit* Edit_ViewBook_Onloan = nullptr;
    QLineEdit* Edit_ViewBook_Friend = nullptr;
    QLineEdit* Edit_ViewBook_OnloanDate = nullptr;
    QPlainTextEdit* Edit_ViewBook_Memo = nullptr;

protected:
    // A new palette (a light or dark theme) colours the loan fields anew.
    void changeEvent(QEvent* event) override;

private:
    void ShowLoanColour();
    // The loan state whose colour the loan fields show ("" before any).
    QString loanColourState_;
    // The book shown, read one row at a time.
    Dataset book_;
    QString viewBookId_;
};
