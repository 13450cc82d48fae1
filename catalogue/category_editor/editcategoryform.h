#pragma once

#include "database/dataset.h"
#include "widgets/dialog_form.h"

class HeaderBand;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialog that renames the category selected in the main window's tree:
// the category's row, the copy of its name in each of its own books and the
// Category column of the main window's list, all together.
class TForm_EditCategory : public DialogForm {
    Q_OBJECT
public:
    explicit TForm_EditCategory(QWidget* parent = nullptr);
    ~TForm_EditCategory() override;

    HeaderBand* LMDFill1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit_Category_OldName = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit_Category_NewName = nullptr;
    QPushButton* Button_Edit = nullptr;
    QPushButton* Button_Cancel = nullptr;
    Dataset ADO_EditCategory;

    // The category being renamed, taken when the form is shown; 0 when no
    // category was selected (then "Change" stays closed).
    qint64 EditCategory_ID = 0;

    void FormShow() override;
    void Edit_Category_NewNameChange();
    void Edit_Category_OldNameEnter();
    void Button_EditClick();
    void Button_CancelClick();

private:
    void focusChanged(QWidget* old, QWidget* now);
};

extern TForm_EditCategory* Form_EditCategory;
