#pragma once

#include "loans/loan_list_model.h"
#include "widgets/dialog_form.h"

#include <QDate>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeView;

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
    QTreeView* ListView_LentOut = nullptr;
    QTreeView* ListView_Borrowed = nullptr;
    QComboBox* ComboBox_LoanFriend = nullptr;
    QSpinBox* SpinBox_OverdueDays = nullptr;
    QLabel* Label_OtherLoanStates = nullptr;
    QPushButton* Button_Returned = nullptr;
    QPushButton* Button_LoansClose = nullptr;

    // The day the days are counted to; today when not set (tests set it).
    QDate FixedToday;

    // The loans read afresh and shown.
    void FormShow() override;
    // The loans let go: a closed window holds none.
    void FormHide() override;
    void ComboBox_LoanFriendChange();
    void SpinBox_OverdueDaysChange();
    void Button_ReturnedClick();
    void Button_LoansCloseClick();

    // The key the limit is kept under in the user's settings, and its default.
    static constexpr const char* kOverdueSetting = "Loans/OverdueDays";
    static constexpr int kDefaultOverdueDays = 30;

    // What each list shows.
    LoanListModel* LentOutModel = nullptr;
    LoanListModel* BorrowedModel = nullptr;

private:
    QTreeView* currentList() const;
    // The friend picker filled with the friends of the loans held, the one
    // chosen before kept while it has loans; the friend now chosen.
    std::optional<QString> fillFriends();
    // The friend whose loans alone are shown, if one is.
    std::optional<QString> chosenFriend() const;
    // Each tab's tip says how many books it lists.
    void sayCounts();
    void updateReturned();
};

extern TForm_Loans* Form_Loans;
