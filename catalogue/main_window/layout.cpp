// The user's window layout, kept between runs in the per-user settings
// (~/.config/Tomekeep/Tomekeep.ini): the window's size and place, the
// splitters, the list's view style, its column widths and its sort column.
// Anything missing, damaged or out of range gives the first-run layout.

#include "main_window/mainform.h"

#include "main_window/book_list_panel.h"
#include "widgets/user_settings.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QSplitter>
#include <QTreeView>

namespace {

// Keys in the per-user settings; the part before the slash is the settings group, so the window's
// values and the list's values sit in separate sections.
constexpr auto kGeometry = "window/geometry";
constexpr auto kCategorySplitter = "window/categorySplitter";
constexpr auto kBookSplitter = "window/bookSplitter";
constexpr auto kViewStyle = "list/viewStyle";
constexpr auto kColumnWidths = "list/columnWidths";
constexpr auto kSortColumn = "list/sortColumn";
constexpr auto kSortAscending = "list/sortAscending";

// The shown columns (the hidden ID column keeps its zero width).
constexpr int kShownColumns = BookListColumnCount - 1;
// A saved width of zero, below zero or above this bound makes RestoreLayout ignore every saved
// width.
constexpr int kMaxColumnWidth = 4000;

// Looks the splitter up by object name among the window's descendants.
QSplitter* Splitter(const QObject* window, const char* name)
{
    return window->findChild<QSplitter*>(QLatin1String(name));
}

} // namespace

QString TForm_Main::LayoutSettingsFile()
{
    return UserSettings().fileName();
}

// Widths are written as one comma-separated line of kShownColumns numbers, such as "120,240,90"
// for three shown columns; RestoreLayout reads back exactly this form.
void TForm_Main::SaveLayout() const
{
    QSettings settings = UserSettings();
    settings.setValue(QLatin1String(kGeometry), saveGeometry());
    settings.setValue(QLatin1String(kCategorySplitter), Splitter(this, "Splitter_Category")->saveState());
    settings.setValue(QLatin1String(kBookSplitter), Splitter(this, "Splitter_Book")->saveState());
    settings.setValue(QLatin1String(kViewStyle), static_cast<int>(ListView_Book->viewStyle()));
    QStringList widths;
    const QHeaderView* header = ListView_Book->reportView()->header();
    for (int column = 0; column < kShownColumns; ++column)
        widths << QString::number(header->sectionSize(column));
    settings.setValue(QLatin1String(kColumnWidths), widths.join(QLatin1Char(',')));
    settings.setValue(QLatin1String(kSortColumn), Panel_Book->SortColumn);
    // One character per column, the hidden ID column included: ascending, descending, ascending
    // gives "101".
    QString ascending;
    for (const bool flag : Panel_Book->SortAscending)
        ascending += flag ? QLatin1Char('1') : QLatin1Char('0');
    settings.setValue(QLatin1String(kSortAscending), ascending);
    // Writes to the file at once, not at some later point.
    settings.sync();
}

// Each part is checked and applied on its own, so a damaged value loses only its own part; false
// means the file could not be read or the geometry was missing or would not restore.
bool TForm_Main::RestoreLayout()
{
    const QSettings settings = UserSettings();
    if (settings.status() != QSettings::NoError)
        return false;

    // An empty or damaged state leaves the splitter as it is.
    Splitter(this, "Splitter_Category")->restoreState(settings.value(QLatin1String(kCategorySplitter)).toByteArray());
    Splitter(this, "Splitter_Book")->restoreState(settings.value(QLatin1String(kBookSplitter)).toByteArray());

    bool ok = false;
    const int style = settings.value(QLatin1String(kViewStyle)).toInt(&ok);
    // A stored number outside the range from LargeIcon to Report keeps the current style.
    if (ok && style >= static_cast<int>(BookListView::ViewStyle::LargeIcon) &&
        style <= static_cast<int>(BookListView::ViewStyle::Report))
        ListView_Book->setViewStyle(static_cast<BookListView::ViewStyle>(style));

    // A missing key splits into a single empty item, which fails the count check below.
    const QStringList widths = settings.value(QLatin1String(kColumnWidths)).toString().split(QLatin1Char(','));
    std::array<int, kShownColumns> width{};
    // All or nothing: one unreadable or out-of-range width keeps every column's current width.
    bool widthsOk = widths.size() == kShownColumns;
    for (int column = 0; widthsOk && column < kShownColumns; ++column) {
        width[static_cast<std::size_t>(column)] = widths.at(column).toInt(&widthsOk);
        widthsOk = widthsOk && width[static_cast<std::size_t>(column)] > 0 &&
                   width[static_cast<std::size_t>(column)] <= kMaxColumnWidth;
    }
    if (widthsOk) {
        QHeaderView* header = ListView_Book->reportView()->header();
        for (int column = 0; column < kShownColumns; ++column)
            header->resizeSection(column, width[static_cast<std::size_t>(column)]);
    }

    const int sortColumn = settings.value(QLatin1String(kSortColumn)).toInt(&ok);
    const QString ascending = settings.value(QLatin1String(kSortAscending)).toString();
    // The sort column and the flags are taken only together; the flag string must cover every
    // column, the hidden one too, unlike the widths.
    if (ok && sortColumn >= 0 && sortColumn < BookListColumnCount && ascending.size() == BookListColumnCount &&
        std::all_of(ascending.begin(), ascending.end(), [](QChar c) { return c == u'0' || c == u'1'; })) {
        Panel_Book->SortColumn = sortColumn;
        for (int column = 0; column < BookListColumnCount; ++column)
            Panel_Book->SortAscending[static_cast<std::size_t>(column)] = ascending.at(column) == u'1';
    }

    return restoreGeometry(settings.value(QLatin1String(kGeometry)).toByteArray());
}

void TForm_Main::closeEvent(QCloseEvent* event)
{
    // The start's compaction is not cut off: the window stays, says why, and
    // closes once it has ended.
    if (IsCompacting()) {
        closeAfterCompaction_ = true;
        statusPanel0_->setText(QStringLiteral("  Closing after tidying..."));
        // Ignoring the event keeps the window open, and the layout is not saved yet.
        event->ignore();
        return;
    }
    // Saved only on a close that goes ahead, so the layout is written once, as the window finally
    // closes.
    SaveLayout();
    QMainWindow::closeEvent(event);
}
