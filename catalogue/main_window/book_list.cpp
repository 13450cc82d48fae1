/*
 * Holds and shows the book list. BookListModel keeps every row in rows_ and a loan icon index per
 * row in images_ at the same positions. While a filter is set, shown_ holds the rows_ indexes that
 * match, in ascending order, and every row number the views see is a place in shown_. BookListView
 * stacks an icon list view, drawn by IconItemDelegate, and a report tree view with grid lines;
 * both share the one model and one selection model, and setViewStyle picks which is on top.
 * Sorting reorders rows_ itself, while any edit or append that may break the order calls
 * setSorted(-1, ...) so the header drops its sort indicator.
 */
#include "main_window/book_list.h"

#include "database/connection.h"
#include "database/dataset.h"
#include "database/money.h"
#include "database/vocabularies.h"
#include "main_window/cover_shelf.h"
#include "widgets/line_boxes.h"

#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

namespace {

// Captions by column index, BookListColumnCount of them, in the same order as kWidths.
const char* const kCaptions[BookListColumnCount] = {"Title", "Category", "Author", "Publisher", "Language",
                                                    "Price", "IsReaded", "Review", "Onloan",    "ID"};
// Header section widths in pixels, set once in the BookListView constructor; the ID column has
// width 0 and is hidden as well.
const int kWidths[BookListColumnCount] = {182, 100, 100, 110, 70, 50, 60, 60, 70, 0};

// Upper-cases ASCII letters only, so 'b' (0x62) becomes 'B' (0x42); bytes of 0x80 and above pass
// through, so UTF-8 letters outside ASCII compare by their raw byte values.
unsigned char Fold(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The report view, with grid lines between rows and columns.
class GridTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    // The default row is painted first, then a line along its bottom and one at the right edge of
    // each visible section. sectionViewportPosition follows horizontal scrolling, and the -1 puts
    // the line on the section's last pixel column: a section at 0 that is 182 wide gets its line
    // at x = 181.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QTreeView::drawRow(painter, option, index);
        // Saving and restoring the painter keeps the Midlight pen from carrying into the painting
        // of later rows.
        painter->save();
        painter->setPen(palette().color(QPalette::Midlight));
        const QRect r = option.rect;
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        const QHeaderView* head = header();
        for (int section = 0; section < head->count(); ++section) {
            if (head->isSectionHidden(section))
                continue;
            const int x = head->sectionViewportPosition(section) + head->sectionSize(section) - 1;
            painter->drawLine(x, r.top(), x, r.bottom());
        }
        painter->restore();
    }
};

// Draws the icon views' items in a fixed cell: large icons with the title
// under the icon on at most two lines, the other styles with the title on one
// line beside it. Every item has the cell's size, so the view lays out any
// number of items at once. A large icon is the book's cover where the list's
// cover shelf has one, marked with the loan icon while the book is lent.
class IconItemDelegate : public QStyledItemDelegate {
public:
    // The delegate is parented to the icon view it draws for; list_ gives it the cover shelf and
    // the model.
    IconItemDelegate(QListView* view, const BookListView* list) : QStyledItemDelegate(view), view_(view), list_(list) {}

    // Each item is one grid cell less the spacing: the large-icon grid of 108x76 gives 106x74. The
    // index is never read, which fits the view's uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return view_->gridSize() - QSize(kSpacing, kSpacing);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The option is filled from the index, and then its text and icon are cleared, so the
        // style draws only the background, the selection and the focus; the icon and the title are
        // drawn by hand below.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        item.text.clear();
        item.icon = QIcon();
        QStyle* style = view_->style();
        const bool large = view_->viewMode() == QListView::IconMode;
        // The background and the selection without the text and the icon;
        // a large icon's selection is drawn behind its title below.
        if (large)
            item.state &= ~QStyle::State_Selected;
        // For a large icon this draws without the selected state, because the selection is drawn
        // behind the title alone further down.
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, view_);

        // Asking for DecorationRole also runs the model's onDrawItem callback for the row, if one
        // is set.
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        const QSize iconSize = view_->iconSize();
        const QRect cell = option.rect;
        QRect iconRect, textRect;
        // Large: the icon is centred across the cell 2 px from its top, and the title fills the
        // rest, 3 px below the icon, with 2 px margins. For a 106x74 cell at (0,0) with a 32 px
        // icon: the icon sits at x 37, y 2 with its bottom at 33; the title rectangle starts at y
        // 36, is 102 wide and 73 - 33 - 3 = 37 high.
        if (large) {
            iconRect = QRect(cell.left() + (cell.width() - iconSize.width()) / 2, cell.top() + 2, iconSize.width(),
                             iconSize.height());
            textRect =
                QRect(cell.left() + 2, iconRect.bottom() + 3, cell.width() - 4, cell.bottom() - iconRect.bottom() - 3);
        } else {
            // The other styles put the icon 2 px from the left, centred vertically, and the title
            // 5 px to its right. For a 188x18 cell with a 16 px icon, the icon is at y 1 with its
            // right edge at 17, and the title starts at x 22 and is 187 - 17 - 6 = 164 wide.
            iconRect = QRect(cell.left() + 2, cell.top() + (cell.height() - iconSize.height()) / 2, iconSize.width(),
                             iconSize.height());
            textRect = QRect(iconRect.right() + 5, cell.top(), cell.right() - iconRect.right() - 6, cell.height());
        }
        const bool selected = option.state & QStyle::State_Selected;
        CoverShelf* shelf = list_->coverShelf();
        const BookListModel* model = list_->model();
        const int row = index.row();
        // Covers are asked for only in the large style and only when the list has a cover shelf;
        // the shelf gets the book's key, the row, the icon size and the painter device's pixel
        // ratio.
        const QPixmap cover = large && shelf ? shelf->cover(BookKeyOf(model->row(row).view(ColId)), row, iconSize,
                                                            painter->device()->devicePixelRatioF())
                                             : QPixmap();
        // Over a cover, the loan icon is passed on only when the row's icon index is not 0, the
        // index of the "loan_none" icon. Without a cover the plain icon is painted, in its
        // Selected mode when the item is selected.
        if (!cover.isNull())
            PaintCover(painter, iconRect, cover, model->imageIndex(row) != 0 ? &icon : nullptr, option.palette,
                       selected);
        else
            icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);

        painter->save();
        painter->setFont(option.font);
        // A disabled item uses the Disabled colours whatever its active state; otherwise the
        // window's active state picks Active or Inactive.
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : option.state & QStyle::State_Active   ? QPalette::Active
                                                                                   : QPalette::Inactive;
        const QFontMetrics metrics(option.font);
        // Large titles may take two lines, the others one; IconLabelLines elides whatever does not
        // fit.
        const QStringList lines = IconLabelLines(text, option.font, textRect.width(), large ? 2 : 1);
        // Large titles start at the top of their rectangle; single lines are centred, so a height
        // of 18 with a 14 px font height starts 2 px down.
        int y = textRect.top() + (large ? 0 : (textRect.height() - metrics.height()) / 2);
        if (large && selected && !lines.isEmpty()) {
            // A selected title stands on the selection's colour, as in the
            // other views (the style would draw it behind a sliver only: the
            // cell has no text of its own).
            int width = 0;
            for (const QString& line : lines)
                width = std::max(width, metrics.horizontalAdvance(line));
            // Adding 4 leaves 2 px of highlight on each side of the widest line, never wider than
            // the title rectangle; left then centres the highlight.
            width = std::min(width + 4, textRect.width());
            const int left = textRect.left() + (textRect.width() - width) / 2;
            painter->fillRect(QRect(left, y, width, metrics.height() * static_cast<int>(lines.size())),
                              option.palette.color(group, QPalette::Highlight));
        }
        // The pen is set after the highlight so selected text draws in HighlightedText on top of
        // it.
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        for (const QString& line : lines) {
            painter->drawText(QRect(textRect.left(), y, textRect.width(), metrics.height()),
                              (large ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, line);
            y += metrics.height();
        }
        painter->restore();
    }

    // Public so that sizeHint can leave this gap around each item; the view's own spacing is set
    // to 0 in the BookListView constructor.
    static constexpr int kSpacing = 2;

private:
    QListView* view_;
    const BookListView* list_;
};

// Loads both the 16 px and the 32 px image of one icon, so the icon can be drawn at the 16 px size
// of the small, list and report styles and at the 32 px size of the large style.
QIcon LoanIcon(const char* name)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1_16.png").arg(QLatin1String(name)), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/%1_32.png").arg(QLatin1String(name)), QSize(32, 32));
    return icon;
}

} // namespace

// The column is not range-checked: it must lie from 0 to BookListColumnCount - 1.
QString BookListColumnCaption(int column)
{
    return QLatin1String(kCaptions[column]);
}

int BookListColumnWidth(int column)
{
    return kWidths[column];
}

// Returns no lines for an empty text, a width of 0 or less, or no lines allowed. Lines wrap at
// word boundaries, or anywhere when a word alone is too wide. Each line except an elided one is
// trimmed of the blank its break leaves behind.
QStringList IconLabelLines(const QString& whole, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    if (whole.isEmpty() || width <= 0 || maxLines <= 0)
        return lines;
    // A label of a few lines never shows more than a cell's worth of a text.
    const QString text = Shortened(whole, kLongestCellText);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font);
    layout.beginLayout();
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const int end = start + line.textLength();
        // On the last allowed line with text still after it, all of the rest of the text is elided
        // to the width instead of that line alone. With two lines allowed and a title that wraps
        // to three, the second line shows the start of the rest followed by an ellipsis.
        if (n == maxLines - 1 && end < text.size()) {
            lines << metrics.elidedText(text.mid(start), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(start, end - start).trimmed();
    }
    layout.endLayout();
    return lines;
}

// A byte-wise order with ASCII case ignored, not a locale collation. It returns a negative, zero
// or positive number: "abc" against "ABD" gives 'C' (67) - 'D' (68) = -1, and when one text is a
// prefix of the other, the shorter comes first, so "ab" against "abc" gives 2 - 3 = -1.
int CompareListText(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return static_cast<int>(x) - static_cast<int>(y);
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// Maps a loan state text to the icon indexes loaded in the model's constructor (0 none, 1 in, 2
// out). A state LoanStateOf reads as Other keeps the index the row had.
int LoanIconIndex(const QString& loanState, int current)
{
    switch (LoanStateOf(loanState)) {
    case LoanState::None:
        return 0;
    case LoanState::In:
        return 1;
    case LoanState::Out:
        return 2;
    case LoanState::Other:
        break;
    }
    return current;
}

// ---------------------------------------------------------------- BookListModel

BookListModel::BookListModel(QObject* parent) : QAbstractTableModel(parent)
{
    // The order here fixes the meaning of the indexes in images_ and of LoanIconIndex's results.
    icons_[0] = LoanIcon("loan_none");
    icons_[1] = LoanIcon("loan_in");
    icons_[2] = LoanIcon("loan_out");
}

int BookListModel::rowCount(const QModelIndex& parent) const
{
    // A model with no filter_ shows every stored row; setFilter drops filter_ whenever only blanks
    // are typed, so a set filter_ always has words.
    return parent.isValid() ? 0 : static_cast<int>(filter_ ? shown_.size() : rows_.size());
}

int BookListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : BookListColumnCount;
}

QVariant BookListModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the shown count, so a stale index past the end yields an empty
    // value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole) {
        // A cell shows no more than a screen can hold: a pasted page in a
        // title would otherwise be measured whole on every paint.
        const QString text = TextCut(row(index.row()).text(index.column()), kLongestCellText);
        // A price as the user's language writes it, whatever mark it was stored with.
        return index.column() == ColPrice ? PriceForDisplay(text) : text;
    }
    // Only the first column carries an icon. An index above 2 is drawn as the "loan_out" icon
    // rather than read past the end of icons_.
    if (role == Qt::DecorationRole && index.column() == 0) {
        if (onDrawItem)
            onDrawItem(index.row());
        return icons_[std::min<int>(imageIndex(index.row()), 2)];
    }
    return {};
}

QVariant BookListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display captions come from the table; everything else falls back to the base
    // class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < BookListColumnCount)
        return BookListColumnCaption(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags BookListModel::flags(const QModelIndex& index) const
{
    // Nothing is editable; the drag flag matches the views' DragOnly mode.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled
                           : Qt::NoItemFlags;
}

QStringList BookListModel::mimeTypes() const
{
    return {QLatin1String(kBookKeysMimeType)};
}

QMimeData* BookListModel::mimeData(const QModelIndexList& indexes) const
{
    // One key a row, each row once (an index a column), in list order.
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.row() < rowCount())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // With no valid row there is no drag data at all.
    if (rows.empty())
        return nullptr;
    QByteArray keys;
    for (const int row : rows) {
        const std::string_view key = this->row(row).view(ColId);
        // Each key is followed by a newline, so two rows give "12\n34\n".
        keys.append(key.data(), static_cast<qsizetype>(key.size())).append('\n');
    }
    auto* data = new QMimeData;
    data->setData(QLatin1String(kBookKeysMimeType), keys);
    return data;
}

// Reads the keys back from drag data made by mimeData. The trailing newline leaves an empty last
// piece, which toLongLong rejects like any line that is not a number, so "12\n34\n" gives {12,
// 34}. Data without the format gives an empty list.
std::vector<qint64> BookKeysOf(const QMimeData* data)
{
    std::vector<qint64> keys;
    if (!data || !data->hasFormat(QLatin1String(kBookKeysMimeType)))
        return keys;
    for (const QByteArray& line : data->data(QLatin1String(kBookKeysMimeType)).split('\n')) {
        bool read = false;
        const qint64 key = line.toLongLong(&read);
        if (read)
            keys.push_back(key);
    }
    return keys;
}

// Memory is released as well as emptied. filter_ is kept, so rows appended later are still
// filtered by what was typed, and the sort order is forgotten.
void BookListModel::clear()
{
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    images_.clear();
    images_.shrink_to_fit();
    shown_.clear();
    shown_.shrink_to_fit();
    endResetModel();
    setSorted(-1, sortedAscending_);
}

// The filter is tested before anything changes, so the insert signals surround only a row the
// views will see. A row that does not match is still stored in rows_. at is taken before the push,
// so it is the new row's shown number.
void BookListModel::appendRow(ListView_BookInfo row)
{
    const bool shown = !filter_ || filter_->matches(row);
    const int at = rowCount();
    if (shown)
        beginInsertRows(QModelIndex(), at, at);
    rows_.push_back(std::move(row));
    images_.push_back(0);
    if (shown) {
        if (filter_)
            shown_.push_back(static_cast<std::uint32_t>(rows_.size() - 1));
        endInsertRows();
    }
    setSorted(-1, sortedAscending_);
}

// An empty batch changes nothing, not even the sort state.
void BookListModel::appendRows(std::vector<ListView_BookInfo> rows)
{
    if (rows.empty())
        return;
    if (rows_.empty()) {
        // A refill: the rows are taken over whole, and the views lay
        // themselves out once instead of hearing of every row.
        beginResetModel();
        // The icon indexes are sized before rows is moved from, while its size can still be read.
        images_.assign(rows.size(), 0);
        rows_ = std::move(rows);
        shown_.clear();
        if (filter_)
            showMatching(0);
        endResetModel();
        setSorted(-1, sortedAscending_);
        return;
    }
    // The new rows will land at first and onwards in rows_. Matching is done before they are
    // moved, because it reads the rows in the batch.
    const std::size_t first = rows_.size();
    std::vector<std::uint32_t> found;
    if (filter_) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (filter_->matches(rows[i]))
                found.push_back(static_cast<std::uint32_t>(first + i));
    }
    // Without a filter, found stays empty, so the insert below leaves shown_ empty as an
    // unfiltered model needs.
    const int added = filter_ ? static_cast<int>(found.size()) : static_cast<int>(rows.size());
    const int at = rowCount();
    if (added > 0)
        beginInsertRows(QModelIndex(), at, at + added - 1);
    rows_.reserve(rows_.size() + rows.size());
    std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
    images_.resize(rows_.size(), 0);
    shown_.insert(shown_.end(), found.begin(), found.end());
    if (added > 0)
        endInsertRows();
    setSorted(-1, sortedAscending_);
}

// row is a shown row number. Since shown_ is ascending, every entry after the removed one points
// past the removed row and moves down by one, while the entries before it stay valid.
void BookListModel::removeRowAt(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    const std::size_t gone = at(row);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(gone));
    images_.erase(images_.begin() + static_cast<std::ptrdiff_t>(gone));
    if (filter_) {
        shown_.erase(shown_.begin() + row);
        for (std::size_t i = static_cast<std::size_t>(row); i < shown_.size(); ++i)
            --shown_[i];
    }
    endRemoveRows(); // the rest keep their order
}

void BookListModel::removeRowsAt(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    // One pass over the rows instead of one shift of everything after each
    // removed row. The rows of the listing are ascending as the shown ones are.
    std::vector<std::size_t> gone;
    gone.reserve(rows.size());
    // at() turns each shown row into its rows_ index. removeListed walks gone in step with rows_,
    // so gone must be ascending.
    for (const int row : rows)
        gone.push_back(at(row));
    removeListed(gone);
}

// The scan runs over every stored row, hidden ones included, and builds gone in ascending order.
// It returns false when no row had one of the keys, so callers can skip their notice.
bool BookListModel::removeBooks(const std::unordered_set<std::string>& bookIds)
{
    std::vector<std::size_t> gone;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (bookIds.count(std::string(rows_[i].view(ColId))) != 0)
            gone.push_back(i);
    if (gone.empty())
        return false;
    removeListed(gone);
    return true;
}

// Compacts rows_ and images_ in one pass and resets the model, since the removed rows may be
// scattered. newIndex maps each old rows_ index to its new one, or kGone, and shown_ is rewritten
// through it in order. With five rows, gone {1, 3} and shown_ {1, 2, 4}: the kept rows 0, 2, 4
// become 0, 1, 2, and shown_ becomes {1, 2}.
void BookListModel::removeListed(const std::vector<std::size_t>& gone)
{
    beginResetModel();
    constexpr std::uint32_t kGone = UINT32_MAX;
    // The map is needed only to rewrite shown_, so it stays empty without a filter.
    std::vector<std::uint32_t> newIndex(filter_ ? rows_.size() : 0, kGone);
    std::size_t kept = 0;
    auto next = gone.begin();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (next != gone.end() && *next == i) {
            ++next;
            continue;
        }
        // A row is only moved once an earlier row has been removed, so nothing is moved onto
        // itself.
        if (kept != i) {
            rows_[kept] = std::move(rows_[i]);
            images_[kept] = images_[i];
        }
        if (filter_)
            newIndex[i] = static_cast<std::uint32_t>(kept);
        ++kept;
    }
    rows_.resize(kept);
    images_.resize(kept);
    if (filter_) {
        std::size_t shownKept = 0;
        for (const std::uint32_t old : shown_)
            if (newIndex[old] != kGone)
                shown_[shownKept++] = newIndex[old];
        shown_.resize(shownKept);
    }
    endResetModel(); // the rest keep their order, so a sort still holds
}

// row is a shown row number. orderBroken is worked out before setText, while the old text can
// still be compared.
void BookListModel::setText(int row, int column, const QString& text)
{
    ListView_BookInfo& info = rows_[at(row)];
    // Only a new text in the column the rows are sorted by can break their order.
    const bool orderBroken = column == sortedColumn_ && info.text(column) != text;
    info.setText(column, text);
    if (column < BookListColumnCount) // the texts a row is only found by show nowhere
        emit dataChanged(index(row, column), index(row, column));
    if (orderBroken)
        setSorted(-1, sortedAscending_);
}

// Every stored row with one of the keys is changed, shown or not. One dataChanged covers the whole
// column over all shown rows, since the changed rows may be anywhere among them.
void BookListModel::setTextOfBooks(const std::unordered_set<std::string>& bookIds, int column, const QString& text)
{
    bool changed = false;
    for (ListView_BookInfo& info : rows_) {
        if (bookIds.count(std::string(info.view(ColId))) != 0 && info.text(column) != text) {
            info.setText(column, text);
            changed = true;
        }
    }
    if (!changed)
        return;
    if (column < BookListColumnCount && rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
    if (column == sortedColumn_)
        setSorted(-1, sortedAscending_);
}

// Each key's texts run parallel to columns; whichever of the two is longer has its extra entries
// ignored. Any change repaints every shown cell.
void BookListModel::setTextsOfBooks(const std::vector<int>& columns,
                                    const std::unordered_map<std::string, std::vector<QString>>& texts)
{
    bool changed = false;
    for (ListView_BookInfo& info : rows_) {
        const auto found = texts.find(std::string(info.view(ColId)));
        if (found == texts.end())
            continue;
        for (std::size_t i = 0; i < columns.size() && i < found->second.size(); ++i)
            if (info.text(columns[i]) != found->second[i]) {
                info.setText(columns[i], found->second[i]);
                changed = true;
            }
    }
    if (!changed)
        return;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, BookListColumnCount - 1));
    if (std::find(columns.begin(), columns.end(), sortedColumn_) != columns.end())
        setSorted(-1, sortedAscending_);
}

// With fewer than two rows, or the order already in force, nothing moves, but the order is still
// recorded so the header shows it.
void BookListModel::sortBy(int column, bool ascending)
{
    if (rows_.size() < 2 || (column == sortedColumn_ && ascending == sortedAscending_)) {
        setSorted(column, ascending);
        return;
    }
    // Between this signal and layoutChanged, the persistent indexes are moved so the selection and
    // the current item follow their books.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // The text views point into rows_ and are read only while sorting, before rows_ is replaced.
    struct Key {
        std::string_view text;
        std::uint32_t row;
    };
    std::vector<Key> keys(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
        keys[i] = {rows_[i].view(column), static_cast<std::uint32_t>(i)};
    // For "3", "abc" and "10": ascending gives 3, 10, abc; descending gives 10, 3, abc. Texts that
    // are no price keep the chosen direction among themselves.
    if (column == ColPrice) {
        // Prices by their value; a text that is no price comes after every
        // price, in either direction, by the text comparison.
        std::vector<std::optional<double>> values(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i)
            values[i] = PriceValue(rows_[i].text(column));
        const int sign = ascending ? 1 : -1;
        std::sort(keys.begin(), keys.end(), [&values, sign](const Key& a, const Key& b) {
            const std::optional<double>& x = values[a.row];
            const std::optional<double>& y = values[b.row];
            if (x && y)
                return sign > 0 ? *x < *y : *y < *x;
            if (x || y)
                return x.has_value();
            return sign * CompareListText(a.text, b.text) < 0;
        });
    } else if (ascending) {
        // std::sort is not stable, so rows with equal texts may come out in any order.
        std::sort(keys.begin(), keys.end(),
                  [](const Key& a, const Key& b) { return CompareListText(a.text, b.text) < 0; });
    } else {
        std::sort(keys.begin(), keys.end(),
                  [](const Key& a, const Key& b) { return CompareListText(b.text, a.text) < 0; });
    }

    // newRowOf maps each old rows_ index to its new place; the icon indexes move along through the
    // same keys.
    std::vector<ListView_BookInfo> rows(rows_.size());
    std::vector<std::uint8_t> images(images_.size());
    std::vector<int> newRowOf(rows_.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        newRowOf[keys[i].row] = static_cast<int>(i);
        images[i] = images_[keys[i].row];
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows[i] = std::move(rows_[keys[i].row]);
    rows_ = std::move(rows);
    images_ = std::move(images);

    // With a filter, the shown rows in their new order, and where each
    // shown row went among them.
    std::vector<std::uint32_t> oldShown;
    std::vector<int> newShownOf;
    // wasShown marks the old rows_ indexes that were shown. Walking the keys in their new order
    // rebuilds shown_ ascending again and records, for each new rows_ index, its shown position.
    if (filter_) {
        oldShown = std::move(shown_);
        std::vector<bool> wasShown(rows_.size(), false);
        for (const std::uint32_t row : oldShown)
            wasShown[row] = true;
        shown_.clear();
        shown_.reserve(oldShown.size());
        newShownOf.assign(rows_.size(), -1);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (wasShown[keys[i].row]) {
                newShownOf[i] = static_cast<int>(shown_.size());
                shown_.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }

    // Persistent indexes count shown rows. With a filter, an old shown row goes through oldShown
    // to its old rows_ index, through newRowOf to its new one, then through newShownOf to its new
    // shown row. For example, old shown row 0 holding rows_ 3, which sorts to place 1, which is
    // the first shown row again, stays at 0.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        const auto row = static_cast<std::size_t>(old.row());
        const int moved = filter_ ? newShownOf[static_cast<std::size_t>(newRowOf[oldShown[row]])] : newRowOf[row];
        after << index(moved, old.column());
    }
    changePersistentIndexList(before, after);

    // Counted only when the rows were actually reordered, not on the early return above.
    ++sortsDone_;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    setSorted(column, ascending);
}

// Returns true when the rows shown may have changed. The typed text is kept even when it yields
// the same filter.
bool BookListModel::setFilter(const QString& typed)
{
    filterText_ = typed;
    BookFilter next(typed);
    if (next.isEmpty()) {
        if (!filter_)
            return false;
        beginResetModel();
        filter_.reset();
        shown_.clear();
        shown_.shrink_to_fit();
        endResetModel();
        return true;
    }
    // Typing on from "har" to "harry" narrows, so only the rows shown now are tested again. When
    // all of them still match, the views are not reset and false is returned, though filter_ takes
    // the new words.
    if (filter_ && next.narrows(*filter_)) {
        // Typing on: only the rows shown now can stay.
        std::vector<std::uint32_t> kept;
        kept.reserve(shown_.size());
        for (const std::uint32_t row : shown_)
            if (next.matches(rows_[row]))
                kept.push_back(row);
        const bool changed = kept.size() != shown_.size();
        if (changed)
            beginResetModel();
        shown_ = std::move(kept);
        filter_ = std::move(next);
        if (changed)
            endResetModel();
        return changed;
    }
    // Any other change, such as a deleted letter or a new unrelated word, tests every stored row
    // again.
    beginResetModel();
    filter_ = std::move(next);
    shown_.clear();
    showMatching(0);
    endResetModel();
    return true;
}

// Appends to shown_ without clearing it, in ascending order; filter_ must be set, and callers
// clear shown_ first.
void BookListModel::showMatching(std::size_t from)
{
    for (std::size_t i = from; i < rows_.size(); ++i)
        if (filter_->matches(rows_[i]))
            shown_.push_back(static_cast<std::uint32_t>(i));
}

// A column of -1 means no order holds. sortOrderChanged is emitted only on an actual change, so
// calling this repeatedly after edits costs nothing.
void BookListModel::setSorted(int column, bool ascending)
{
    if (column == sortedColumn_ && ascending == sortedAscending_)
        return;
    sortedColumn_ = column;
    sortedAscending_ = ascending;
    emit sortOrderChanged();
}

// ---------------------------------------------------------------- BookListView

BookListView::BookListView(QWidget* parent)
    : QStackedWidget(parent), model_(new BookListModel(this)), iconView_(new QListView(this)),
      reportView_(new GridTreeView(this)), selection_(new QItemSelectionModel(model_, this))
{
    setObjectName(QStringLiteral("ListView_Book"));
    iconView_->setObjectName(QStringLiteral("ListView_Book_Icons"));
    reportView_->setObjectName(QStringLiteral("ListView_Book_Report"));

    // Sharing one model and one selection model keeps the selection and the current row across a
    // change of view style.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(iconView_), static_cast<QAbstractItemView*>(reportView_)}) {
        view->setModel(model_);
        view->setSelectionModel(selection_);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The selected books can be dragged onto a category of the tree.
        view->setDragEnabled(true);
        view->setDragDropMode(QAbstractItemView::DragOnly);
        view->setDefaultDropAction(Qt::MoveAction);
        // The menu position is sent in global coordinates, mapped from the viewport the click
        // landed in.
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { emit contextMenuWanted(view->viewport()->mapToGlobal(pos)); });
        addWidget(view);
    }
    // Uniform item sizes, together with the delegate's fixed size hint, let the view place items
    // without asking each one; the layout runs 2000 items at a time.
    iconView_->setMovement(QListView::Static);
    iconView_->setResizeMode(QListView::Adjust);
    iconView_->setUniformItemSizes(true);
    iconView_->setItemDelegate(new IconItemDelegate(iconView_, this));
    iconView_->setSpacing(0);
    iconView_->setLayoutMode(QListView::Batched);
    iconView_->setBatchSize(2000);
    iconView_->setWrapping(true);

    // The view's own sorting is off: header clicks are only passed on as columnClicked, and the
    // indicator follows the model's sortOrderChanged.
    reportView_->setRootIsDecorated(false);
    reportView_->setUniformRowHeights(true);
    reportView_->setItemsExpandable(false);
    reportView_->setAllColumnsShowFocus(true);
    reportView_->setSortingEnabled(false);
    reportView_->setIconSize(QSize(16, 16));
    QHeaderView* header = reportView_->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    for (int column = 0; column < BookListColumnCount; ++column)
        header->resizeSection(column, BookListColumnWidth(column));
    header->setSectionHidden(ColId, true);
    connect(header, &QHeaderView::sectionClicked, this, &BookListView::columnClicked);
    // The header shows the order the rows are in, and none while no order holds.
    auto showOrder = [this] {
        QHeaderView* head = reportView_->header();
        const int column = model_->sortedColumn();
        if (column >= 0)
            head->setSortIndicator(column, model_->sortedAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
        head->setSortIndicatorShown(column >= 0);
    };
    connect(model_, &BookListModel::sortOrderChanged, this, showOrder);

    connect(selection_, &QItemSelectionModel::selectionChanged, this, [this] { emit selectionChanged(); });
    // A refill (or a removal of many rows) resets the model, which empties
    // the selection without a word: say so when there was one.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { selectedBeforeReset_ = selection_->hasSelection(); });
    // std::exchange clears the flag, so one reset gives at most one selectionChanged.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (std::exchange(selectedBeforeReset_, false))
            emit selectionChanged();
    });
    // Watches focus across the whole application, for focusEntered and focusLeft.
    connect(qApp, &QApplication::focusChanged, this, &BookListView::focusChanged);
    setViewStyle(ViewStyle::LargeIcon);
}

QAbstractItemView* BookListView::currentView() const
{
    return style_ == ViewStyle::Report ? static_cast<QAbstractItemView*>(reportView_)
                                       : static_cast<QAbstractItemView*>(iconView_);
}

// The focus is read from the view shown before the switch, so it can move to the one shown after.
// The Report style leaves the icon view's settings as they are. SmallIcon and List share a 190x20
// grid and differ only in flow: rows left to right, or columns top to bottom.
void BookListView::setViewStyle(ViewStyle style)
{
    const bool hadFocus = currentView()->hasFocus();
    style_ = style;
    switch (style) {
    case ViewStyle::LargeIcon:
        iconView_->setViewMode(QListView::IconMode);
        iconView_->setFlow(QListView::LeftToRight);
        iconView_->setIconSize(QSize(32, 32));
        iconView_->setGridSize(QSize(108, 76));
        iconView_->setWordWrap(true);
        iconView_->setTextElideMode(Qt::ElideRight);
        break;
    case ViewStyle::SmallIcon:
        iconView_->setViewMode(QListView::ListMode);
        iconView_->setFlow(QListView::LeftToRight);
        iconView_->setIconSize(QSize(16, 16));
        iconView_->setGridSize(QSize(190, 20));
        iconView_->setWordWrap(false);
        break;
    case ViewStyle::List:
        iconView_->setViewMode(QListView::ListMode);
        iconView_->setFlow(QListView::TopToBottom);
        iconView_->setIconSize(QSize(16, 16));
        iconView_->setGridSize(QSize(190, 20));
        iconView_->setWordWrap(false);
        break;
    case ViewStyle::Report:
        break;
    }
    if (style != ViewStyle::Report)
        iconView_->setWrapping(true);
    setCurrentWidget(currentView());
    if (hadFocus)
        currentView()->setFocus();
    emit viewStyleChanged();
}

// Ranges are expanded row by row, sorted and de-duplicated, giving ascending shown row numbers as
// removeRowsAt needs.
std::vector<int> BookListView::selectedRows() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selection_->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Adds the row to the selection without clearing it or moving the current index.
void BookListView::selectRow(int row)
{
    selection_->select(model_->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Clears the selection, makes the row current and selected, and scrolls the visible view to it.
void BookListView::selectOnly(int row)
{
    const QModelIndex index = model_->index(row, 0);
    selection_->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    currentView()->scrollTo(index);
}

void BookListView::removeRow(int row)
{
    model_->removeRowAt(row);
    emit rowDeleted();
}

void BookListView::removeRows(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    model_->removeRowsAt(rows);
    emit rowDeleted();
}

void BookListView::removeBooks(const std::unordered_set<std::string>& bookIds)
{
    if (model_->removeBooks(bookIds))
        emit rowDeleted();
}

// Unlike the removals, clearing emits no rowDeleted.
void BookListView::clear()
{
    model_->clear();
}

void BookListView::setFilter(const QString& typed)
{
    // The selection by the books' keys: the rows are counted anew.
    std::unordered_set<std::string> selected;
    for (const int row : selectedRows())
        selected.emplace(model_->row(row).view(ColId));
    const QModelIndex current = selection_->currentIndex();
    const std::string currentId = current.isValid() ? std::string(model_->row(current.row()).view(ColId)) : "";
    // Nothing needs restoring when the model kept its rows or nothing was selected or current.
    if (!model_->setFilter(typed) || (selected.empty() && currentId.empty()))
        return;
    QItemSelection again;
    QModelIndex currentAgain;
    int runStart = -1; // selected rows in runs, one range each
    const int rows = model_->rowCount();
    // The loop runs one past the last row so that a run reaching the end is closed too. With
    // selected books at rows 1, 2 and 4, the ranges are rows 1 to 2 and row 4 alone.
    for (int row = 0; row <= rows; ++row) {
        const bool chosen = row < rows && selected.count(std::string(model_->row(row).view(ColId))) != 0;
        if (chosen && runStart < 0)
            runStart = row;
        if (!chosen && runStart >= 0) {
            again.select(model_->index(runStart, 0), model_->index(row - 1, 0));
            runStart = -1;
        }
        if (row < rows && !currentId.empty() && model_->row(row).view(ColId) == currentId)
            currentAgain = model_->index(row, 0);
    }
    // NoUpdate moves the current index without touching the selection rebuilt below.
    if (currentAgain.isValid())
        selection_->setCurrentIndex(currentAgain, QItemSelectionModel::NoUpdate);
    if (!again.isEmpty())
        selection_->select(again, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (currentAgain.isValid())
        currentView()->scrollTo(currentAgain);
}

// resized is emitted only when the size really changed.
void BookListView::resizeEvent(QResizeEvent* event)
{
    QStackedWidget::resizeEvent(event);
    if (event->size() != event->oldSize())
        emit resized();
}

// Focus moving from outside the list onto one of its views gives focusEntered. Focus moving from a
// view to a control outside the list, in the same window, gives focusLeft; focus landing on the
// stacked widget itself is ignored.
void BookListView::focusChanged(QWidget* old, QWidget* now)
{
    const bool wasHere = old && (old == this || isAncestorOf(old));
    if (now && isAncestorOf(now) && !wasHere) {
        emit focusEntered();
        return;
    }
    // Losing the focus means another control of the same window took it: a
    // pop-up menu, a modal form or another window taking it does not count.
    if (!old || !now || !isAncestorOf(old) || isAncestorOf(now) || now == this)
        return;
    if (now->window() != window())
        return;
    emit focusLeft();
}
