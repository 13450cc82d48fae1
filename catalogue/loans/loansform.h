#pragma once

#include "loans/loans.h"
#include "widgets/dialog_form.h"

#include <QDate>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

// Who has our books and whose books we have: the books lent out and the
// books borrowed, each on a tab of its own with the title, author, friend,
// loan date and the days since, sortable by every column and narrowed to
// one friend on request. A loan older than the limit the user sets (kept in
// the user's settings) is overdue: its row is bold, with a warning sign and
// a tip on its days. "Returned" ends the loans of the selected rows, all of
// them or none.
class TForm_Loans : public DialogForm {
    Q_OBJECT
public:
    explicit TForm_Loans(QWidget* parent = nullptr);

    QTabWidget* PageControl_Loans = nullptr;
    QWidget* TabSheet_LentOut = nullptr;
    QWidget* TabSheet_Borrowed = nullptr;
    QTreeWidget* ListView_LentOut = nullptr;
    QTreeWidget* ListView_Borrowed = nullptr;
    QComboBox* ComboBox_LoanFriend = nullptr;
    QSpinBox* SpinBox_OverdueDays = nullptr;
    QLabel* Label_OtherLoanStates = nullptr;
    QPushButton* Button_Returned = nullptr;
    QPushButton* Button_LoansClose = nullptr;

    // The columns of both lists.
    enum Column { ColTitle, ColAuthor, ColFriend, ColDate, ColDays, ColumnCount };

    // The day the days are counted to; today when not set (tests set it).
    QDate FixedToday;

    // The loans read afresh and shown.
    void FormShow() override;
    void ComboBox_LoanFriendChange();
    void SpinBox_OverdueDaysChange();
    void Button_ReturnedClick();
    void Button_LoansCloseClick();

    // The key the limit is kept under in the user's settings, and its default.
    static constexpr const char* kOverdueSetting = "Loans/OverdueDays";
    static constexpr int kDefaultOverdueDays = 30;

private:
    QTreeWidget* currentList() const;
    // The lists filled from loans_ for the friend chosen.
    void fillLists();
    // The overdue mark of every row by the limit now set.
    void markOverdue();
    void updateReturned();

    Loans loans_;
};

extern TForm_Loans* Form_Loans;
