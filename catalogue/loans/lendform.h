#pragma once

#include "widgets/dialog_form.h"

class DatePicker;
class QComboBox;
class QLabel;
class QPushButton;

// Lends one book: to whom (a name of the friend list, or any text typed) and
// on which day (today unless changed). "Lend" writes the book's loan state
// ("Loan Out"), friend and loan date in one transaction.
class TForm_Lend : public DialogForm {
    Q_OBJECT
public:
    explicit TForm_Lend(QWidget* parent = nullptr);

    QLabel* Label_LendBook = nullptr;
    QComboBox* ComboBox_LendFriend = nullptr;
    DatePicker* DateEdit_LendDate = nullptr;
    QPushButton* Button_LendOk = nullptr;
    QPushButton* Button_LendCancel = nullptr;

    // The book to lend (its Book_ID), set before the form is shown.
    QString BookId;

    // The book's title and loan as stored, the friend list, today.
    void FormShow() override;
    void Button_LendOkClick();
    void Button_LendCancelClick();
};

extern TForm_Lend* Form_Lend;
