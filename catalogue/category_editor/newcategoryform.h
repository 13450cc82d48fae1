#pragma once

#include "widgets/dialog_form.h"

class HeaderBand;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialog that adds a category under the category selected in the main
// window's tree. It has no dataset: the tree writes the new row.
class TForm_NewCategory : public DialogForm {
    Q_OBJECT
public:
    explicit TForm_NewCategory(QWidget* parent = nullptr);
    ~TForm_NewCategory() override;

    HeaderBand* LMDFill1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label_Root = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit_Category = nullptr;
    QPushButton* Button_Add = nullptr;
    QPushButton* Button_Cancel = nullptr;

    // What Label_Root says while no category is selected.
    static QString NoCategoryText();

    void FormShow() override;
    void Edit_CategoryChange();
    void Edit_CategoryEnter();
    void Button_AddClick();
    void Button_CancelClick();

private:
    void focusChanged(QWidget* old, QWidget* now);
};

extern TForm_NewCategory* Form_NewCategory;
