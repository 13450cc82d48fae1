#pragma once

#include "database/dataset.h"
#include "widgets/dialog_form.h"

class HeaderBand;
class QFrame;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

// Three small tables about the whole catalogue: books per category, what the
// books cost, and how many are lent out or borrowed. A table is counted
// afresh every time its tab comes into view.
class TForm_Stat : public DialogForm {
    Q_OBJECT
public:
    explicit TForm_Stat(QWidget* parent = nullptr);

    HeaderBand* LMDFill1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QTabWidget* PageControl_Stat = nullptr;
    QWidget* TabSheet_HowMany = nullptr;
    QWidget* TabSheet_HowMuch = nullptr;
    QWidget* TabSheet_Onloan = nullptr;
    QTreeWidget* ListView_Stat_HowMany = nullptr;
    QTreeWidget* ListView_Stat_HowMuch = nullptr;
    QTreeWidget* ListView_Stat_Onloan = nullptr;
    QPushButton* Button_Close = nullptr;
    QProgressBar* ProgressBar_Stat = nullptr;
    Dataset ADO_Stat1;
    Dataset ADO_Stat2;

    // Counts the tab that is in view as the form is shown.
    void FormShow() override;
    void TabSheet_HowManyShow();
    void TabSheet_HowMuchShow();
    void TabSheet_OnloanShow();
    void Button_CloseClick();

private:
    void showTab(int index);
    // The progress bar at the start of a count.
    void startProgress(int maximum);
    void moveProgress(int position, int maximum);
};

extern TForm_Stat* Form_Stat;
