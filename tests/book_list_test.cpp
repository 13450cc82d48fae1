/*
 * Checks the book list from the bottom up: the byte-wise text comparison and loan-icon mapping,
 * the ten-text row record, the model's sorting and its record of which column stays sorted, the
 * locale-aware price column, the view that swaps display styles over one model, and the icon label
 * layout. Each test builds its own model or view, so no state carries between tests except the
 * default QLocale, which the price test sets and restores for each case. Row builds rows with
 * fixed filler texts, and Titles reads titles back in display order.
 */
#include "main_window/book_list.h"

#include "database/money.h"

#include <QAbstractItemModelTester>
#include <QFontMetrics>
#include <QLocale>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

namespace {

// Lets the tests compare only the direction of CompareListText, whose size is a byte or length
// difference (CompareListText("abc", "a") is 2), not a unit value.
int Sign(int value)
{
    // Each comparison is 0 or 1, so value 7 gives 1 - 0 = 1 and value -3 gives 0 - 1 = -1, with no
    // branch.
    return (value > 0) - (value < 0);
}

// Only title, price, loan state and key vary; the other columns get fixed placeholders so a test
// can tell which column a change touched. The defaults give an empty price, the no-loan state and
// key 1, so rows built without a key share that key.
ListView_BookInfo Row(const char* title, const char* price = "", const char* loan = "No Onloan", const char* id = "1")
{
    // A text's position in this list is its column: the round-trip test reads title, author,
    // price, loan state and key back through ColTitle, ColAuthor, ColPrice, ColOnloan and ColId.
    return ListView_BookInfo::fromTexts({QString::fromUtf8(title), QStringLiteral("Cat"), QStringLiteral("Au"),
                                         QStringLiteral("Pub"), QStringLiteral("English"), QString::fromUtf8(price),
                                         QStringLiteral("Readed"), QStringLiteral("5 Star"), QString::fromUtf8(loan),
                                         QString::fromUtf8(id)});
}

// Reads titles in the model's current row order, so a check made after sortBy sees the order that
// the sort left.
std::vector<QString> Titles(const BookListModel& model)
{
    std::vector<QString> titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles.push_back(model.row(row).text(ColTitle));
    return titles;
}

} // namespace

// Each case is checked both ways round, so the result's sign must flip when the arguments swap.
// Only a-z fold to upper case, which places '_' and '[' after every letter and leaves non-ASCII
// bytes unfolded.
TEST(CompareListTextTest, ByteWiseWithOnlyAsciiLettersFolded)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "ABC", 0}, // a-z fold to upper case
        {"abc", "abd", -1},
        {"Zebra", "apple", 1}, // folded: 'Z' after 'A'
        {"ab", "abc", -1},     // a prefix comes first
        {"abc", "ab", 1},
        {"", "", 0},
        {"", "a", -1},
        {"10", "9", -1}, // text, not numbers
        {"100", "20", -1},
        {"_x", "ax", 1},             // '_' (0x5F) stands for itself, after folded 'A' (0x41)
        {"[", "z", 1},               // '[' (0x5B) sorts after folded 'Z' (0x5A)
        {"\xc3\xa9", "\xc3\x89", 1}, // é vs É: no folding outside a-z
        {"\xc3\x81", "b", 1},        // Á sorts after every ASCII letter
    };
    // Comparing with the arguments swapped catches a result that is not the negation of the
    // forward one.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Sign(CompareListText(c.a, c.b)), c.sign);
        EXPECT_EQ(Sign(CompareListText(c.b, c.a)), -c.sign);
    }
    // The result is the difference of the folded bytes, or of the lengths.
    EXPECT_EQ(CompareListText("a", "c"), 'A' - 'C');
    // The shared prefix ties, so the lengths decide: 3 - 1 = 2.
    EXPECT_EQ(CompareListText("abc", "a"), 2);
}

// Only the three exact loan texts choose an index (no loan 0, lent in 1, lent out 2). Any other
// text, whether in another case, empty or with a trailing blank, returns the current index, as
// {"loan out", 1, 1} shows.
TEST(LoanIconTest, ExactStatesOnlyOtherwiseUnchanged)
{
    struct Case {
        const char* text;
        int current;
        int expected;
    } cases[] = {{"No Onloan", 2, 0}, {"Loan In", 0, 1}, {"Loan Out", 0, 2}, {"loan out", 1, 1},
                 {"", 2, 2},          {"", 0, 0},        {"Loan Out ", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LoanIconIndex(QString::fromLatin1(c.text), c.current), c.expected);
    }
}

// A row keeps its texts by value: setText on the copy leaves the original's author alone, and a
// non-ASCII title comes back unchanged.
TEST(BookInfoTest, TenTextsRoundTrip)
{
    ListView_BookInfo info = Row("Ærø", "12.50", "Loan In", "42");
    EXPECT_EQ(info.text(ColTitle), QStringLiteral("Ærø"));
    EXPECT_EQ(info.text(ColPrice), QStringLiteral("12.50"));
    EXPECT_EQ(info.text(ColId), QStringLiteral("42"));
    ListView_BookInfo copy = info;
    copy.setText(ColAuthor, QStringLiteral("Someone else"));
    EXPECT_EQ(copy.text(ColAuthor), QStringLiteral("Someone else"));
    EXPECT_EQ(info.text(ColAuthor), QStringLiteral("Au")); // the copy owns its texts
    EXPECT_EQ(copy.text(ColOnloan), QStringLiteral("Loan In"));
    EXPECT_EQ(copy.text(ColTitle), QStringLiteral("Ærø"));
}

// Text columns sort with case folded, and folded ties may land in either order. The price column
// sorts by value, so "9" comes before "10" although text order would put it after. sortsDone shows
// when sortBy really sorts: asking again for the order already held is skipped, even after a
// removal, while a change of direction or an appended row makes it sort again.
TEST(BookListModelTest, SortsByAnyColumnAndSkipsWhenAlreadyInOrder)
{
    BookListModel model;
    // A broken model contract aborts the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.appendRows({Row("beta", "9"), Row("Alpha", "10"), Row("gamma", "100"), Row("alpha", "20")});

    // Folded, "Alpha" and "alpha" tie at the front, ahead of "beta" and "gamma".
    model.sortBy(ColTitle, true);
    auto titles = Titles(model);
    EXPECT_EQ(titles[2], QStringLiteral("beta"));
    EXPECT_EQ(titles[3], QStringLiteral("gamma"));
    EXPECT_EQ(titles[0].toLower(), QStringLiteral("alpha")); // ties in any order
    EXPECT_EQ(titles[1].toLower(), QStringLiteral("alpha"));

    model.sortBy(ColPrice, true); // by value: 9, 10, 20, 100
    std::vector<QString> prices;
    for (int row = 0; row < model.rowCount(); ++row)
        prices.push_back(model.row(row).text(ColPrice));
    EXPECT_EQ(prices, (std::vector<QString>{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("20"),
                                            QStringLiteral("100")}));

    // Taking a snapshot of the count lets the lines below measure only the sorts they cause.
    const int done = model.sortsDone();
    // The rows are already in ascending price order, so this call counts no sort.
    model.sortBy(ColPrice, true);
    model.removeRowAt(0); // removal keeps the order
    model.sortBy(ColPrice, true);
    EXPECT_EQ(model.sortsDone(), done);
    // Reversing the direction is real work, and the largest price, 100, moves to the top.
    model.sortBy(ColPrice, false);
    EXPECT_EQ(model.sortsDone(), done + 1);
    EXPECT_EQ(model.row(0).text(ColPrice), QStringLiteral("100"));
    // A price of 1 appended at the end is already where descending order wants it, yet the test
    // expects a counted sort, because an appended row is not trusted to be in place.
    model.appendRow(Row("delta", "1"));
    model.sortBy(ColPrice, false); // a new row may be out of order
    EXPECT_EQ(model.sortsDone(), done + 2);
    EXPECT_EQ(model.row(model.rowCount() - 1).text(ColPrice), QStringLiteral("1"));
}

// A row's text that changes can break only the order of the column it is in;
// the order stands (and the header keeps its arrow) while that column keeps
// its texts.
TEST(BookListModelTest, AChangedTextUndoesTheOrderOnlyOfItsOwnColumn)
{
    // Each case edits row 1 ("beta" once sorted) and says whether the title order should survive
    // the edit.
    const struct {
        const char* what;
        int column;
        const char* text;
        bool stillSorted;
    } cases[] = {
        {"another column", ColAuthor, "Someone Else", true},
        {"the same title again", ColTitle, "beta", true},
        {"a new title", ColTitle, "omega", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh model for each case keeps an order lost in one case from leaking into the next.
        BookListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.appendRows({Row("gamma"), Row("beta"), Row("alpha")});
        model.sortBy(ColTitle, true);
        ASSERT_EQ(model.row(1).text(ColTitle), QStringLiteral("beta"));
        int orderChanges = 0;
        // The signal is connected after the sort, so only the edit's effect is counted.
        QObject::connect(&model, &BookListModel::sortOrderChanged, [&] { ++orderChanges; });
        // Writing "beta" over "beta" keeps the order. "omega" belongs after "gamma", but row 1
        // still holds it afterwards: the model drops its sorted column to -1 and signals once
        // instead of sorting again.
        model.setText(1, c.column, QString::fromUtf8(c.text));
        EXPECT_EQ(model.row(1).text(c.column), QString::fromUtf8(c.text));
        EXPECT_EQ(model.sortedColumn(), c.stillSorted ? ColTitle : -1);
        EXPECT_EQ(orderChanges, c.stillSorted ? 0 : 1);
    }
}

// Prices compare by value under the default locale, and '.' and ',' are both taken as the decimal
// mark. Texts that are no price go after every price in either direction. Among themselves they
// follow the text order, reversed when descending: "", "1.2.3", "abc" ascending and the reverse
// descending.
TEST(BookListModelTest, PricesSortByValueAndOtherTextsAfterThem)
{
    struct Case {
        const char* locale;
        std::vector<const char*> prices;
        bool ascending;
        std::vector<const char*> sorted;
    } cases[] = {
        {"en_US", {"42.00", "9.99", "100", "-1.5", "0.5"}, true, {"-1.5", "0.5", "9.99", "42.00", "100"}},
        {"en_US", {"42.00", "9.99", "100", "-1.5", "0.5"}, false, {"100", "42.00", "9.99", "0.5", "-1.5"}},
        // texts that are no price come last either way, by the text rule
        {"en_US", {"", "9.99", "abc", "1.2.3", "42"}, true, {"9.99", "42", "", "1.2.3", "abc"}},
        {"en_US", {"", "9.99", "abc", "1.2.3", "42"}, false, {"42", "9.99", "abc", "1.2.3", ""}},
        // either decimal mark, in any language
        {"de_DE", {"12.50", "9,99", "12,40", "100"}, true, {"9,99", "12,40", "12.50", "100"}},
        {"en_US", {"12.50", "9,99", "12,40", "100"}, false, {"100", "12.50", "12,40", "9,99"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.ascending ? " ascending" : " descending"));
        // QLocale::setDefault is process-wide, so each case saves the default here and sets it
        // back at the end of the loop body.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        BookListModel model;
        std::vector<ListView_BookInfo> rows;
        for (const char* price : c.prices)
            rows.push_back(Row("t", price));
        model.appendRows(std::move(rows));
        model.sortBy(ColPrice, c.ascending);
        std::vector<QString> sorted, expected;
        for (int row = 0; row < model.rowCount(); ++row)
            sorted.push_back(model.row(row).text(ColPrice));
        for (const char* price : c.sorted)
            expected.push_back(QString::fromUtf8(price));
        EXPECT_EQ(sorted, expected);
        // Shown with the user's decimal mark, whichever the catalogue keeps.
        for (int row = 0; row < model.rowCount(); ++row) {
            // The display role is read from the model the way a view would, not from the stored
            // row.
            const QString shown = model.data(model.index(row, ColPrice), Qt::DisplayRole).toString();
            const QString stored = model.row(row).text(ColPrice);
            // Only texts that parse as a price and contain a decimal mark are checked for the
            // locale's mark, so "100" and non-prices such as "1.2.3" are left out.
            if (PriceValue(stored) && (stored.contains(QLatin1Char('.')) || stored.contains(QLatin1Char(',')))) {
                EXPECT_TRUE(shown.contains(QLocale().decimalPoint())) << shown.toStdString();
            }
            // The shown form must parse to the same value as the stored one, so the display never
            // alters an amount, and a text that is no price does not turn into one when shown.
            EXPECT_EQ(PriceValue(shown), PriceValue(stored));
        }
        QLocale::setDefault(saved);
    }
}

// The selection follows rows, not positions: "c", selected at row 0, sits at row 2 after the sort.
// Each of the four styles must show the same model object and keep that selection. rowDeleted
// fires for a single removal but not for clear.
TEST(BookListViewTest, SelectionFollowsItsRowsThroughASortAndViewStyles)
{
    BookListView list;
    list.model()->appendRows({Row("c"), Row("a"), Row("b")});
    list.selectRow(0); // "c"
    list.model()->sortBy(ColTitle, true);
    ASSERT_EQ(list.selectedRows(), std::vector<int>{2});
    EXPECT_EQ(list.text(2, ColTitle), QStringLiteral("c"));

    for (auto style : {BookListView::ViewStyle::Report, BookListView::ViewStyle::SmallIcon,
                       BookListView::ViewStyle::List, BookListView::ViewStyle::LargeIcon}) {
        list.setViewStyle(style);
        EXPECT_EQ(list.rowCount(), 3);
        EXPECT_EQ(list.selectedRows(), std::vector<int>{2});
        // Switching style changes which view widget is shown, never the model underneath it.
        EXPECT_EQ(list.currentView()->model(), list.model());
    }
    int deleted = 0;
    QObject::connect(&list, &BookListView::rowDeleted, [&] { ++deleted; });
    list.removeRow(0);
    list.clear();
    EXPECT_EQ(deleted, 1); // clearing the whole list removes no row one by one
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(IconLabelTest, TitlesWrapAtBlanksOverTwoLinesAndTheRestIsElided)
{
    // The default font is used for both the labels and the measurements, so the expected breaks
    // hold whatever font the platform supplies.
    const QFont font;
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("The Lantern")) + 2; // "The Lantern" just fits
    struct Case {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"Wi", {"Wi"}},
        {"The Lantern", {"The Lantern"}},
        {"The Lantern Keeper", {"The Lantern", "Keeper"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The last argument is the line limit, two here. An empty title gives no lines at all, not
        // one empty line.
        EXPECT_EQ(IconLabelLines(QString::fromUtf8(c.text), font, width, 2), c.lines);
    }
    // More than two lines' worth: the second line ends elided, nothing is wider than the label.
    const QString longTitle = QStringLiteral("The Lantern Keeper of the Northern Lighthouse and Other Stories");
    const QStringList lines = IconLabelLines(longTitle, font, width, 2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("The Lantern"));
    // U+2026 is the one-character ellipsis, so the check does not depend on how wide the font
    // draws it.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    // One line: the title elided at its end.
    const QStringList one = IconLabelLines(QStringLiteral("The Lantern Keeper"), font, width, 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(one[0].startsWith(QStringLiteral("The"))) << one[0].toStdString();
    EXPECT_TRUE(one[0].endsWith(QChar(0x2026)));
}

// In each icon-like style every item must report the same size hint as the first, even across 5001
// rows of mixed title lengths, and that size must fit the view's grid. uniformItemSizes lets
// QListView lay out without measuring each item.
TEST(BookListViewTest, IconViewsLayEveryItemInTheSameFixedCell)
{
    BookListView list;
    // A fixed size, together with show, gives the views real geometry to lay items out in.
    list.resize(800, 500);
    std::vector<ListView_BookInfo> rows;
    rows.push_back(Row("Wi")); // a short first title decides nothing
    // Titles alternate between one that wraps onto two lines and one that overflows them, so rows
    // 1 and 2 would differ if a hint were computed from each item's text.
    for (int i = 0; i < 5000; ++i)
        rows.push_back(Row(i % 2 ? "The Lantern Keeper" : "A much longer title that goes on and on over lines"));
    list.model()->appendRows(std::move(rows));
    list.show();
    for (auto style :
         {BookListView::ViewStyle::LargeIcon, BookListView::ViewStyle::SmallIcon, BookListView::ViewStyle::List}) {
        SCOPED_TRACE(static_cast<int>(style));
        list.setViewStyle(style);
        QListView* view = list.iconView();
        EXPECT_TRUE(view->uniformItemSizes());
        QStyleOptionViewItem option;
        // initFrom copies the view's state, palette, direction and font metrics into the option,
        // as the view does before asking its delegate.
        option.initFrom(view);
        const QSize first = view->itemDelegate()->sizeHint(option, list.model()->index(0, 0));
        for (int row : {1, 2, 4999})
            EXPECT_EQ(view->itemDelegate()->sizeHint(option, list.model()->index(row, 0)), first) << row;
        EXPECT_LE(first.width(), view->gridSize().width());
        EXPECT_LE(first.height(), view->gridSize().height());
        // A large-icon cell holds the icon and two lines of text.
        if (style == BookListView::ViewStyle::LargeIcon) {
            // The cell must hold the icon plus two lines at the view's font height; for example, a
            // 32-pixel icon with 15-pixel lines needs at least 62 pixels.
            EXPECT_GE(first.height(), view->iconSize().height() + 2 * QFontMetrics(view->font()).height());
        }
    }
}
