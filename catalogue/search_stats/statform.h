#pragma once

#include "search_stats/stat_counts.h"
#include "widgets/background_work.h"
#include "widgets/dialog_form.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

class Connection;

class HeaderBand;
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class StatChart;

// Three small tables about the whole catalogue: books per category, what the
// books cost, and how many are lent out or borrowed. A table is counted
// afresh every time its tab comes into view: on a worker thread, with a
// connection of the form's own, while the form is already shown with the
// table empty; the rows appear when the count has ended. A tab that comes
// into view during a count cancels it and is counted next.
//
// Beside each table, unless the user turns them off, a chart of the same
// numbers: books per category, money spent per year of purchase (with its
// own table under the first), and the loan and reading states (the reading
// states with a table of their own).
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

    // The charts and the tables that go with them.
    QCheckBox* CheckBox_StatCharts = nullptr;
    StatChart* Chart_Stat_HowMany = nullptr;
    StatChart* Chart_Stat_HowMuch = nullptr;
    StatChart* Chart_Stat_Onloan = nullptr;
    StatChart* Chart_Stat_Reading = nullptr;
    QTreeWidget* ListView_Stat_SpentByYear = nullptr;
    QTreeWidget* ListView_Stat_Reading = nullptr;
    QLabel* Label_Stat_Apart = nullptr;

    // Counts the tab that is in view as the form is shown.
    void FormShow() override;
    // Cancels a count still running.
    void FormHide() override;
    void TabSheet_HowManyShow();
    void TabSheet_HowMuchShow();
    void TabSheet_OnloanShow();
    void Button_CloseClick();

    // True from the start of a count until its table shows what it counted.
    bool isCounting() const { return countedTab_ != nullptr || pendingTab_ != nullptr; }
    bool showsCharts() const;

private:
    void showTab(int index);
    // Empties the tab's table and counts it on the worker.
    void startCount(QWidget* tab);
    void launchCount(QWidget* tab);
    // Shows or hides the charts and the tables of their own, and sizes the
    // form for them.
    void arrangeCharts();
    // On the window's thread when a count has ended: its rows shown, or the
    // next tab counted.
    void countEnded();
    // The progress bar during a count that moves it.
    void moveProgress(qint64 position, qint64 maximum);

    // The counts' own connection, opened by the first count and kept while
    // the form is shown; touched by the window's thread only between counts.
    std::shared_ptr<Connection> connection_;
    // What the running count found so far; read once it has ended.
    StatCount count_;
    // What the charts add to the form, hidden with them.
    std::vector<QWidget*> chartParts_;
    QWidget* countedTab_ = nullptr; // the tab the running count is for
    QWidget* pendingTab_ = nullptr; // the tab to count once a cancelled count has ended
    BackgroundWork work_;
};

extern TForm_Stat* Form_Stat;
