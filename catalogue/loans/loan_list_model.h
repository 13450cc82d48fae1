#pragma once

#include "loans/loans.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QIcon>
#include <QLocale>

#include <optional>
#include <unordered_set>
#include <vector>

// One tab of the loans window: the loans it holds, narrowed to one friend on
// request and sorted by any column. A cell's text is made only when a view
// asks for it (the rows painted), so ten thousand loans list as fast as the
// store reads them. A loan older than the limit is overdue: bold, with a
// warning sign and a tip on its days, the same said to screen readers.
class LoanListModel : public QAbstractTableModel {
public:
    enum Column { ColTitle, ColAuthor, ColFriend, ColDate, ColDays, ColumnCount };
    // The book's key, on every cell.
    static constexpr int BookRole = Qt::UserRole;

    explicit LoanListModel(QObject* parent = nullptr);

    // The loans held, those of `friendName` alone shown when one is given
    // (by the name the books carry), in the sort in force.
    void setRows(std::vector<LoanRow> rows, const std::optional<QString>& friendName);
    void setFriend(const std::optional<QString>& friendName);
    void setOverdueLimit(int days);
    // The font an overdue row is drawn in, made bold here: the view's own.
    void setViewFont(const QFont& font);
    // The books' rows taken out where they are; the other rows, their order
    // and their selection stay.
    void removeBooks(const std::unordered_set<qint64>& books);

    // Every loan held, shown or not.
    const std::vector<LoanRow>& loans() const { return rows_; }
    qint64 bookAt(int row) const { return rows_[shown_[row]].book; }
    bool overdueAt(int row) const { return overdue(rows_[shown_[row]]); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    bool overdue(const LoanRow& row) const { return row.days && *row.days > limit_; }
    // shown_ made again from the rows, the friend and the sort.
    void refill();
    void sortShown();
    QString overdueSaid(const LoanRow& row) const;

    std::vector<LoanRow> rows_;
    std::vector<int> shown_; // indexes into rows_, in the order shown
    std::optional<QString> friend_;
    int limit_ = 30;
    int sortColumn_ = ColDays;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
    QFont bold_;
    QIcon warning_;
    QLocale locale_;
};
