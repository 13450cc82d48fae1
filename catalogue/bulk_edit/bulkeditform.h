#pragma once

#include "bulk_edit/book_changes.h"
#include "database/dataset.h"
#include "widgets/dialog_form.h"

#include <QString>

#include <optional>
#include <vector>

class CategoryChooser;
class DatePicker;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// Sets fields of many books at once: the category, author, publisher,
// language, reading state, review and the loan (state, and with "Loan In" or
// "Loan Out" the friend and date). Only the ticked fields are written, on
// every book, in one transaction; typing into a field or picking in it
// ticks it. Another loan state leaves the books' friend and date as they are.
class TForm_BulkEdit : public DialogForm {
    Q_OBJECT
public:
    explicit TForm_BulkEdit(QWidget* parent = nullptr);

    QLabel* Label_BulkCount = nullptr;
    QCheckBox* CheckBox_BulkCategory = nullptr;
    CategoryChooser* BulkEdit_Category = nullptr;
    QCheckBox* CheckBox_BulkAuthor = nullptr;
    QComboBox* BulkEdit_Author = nullptr;
    QCheckBox* CheckBox_BulkPublisher = nullptr;
    QComboBox* BulkEdit_Publisher = nullptr;
    QCheckBox* CheckBox_BulkLanguage = nullptr;
    QComboBox* BulkEdit_Language = nullptr;
    QCheckBox* CheckBox_BulkIsReaded = nullptr;
    QComboBox* BulkEdit_IsReaded = nullptr;
    QCheckBox* CheckBox_BulkReview = nullptr;
    QComboBox* BulkEdit_Review = nullptr;
    QCheckBox* CheckBox_BulkOnloan = nullptr;
    QComboBox* BulkEdit_Onloan = nullptr;
    QComboBox* BulkEdit_Friend = nullptr;
    DatePicker* BulkEdit_OnloanDate = nullptr;
    QPushButton* Button_BulkOk = nullptr;
    QPushButton* Button_BulkCancel = nullptr;

    // The books to change (their Book_IDs), set before the form is shown.
    std::vector<qint64> BookIds;
    // What the last change wrote, and what the books held before it.
    std::optional<BooksChange> LastChange;

    // Nothing ticked, the pick lists read, today's date.
    void FormShow() override;
    void FormHide() override;
    void Button_BulkOkClick();
    void Button_BulkCancelClick();

private:
    // The loan's friend and date are open only for "Loan In" and "Loan Out".
    void loanStateRule();
    void updateOk();

    Dataset ADO_BulkCategory;
};

extern TForm_BulkEdit* Form_BulkEdit;
