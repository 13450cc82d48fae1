#pragma once

class QMimeData;

#include <QAbstractTableModel>
#include <QIcon>
#include <QListView>
#include <QStackedWidget>
#include <QString>
#include <QTreeView>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "main_window/book_filter.h"
#include "main_window/book_rows.h"

class CoverShelf;

// Column captions and widths of the book list.
QString BookListColumnCaption(int column);
int BookListColumnWidth(int column);

// The text comparison of the book list: byte by byte over the shorter text,
// only the letters a to z folded to upper case; at the first difference the
// difference of the two folded bytes, otherwise the difference of the lengths.
int CompareListText(std::string_view a, std::string_view b);

// The loan icon of a row (0 at home, 1 lent in, 2 lent out) for its loan
// state; any other text keeps the icon the row had.
int LoanIconIndex(const QString& loanState, int current);

// The lines an icon label shows of a text: wrapped at blanks (a word longer
// than a line is broken) into at most maxLines lines of the width; when the
// text goes on past the last line, that line is elided at its end. The same
// text, font and width always give the same lines.
QStringList IconLabelLines(const QString& text, const QFont& font, int width, int maxLines);

// The keys of the books dragged from the list, in list order; none when the
// data is not a drag of books.
std::vector<qint64> BookKeysOf(const QMimeData* data);
inline constexpr const char* kBookKeysMimeType = "application/x-tomekeep-book-keys";

// The rows of the book list: a model over plain rows, shared by the four views.
class BookListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit BookListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Rows dragged away carry their books' keys (BookKeysOf reads them).
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    // Rows are counted among those shown: with a filter set, the rows of the
    // listing it lets through, in list order.
    const ListView_BookInfo& row(int row) const { return rows_[at(row)]; }
    int imageIndex(int row) const { return images_[at(row)]; }
    void setImageIndex(int row, int index) { images_[at(row)] = static_cast<std::uint8_t>(index); }

    void clear();
    void appendRow(ListView_BookInfo row);
    void appendRows(std::vector<ListView_BookInfo> rows);
    void removeRowAt(int row);
    // Removes many rows at once (indexes ascending); the rest keep their order.
    void removeRowsAt(const std::vector<int>& rows);
    // Removes the rows of these books (by Book_ID) from the listing, shown or
    // not; the rest keep their order. Returns whether any went.
    bool removeBooks(const std::unordered_set<std::string>& bookIds);
    void setText(int row, int column, const QString& text);
    // Sets one text of the rows of these books (by Book_ID) among every row
    // of the listing, shown or not.
    void setTextOfBooks(const std::unordered_set<std::string>& bookIds, int column, const QString& text);
    // Sets texts of the rows of these books, each book its own: `texts`
    // holds, by Book_ID, the texts of `columns` in their order.
    void setTextsOfBooks(const std::vector<int>& columns,
                         const std::unordered_map<std::string, std::vector<QString>>& texts);

    // Orders every row by one column; the selection follows its rows. Skipped
    // when the rows are known to be in that order already.
    void sortBy(int column, bool ascending);
    // How many sorts were skipped / done (for the list's own bookkeeping and tests).
    int sortsDone() const { return sortsDone_; }
    // The order the rows are in now: the column of the last sort (-1 when rows
    // came since, or a text of that column changed, so no order holds) and
    // its direction.
    int sortedColumn() const { return sortedColumn_; }
    bool sortedAscending() const { return sortedAscending_; }

    // Called when a row is drawn, before its icon is taken.
    std::function<void(int row)> onDrawItem;

    // ---- the filter: only the rows it lets through show. It stays set
    // while the listing changes (a refill, new rows) and applies to the new
    // rows; a row whose texts change stays shown until the filter changes.
    // Sorting orders every row of the listing. Returns whether the shown
    // rows changed (then as one reset of the model).
    bool setFilter(const QString& typed);
    const QString& filterText() const { return filterText_; }
    bool isFiltered() const { return filter_.has_value(); }
    // Every row of the listing, shown or not.
    int listedCount() const { return static_cast<int>(rows_.size()); }

signals:
    // The order in force changed (see sortedColumn()).
    void sortOrderChanged();

private:
    void setSorted(int column, bool ascending);
    std::size_t at(int row) const
    {
        return filter_ ? shown_[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row);
    }
    // The rows of the listing the filter lets through, from `from` on.
    void showMatching(std::size_t from);
    // Removes these rows of the listing (indexes into rows_, ascending).
    void removeListed(const std::vector<std::size_t>& gone);

    // Every row of the listing, and its icon.
    std::vector<ListView_BookInfo> rows_;
    std::vector<std::uint8_t> images_;
    // With a filter: the rows of rows_ it lets through, ascending.
    std::optional<BookFilter> filter_;
    std::vector<std::uint32_t> shown_;
    QString filterText_;
    QIcon icons_[3];
    int sortedColumn_ = -1;
    bool sortedAscending_ = false;
    int sortsDone_ = 0;
};

// The book list control: one model, one selection, shown either by an icon
// view (large icons, small icons, list) or by the report view.
class BookListView : public QStackedWidget {
    Q_OBJECT
public:
    enum class ViewStyle { LargeIcon, SmallIcon, List, Report };

    explicit BookListView(QWidget* parent = nullptr);

    BookListModel* model() const { return model_; }
    QListView* iconView() const { return iconView_; }
    QTreeView* reportView() const { return reportView_; }
    QItemSelectionModel* selectionModel() const { return selection_; }
    QAbstractItemView* currentView() const;

    // Where "Big Icon" takes its covers from (none: every row shows its book
    // picture). The shelf is the caller's; it must outlive this setting.
    void setCoverShelf(CoverShelf* shelf) { coverShelf_ = shelf; }
    CoverShelf* coverShelf() const { return coverShelf_; }

    void setViewStyle(ViewStyle style);
    ViewStyle viewStyle() const { return style_; }

    int rowCount() const { return model_->rowCount(); }
    QString text(int row, int column) const { return model_->row(row).text(column); }
    // Rows selected now, in list order.
    std::vector<int> selectedRows() const;
    // Marks a row selected; rows selected already stay selected and the list does not scroll.
    void selectRow(int row);
    // Makes a row the only selected one and the current one, and scrolls it
    // into view; one selection change.
    void selectOnly(int row);
    // Removes one row; rowDeleted follows.
    void removeRow(int row);
    // Removes many rows in one change (indexes ascending); the selection is
    // emptied; one rowDeleted follows.
    void removeRows(const std::vector<int>& rows);
    // Removes the rows of these books, shown or kept back by the filter; one
    // rowDeleted follows when any went.
    void removeBooks(const std::unordered_set<std::string>& bookIds);
    // Removes every row; no rowDeleted for them.
    void clear();
    // Shows only the rows the typed words find (BookListModel::setFilter);
    // the selected rows still shown stay selected, the current one current.
    void setFilter(const QString& typed);

signals:
    void viewStyleChanged();
    void columnClicked(int column);
    void resized();
    void rowDeleted();
    // The selection changed; one signal for one change, however many rows it
    // touched, also when the rows went and took the selection with them.
    void selectionChanged();
    void focusLeft();
    // The keyboard focus came into the list from elsewhere (a click on it,
    // Tab, or its window active again).
    void focusEntered();
    void contextMenuWanted(const QPoint& globalPos);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);

    BookListModel* model_;
    QListView* iconView_;
    QTreeView* reportView_;
    QItemSelectionModel* selection_;
    CoverShelf* coverShelf_ = nullptr;
    ViewStyle style_ = ViewStyle::LargeIcon;
    bool selectedBeforeReset_ = false;
};
