/*
 * Holds every loan in rows_ and shows a narrowed, sorted subset through shown_, a list of indexes
 * into rows_ that each view row goes through. setRows and setFriend rebuild shown_ under a model
 * reset. sort reorders shown_ and moves persistent indexes by book key. removeBooks erases rows in
 * place with row-removal signals. Cell text is produced on demand in data, and a change of the
 * overdue limit repaints only the roles that depend on it.
 */
#include "loans/loan_list_model.h"

#include "widgets/line_boxes.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <unordered_map>

namespace {

// In the Column enum's order, since headerData indexes this array by section.
const char* const kCaptions[LoanListModel::ColumnCount] = {"Title", "Author", "Friend", "Loan Date", "Days"};

// The date and days columns never reach here from Before; anything but author or friend reads the
// title.
QStringView TextOf(const LoanRow& row, int column)
{
    switch (column) {
    case LoanListModel::ColAuthor:
        return row.author();
    case LoanListModel::ColFriend:
        return row.friendName;
    default:
        return row.title();
    }
}

// Whether `a` goes before `b` in ascending order of `column`: dates and days
// as dates and numbers (a loan date that does not read first, as the
// oldest), texts as the user's language orders them.
bool Before(const LoanRow& a, const LoanRow& b, int column)
{
    // Ascending, a loan whose date cannot be read sorts before every dated one; two undated loans
    // compare their stored text.
    if (column == LoanListModel::ColDate) {
        if (a.date.has_value() != b.date.has_value())
            return !a.date;
        return a.date ? *a.date < *b.date : QString::localeAwareCompare(a.storedDate, b.storedDate) < 0;
    }
    if (column == LoanListModel::ColDays) {
        // A loan without days goes first; two without days compare equal, so stable sorting keeps
        // their order.
        if (a.days.has_value() != b.days.has_value())
            return !a.days;
        return a.days && *a.days < *b.days;
    }
    return QString::localeAwareCompare(TextOf(a, column), TextOf(b, column)) < 0;
}

} // namespace

LoanListModel::LoanListModel(QObject* parent)
    : QAbstractTableModel(parent), warning_(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning))
{
    // Bold on the default font until setViewFont supplies the view's own.
    bold_.setBold(true);
}

void LoanListModel::setRows(std::vector<LoanRow> rows, const std::optional<QString>& friendName)
{
    beginResetModel();
    rows_ = std::move(rows);
    friend_ = friendName;
    refill();
    endResetModel();
}

void LoanListModel::setFriend(const std::optional<QString>& friendName)
{
    // An unchanged friend skips the reset, so the selection and scroll position survive.
    if (friendName == friend_)
        return;
    beginResetModel();
    friend_ = friendName;
    refill();
    endResetModel();
}

void LoanListModel::setOverdueLimit(int days)
{
    if (days == limit_)
        return;
    limit_ = days;
    // Skipped when empty, since index(-1, 0) would be invalid.
    if (!shown_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1),
                         {Qt::FontRole, Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleTextRole});
}

void LoanListModel::setViewFont(const QFont& font)
{
    bold_ = font;
    bold_.setBold(true);
}

void LoanListModel::removeBooks(const std::unordered_set<qint64>& books)
{
    // From the last row up, a run of neighbouring rows at a time.
    for (int last = rowCount() - 1; last >= 0;) {
        if (!books.count(bookAt(last))) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && books.count(bookAt(first - 1)))
            --first;
        beginRemoveRows({}, first, last);
        shown_.erase(shown_.begin() + first, shown_.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }
    // The loans held lose them too (what a view sees is unchanged).
    std::vector<int> moved(rows_.size(), -1);
    std::vector<LoanRow> kept;
    kept.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (books.count(rows_[i].book))
            continue;
        moved[i] = static_cast<int>(kept.size());
        kept.push_back(std::move(rows_[i]));
    }
    rows_ = std::move(kept);
    for (int& at : shown_)
        at = moved[at];
}

int LoanListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int LoanListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString LoanListModel::overdueSaid(const LoanRow& row) const
{
    // Only called for overdue rows, and overdue requires days to be present.
    return QStringLiteral("%1 days, overdue (more than %2)").arg(*row.days).arg(limit_);
}

QVariant LoanListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LoanRow& row = rows_[shown_[index.row()]];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == ColDate)
            return row.date ? locale_.toString(*row.date, QLocale::ShortFormat)
                            : TextCut(row.storedDate, kLongestCellText);
        if (column == ColDays)
            return row.days ? locale_.toString(*row.days) : QString();
        // No more than a cell shows is copied.
        return TextCut(TextOf(row, column).left(kLongestCellText + 1).toString(), kLongestCellText);
    case BookRole:
        return row.book;
    case Qt::FontRole:
        // Every cell of an overdue row is bold, not only its days cell.
        return overdue(row) ? QVariant(bold_) : QVariant();
    case Qt::DecorationRole:
        return column == ColDays && overdue(row) ? QVariant(warning_) : QVariant();
    case Qt::TextAlignmentRole:
        return column == ColDays ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ToolTipRole:
        if (column == ColDate && !row.date)
            return QStringLiteral("The loan date \"%1\" is no date that can be read")
                .arg(Shortened(row.storedDate, 200));
        if (column == ColDays && overdue(row))
            return overdueSaid(row);
        return {};
    case Qt::AccessibleTextRole:
        return column == ColDays && overdue(row) ? QVariant(overdueSaid(row)) : QVariant();
    default:
        return {};
    }
}

QVariant LoanListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QLatin1String(kCaptions[section]);
}

void LoanListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index's book is recorded before the reorder, so the selection can follow its
    // books afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<qint64> books;
    books.reserve(before.size());
    for (const QModelIndex& index : before)
        books.push_back(bookAt(index.row()));
    sortColumn_ = column;
    sortOrder_ = order;
    sortShown();
    // Where each book went, for the selection and the current row.
    std::unordered_map<qint64, int> rowOf;
    // The map is built only when some persistent index exists; a sort permutes rows, so every
    // recorded book is found by at below.
    if (!before.isEmpty())
        for (int row = 0; row < rowCount(); ++row)
            rowOf.emplace(bookAt(row), row);
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i)
        after.push_back(index(rowOf.at(books[i]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LoanListModel::refill()
{
    shown_.clear();
    shown_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!friend_ || rows_[i].friendName == *friend_)
            shown_.push_back(static_cast<int>(i));
    sortShown();
}

void LoanListModel::sortShown()
{
    // Rows that sort alike stay in the store's order.
    const int column = sortColumn_;
    // Descending swaps the arguments instead of reversing, so rows that sort alike keep the
    // store's order in both directions.
    if (sortOrder_ == Qt::AscendingOrder)
        std::stable_sort(shown_.begin(), shown_.end(),
                         [&](int a, int b) { return Before(rows_[a], rows_[b], column); });
    else
        std::stable_sort(shown_.begin(), shown_.end(),
                         [&](int a, int b) { return Before(rows_[b], rows_[a], column); });
}
