#pragma once

#include "widgets/background_work.h"
#include "widgets/dialog_form.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

class Connection;

class HeaderBand;
class QFrame;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

// Three small tables about the whole catalogue: books per category, what the
// books cost, and how many are lent out or borrowed. A table is counted
// afresh every time its tab comes into view: on a worker thread, with a
// connection of the form's own, while the form is already shown with the
// table empty; the rows appear when the count has ended. A tab that comes
// into view during a count cancels it and is counted next.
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

    // A row of a table: its caption and its value.
    using StatRow = std::pair<QString, QString>;

private:
    void showTab(int index);
    // Empties the tab's table and counts it on the worker.
    void startCount(QWidget* tab);
    void launchCount(QWidget* tab);
    // On the window's thread when a count has ended: its rows shown, or the
    // next tab counted.
    void countEnded();
    // The progress bar during a count that moves it.
    void moveProgress(qint64 position, qint64 maximum);

    // The counts' own connection, opened by the first count and kept while
    // the form is shown; touched by the window's thread only between counts.
    std::shared_ptr<Connection> connection_;
    // The rows the running count found so far; read once it has ended.
    std::vector<StatRow> rows_;
    QWidget* countedTab_ = nullptr; // the tab the running count is for
    QWidget* pendingTab_ = nullptr; // the tab to count once a cancelled count has ended
    BackgroundWork work_;
};

extern TForm_Stat* Form_Stat;
