#pragma once

#include "database/dataset.h"
#include "widgets/dialog_form.h"

class HeaderBand;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The search: books whose chosen text columns contain a text, listed in the
// main window's book list in place of what it showed.
class TForm_Search : public DialogForm {
    Q_OBJECT
public:
    explicit TForm_Search(QWidget* parent = nullptr);

    HeaderBand* LMDFill1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit_SearchText = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* CheckBox_Title = nullptr;
    QCheckBox* CheckBox_Category = nullptr;
    QCheckBox* CheckBox_Author = nullptr;
    QCheckBox* CheckBox_Friend = nullptr;
    QCheckBox* CheckBox_Memo = nullptr;
    QCheckBox* CheckBox_Publisher = nullptr;
    QProgressBar* ProgressBar_Search = nullptr;
    QPushButton* Button_Search = nullptr;
    QPushButton* Button_Cancel = nullptr;
    Dataset ADO_Search;

    void FormShow() override;
    void Edit_SearchTextChange();
    void Button_SearchClick();
    void Button_CancelClick();

private:
    // The tests of the ticked boxes, joined by "or", each matching the
    // statement's parameter 1; empty when no box is ticked.
    QString condition() const;
};

extern TForm_Search* Form_Search;
