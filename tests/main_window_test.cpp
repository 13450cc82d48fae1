/*
 * Tests of the main book-list window, driven through the MainWindowFixture helpers. Each test
 * builds a catalogue file, adds books in a set order and creates the forms; it then triggers
 * actions, clicks headers and rows or sends events, and checks the window's widgets, the list
 * model, the status bar and the prompts the fixture records. The window, the prompt recorder and
 * the program folder are shared through the fixture, so a test must call start (or CreateForms)
 * before it touches Form_Main or list(). Tests that reopen the catalogue call DestroyForms and
 * Connection::ReleaseAllShared first, so that the file on disk is final before it is read or
 * opened again.
 */
#include "app/forms.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <vector>

namespace {

// One book row to add; price and loan have defaults, so a test can list only titles when the other
// fields don't matter.
struct Book {
    const char* title;
    // Kept as text, because the sort tests compare prices "by value" against their text order.
    const char* price = "10";
    // The loan text the loan-icon test varies; other tests keep this value.
    const char* loan = "No Onloan";
};

// Adds one helper that builds the same kind of catalogue for each test, so a test states only the
// books it needs.
class MainWindowTest : public MainWindowFixture {
protected:
    // A catalogue with these books in this store order, then the forms.
    void start(const std::vector<Book>& books, bool show = true)
    {
        // The catalogue must exist before AddBook writes to it, and the forms come last so that
        // they load rows that are already stored.
        makeCatalogue();
        // Category, author, publisher, language, read state and review are the same for every
        // book; only title, price and loan vary between tests.
        for (const Book& book : books)
            AddBook({{QStringLiteral("Book_Title"), QString::fromUtf8(book.title)},
                     {QStringLiteral("Book_Category_Name"), QStringLiteral("Novels")},
                     {QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
                     {QStringLiteral("Book_Author"), QStringLiteral("Ann Author")},
                     {QStringLiteral("Book_Publisher"), QStringLiteral("Pressworks")},
                     {QStringLiteral("Book_Language"), QStringLiteral("English")},
                     {QStringLiteral("Book_Price"), QString::fromUtf8(book.price)},
                     {QStringLiteral("Book_IsReaded"), QStringLiteral("Readed")},
                     {QStringLiteral("Book_Review"), QStringLiteral("5 Star")},
                     {QStringLiteral("Book_Onloan"), QString::fromUtf8(book.loan)}});
        // With show false the window stays hidden, so the first test can check the start state
        // before anything is laid out on screen.
        createForms(show);
    }
};

// Titles mix upper and lower case, and the prices have different digit counts, so text order and
// value order differ: as text "100" < "20" < "9" < "9.5", by value 9 < 9.5 < 20 < 100.
const std::vector<Book> kFruit = {
    {"banana", "20"},
    {"Apple", "100"},
    {"cherry", "9"},
    {"apple pie", "9.5"},
};

} // namespace

TEST_F(MainWindowTest, StartsWithEveryBookInStoreOrderAndTheShellLaidOut)
{
    start(kFruit, false);
    EXPECT_EQ(Form_Main->windowTitle(), QStringLiteral(" Tomekeep 2.0"));
    EXPECT_EQ(column(ColTitle), QStringList({"banana", "Apple", "cherry", "apple pie"}));
    EXPECT_EQ(column(ColPrice), QStringList({"20", "100", "9", "9.5"}));
    // IDs follow insertion order, which shows the list starts in store order and has not been
    // sorted.
    EXPECT_EQ(column(ColId), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(list()->text(0, ColCategory), QStringLiteral("Novels"));
    EXPECT_EQ(list()->text(0, ColAuthor), QStringLiteral("Ann Author"));
    EXPECT_EQ(list()->text(0, ColPublisher), QStringLiteral("Pressworks"));
    EXPECT_EQ(list()->text(0, ColLanguage), QStringLiteral("English"));
    EXPECT_EQ(list()->text(0, ColIsReaded), QStringLiteral("Readed"));
    EXPECT_EQ(list()->text(0, ColReview), QStringLiteral("5 Star"));
    EXPECT_EQ(list()->text(0, ColOnloan), QStringLiteral("No Onloan"));
    EXPECT_TRUE(prompt.shown().empty());
    // isVisible is false for every child of a hidden window, so the progress bar check below only
    // means something once the window is shown.
    Form_Main->show();
    EXPECT_FALSE(Form_Main->Panel_Book->ProgressBar_Temp->isVisible());
    EXPECT_EQ(list()->viewStyle(), BookListView::ViewStyle::LargeIcon);

    QStringList panels;
    // The status bar's labels are gathered in any order; only the presence of the program's name
    // panel is checked here.
    for (QLabel* label : Form_Main->statusBar()->findChildren<QLabel*>())
        panels << label->text();
    EXPECT_TRUE(panels.contains(QStringLiteral("  Tomekeep")));

    QHeaderView* header = list()->reportView()->header();
    const QStringList captions = {"Title", "Category", "Author", "Publisher", "Language",
                                  "Price", "IsReaded", "Review", "Onloan",    "ID"};
    // Nine widths, one for each column before ID; the loop checks widths only for those columns,
    // because ID is hidden and its width is not part of the layout.
    const int widths[] = {182, 100, 100, 110, 70, 50, 60, 60, 70};
    for (int c = 0; c < BookListColumnCount; ++c) {
        EXPECT_EQ(list()->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), captions[c]);
        if (c < ColId) {
            EXPECT_EQ(header->sectionSize(c), widths[c]) << c;
        }
    }
    EXPECT_TRUE(header->isSectionHidden(ColId));
}

// Every named command is checked against its caption and its enabled state right after start; the
// edit and delete items start disabled because nothing is selected yet.
TEST_F(MainWindowTest, EveryCommandHasItsCaptionAndStartState)
{
    start({});
    struct Item {
        const char* name;
        const char* caption;
        bool enabled;
    };
    const Item items[] = {
        {"BackupDate1", "Backup Data", true},
        {"RestoreDate1", "Restore Data", true},
        {"AutoBackup1", "Automatic Backups...", true},
        {"ExportCsv1", "Export to CSV...", true},
        {"ImportCsv1", "Import from CSV...", true},
        {"Print1", "Print...", true},
        {"ExportPdf1", "Export to PDF...", true},
        {"PrintCovers1", "Print with Covers", true},
        {"Exit1", "Exit", true},
        {"AddaBook1", "Add a Book", true},
        {"EditaBook1", "Edit a Book", false},
        {"Delete1", "Delete Select Book(s)", false},
        {"AddaCategory1", "Add a Category", true},
        {"EditaCategory1", "Edit a Category", false},
        {"DeleteaCategory1", "Delete a Category", false},
        {"Stat1", "  Stat  ", true},
        {"BigIcons1", "Big Icon", true},
        {"SmallIcon1", "Small Icon", true},
        {"List1", "List", true},
        {"Details1", "Details", true},
        {"ShowCategory1", "Show Category", true},
        {"Search1", "Search...", true},
        {"Publisher1", "Publisher", true},
        {"Author1", "Author", true},
        {"Friend1", "Friend", true},
        {"Index1", "Index", true},
        {"OurHomePage1", "Our HomePage", true},
        {"About1", "About...", true},
        {"ToolButton_Newbook", "New Book", true},
        {"ToolButton_Editbook", "Edit a Book", false},
        {"ToolButton_Deletebook", "Delete...", false},
        {"ToolButton_Newcategory", "New Category", true},
        {"ToolButton_Editcategory", "Edit Category", false},
        {"ToolButton_Delcategory", "Del Category", false},
        {"ToolButton_Publisher", "Publisher", true},
        {"ToolButton_Author", "Author", true},
        {"ToolButton_Friend", "Friend", true},
        {"ToolButton_Bigicon", "Big Icon", true},
        {"ToolButton_Smallicon", "Small Icon", true},
        {"ToolButton_List", "  List  ", true},
        {"ToolButton_Details", "Details", true},
        {"ToolButton_Search", "Search", true},
        {"ToolButton_Help", "Help", true},
        {"NewBook1", "New Book", true},
        {"Edit2", "Edit a Book", false},
        {"Delete2", "Delete...", false},
        {"ViewCategory1", "View Category", true},
        {"NewCategory1", "New Category", true},
        {"EditaCategory2", "Edit a Category", false},
        {"DelCategory1", "Del Category", false},
        {"ViewCategory2", "View Category", true},
        {"CollapseAllCategories", "Collapse All", true},
        {"ExpandAllCategories", "Expand All", true},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        const QList<QAction*> found = Form_Main->findChildren<QAction*>(QLatin1String(item.name));
        // Exactly one match, so each object name is unique among the window's children; a
        // duplicate would make lookups by name ambiguous.
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0]->text(), QString::fromUtf8(item.caption));
        EXPECT_EQ(found[0]->isEnabled(), item.enabled);
        // Names with the ToolButton_ prefix also belong to a QToolButton, which has to show the
        // same caption and state as its action.
        if (QLatin1String(item.name).startsWith(QLatin1String("ToolButton_"))) {
            auto* button = Form_Main->findChild<QToolButton*>(QLatin1String(item.name));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->text(), QString::fromUtf8(item.caption)); // shown as given, "..." and blanks kept
            EXPECT_EQ(button->isEnabled(), item.enabled);
        }
    }

    // A group moves as one, in all three places.
    const CommandGroup groups[] = {Form_Main->EditBookGroup, Form_Main->DeleteBooksGroup, Form_Main->EditCategoryGroup,
                                   Form_Main->DeleteCategoryGroup};
    // The array holds const copies, so setEnabled has to act through the action members each copy
    // points at; all three places (toolbar, menu, context menu) must follow.
    for (const CommandGroup& group : groups) {
        group.setEnabled(true);
        for (QAction* member : {group.toolButton, group.menuItem, group.contextItem})
            EXPECT_TRUE(member->isEnabled()) << member->objectName().toStdString();
    }

    // The letter bar: A to Z, bold, N's item named N9.
    QStringList letters;
    // Every letter of the menu is checked for bold, and their texts joined in order must spell A
    // to Z with none left out or repeated.
    for (QAction* letter : Form_Main->Menu_CharSort->actions()) {
        letters << letter->text();
        EXPECT_TRUE(letter->font().bold());
    }
    EXPECT_EQ(letters.join(QString()), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    // The N item is looked up under the name N9; the letter-jump tests trigger it under that name
    // as well.
    EXPECT_EQ(action("N9")->text(), QStringLiteral("N"));
    auto* charBar = Form_Main->findChild<QToolBar*>(QStringLiteral("ToolBar_CharSort"));
    ASSERT_TRUE(charBar);
    EXPECT_EQ(charBar->actions().size(), 26);
}

TEST_F(MainWindowTest, MenusToolbarsAndStatusBarHoldTheirItemsInOrder)
{
    start({});
    // Each item by its name, a separator as "-", a submenu by its title.
    auto layout = [](const QList<QAction*>& actions) {
        QStringList names;
        for (const QAction* item : actions)
            names << (item->isSeparator() ? QStringLiteral("-")
                      : item->menu()      ? QStringLiteral("[%1]").arg(item->text())
                                          : item->objectName());
        return names;
    };
    auto* bar = Form_Main->findChild<QMenuBar*>(QStringLiteral("Menu_Main"));
    ASSERT_TRUE(bar);
    // Menu titles are compared with their padding spaces; "Stat1" is a plain action on the bar
    // between two menus, not a submenu.
    EXPECT_EQ(layout(bar->actions()),
              QStringList({"[  File  ]", "[  Edit  ]", "Stat1", "[  View  ]", "[  Tools  ]", "[  Help  ]"}));
    const std::pair<const char*, QStringList> menus[] = {
        {"  File  ",
         {"BackupDate1", "RestoreDate1", "AutoBackup1", "[Import / Export]", "-", "Print1", "ExportPdf1",
          "PrintCovers1", "-", "Exit1"}},
        {"  Edit  ",
         {"Undo1", "-", "AddaBook1", "EditaBook1", "EditSelectedBooks1", "Delete1", "-", "AddaCategory1",
          "EditaCategory1", "DeleteaCategory1"}},
        {"  View  ", {"BigIcons1", "SmallIcon1", "List1", "Details1", "-", "ShowCategory1"}},
        {"  Tools  ", {"Search1", "-", "Publisher1", "Author1", "Friend1", "-", "Loans1"}},
        {"  Help  ", {"Index1", "-", "OurHomePage1", "About1"}},
    };
    for (const auto& [title, items] : menus) {
        SCOPED_TRACE(title);
        const QMenu* menu = nullptr;
        // Each menu is found by its exact padded title; if no title matches, the ASSERT below
        // stops that pass.
        for (const QAction* top : bar->actions())
            if (top->menu() && top->text() == QLatin1String(title))
                menu = top->menu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(layout(menu->actions()), items);
    }
    auto* transfer = Form_Main->findChild<QMenu*>(QStringLiteral("ImportExport1"));
    ASSERT_TRUE(transfer);
    EXPECT_EQ(layout(transfer->actions()), QStringList({"ExportCsv1", "ImportCsv1"}));
    // The context menus hold items that are not in the caption table, such as EditSelectedBooks2
    // and LendBook1; here only their place is checked.
    EXPECT_EQ(layout(Form_Main->PopupMenu_ListView_Book->actions()),
              QStringList({"NewBook1", "Edit2", "EditSelectedBooks2", "Delete2", "LendBook1", "-", "ViewCategory1"}));
    EXPECT_EQ(layout(Form_Main->PopupMenu_TreeList_Category->actions()),
              QStringList({"NewCategory1", "EditaCategory2", "DelCategory1", "-", "ViewCategory2", "-",
                           "CollapseAllCategories", "ExpandAllCategories"}));

    const std::pair<const char*, QStringList> rows[] = {
        {"ToolBar_MainToobar_Row1",
         {"ToolButton_Newbook", "ToolButton_Editbook", "ToolButton_Deletebook", "-", "ToolButton_Newcategory",
          "ToolButton_Editcategory", "ToolButton_Delcategory", "-", "ToolButton_Publisher", "ToolButton_Author",
          "ToolButton_Friend", "ToolButton_Loans"}},
        {"ToolBar_MainToobar_Row2",
         {"ToolButton_Bigicon", "ToolButton_Smallicon", "ToolButton_List", "ToolButton_Details", "-", "Action_Filter",
          "ToolButton_Search", "-", "ToolButton_Help"}},
    };
    // Both toolbar rows are compared in full, so an added or moved button shows up as a mismatch.
    for (const auto& [name, items] : rows) {
        SCOPED_TRACE(name);
        auto* row = Form_Main->findChild<QToolBar*>(QLatin1String(name));
        ASSERT_TRUE(row);
        EXPECT_EQ(layout(row->actions()), items);
    }

    // The widths are real geometry; they are only set because start shows the window by default.
    auto* panel0 = Form_Main->findChild<QLabel*>(QStringLiteral("StatusBar_Main_Panel0"));
    auto* panel1 = Form_Main->findChild<QLabel*>(QStringLiteral("StatusBar_Main_Panel1"));
    ASSERT_TRUE(panel0 && panel1);
    EXPECT_EQ(panel0->text(), QStringLiteral("  Tomekeep"));
    EXPECT_EQ(panel0->width(), 200);
    EXPECT_EQ(panel1->text(), QString());
    EXPECT_EQ(panel1->width(), 50);
}

// Writes a file that is not a catalogue under the catalogue's name, without makeCatalogue, so that
// the start has to open it and fail.
TEST_F(MainWindowTest, AStartThatCannotOpenItsCatalogueIsReportedAndGoesNoFurther)
{
    PutFile(folder.path(QStringLiteral("vellix.mdb")), "this is no catalogue at all");
    // The program ends after the report instead of showing a window that
    // would look like an empty catalogue.
    EXPECT_FALSE(CreateForms());
    // A single error prompt; a second report, or a retry that prompts again, would fail this
    // count.
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].kind, QStringLiteral("error"));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Tomekeep"));
    EXPECT_TRUE(prompt.shown()[0].text.contains(QStringLiteral("is not a catalogue")))
        << prompt.shown()[0].text.toStdString();
    // The file that is no catalogue is still there as it was.
    EXPECT_EQ(ReadWholeFile(folder.path(QStringLiteral("vellix.mdb"))), QByteArray("this is no catalogue at all"));
}

// A start that should compact the catalogue must go on when the compacted copy cannot be written,
// either because a folder takes the copy's name or because the disk is too full.
TEST_F(MainWindowTest, ACompactionThatCannotBeWrittenDoesNotStopTheStart)
{
    start(kFruit);
    // The forms are closed so that the direct Connection below is the only user of the file.
    DestroyForms();
    // Free pages, so that a start compacts; then no copy can be made: a
    // folder under the copy's name, or a disk too full for it.
    {
        Connection connection(folder.path(QStringLiteral("vellix.mdb")), QString::fromLatin1(kDatabasePassword));
        // A table filled with a 200000-byte blob and then dropped leaves free pages behind, which
        // is what makes the next start try to compact.
        connection.exec("CREATE TABLE Filler (x); INSERT INTO Filler VALUES (zeroblob(200000)); DROP TABLE Filler");
    }
    // Shared connections are closed before the file is read, so that the bytes taken are the ones
    // the next start will open.
    Connection::ReleaseAllShared();
    const QByteArray before = ReadWholeFile(folder.path(QStringLiteral("vellix.mdb")));
    // A folder under the copy's name blocks the copy from being written.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("$$$.MDB")));
    EXPECT_TRUE(CreateForms());
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(list()->rowCount(), 4);
    DestroyForms();
    Connection::ReleaseAllShared();
    // Same bytes as before: the failed compaction left the catalogue untouched, and the blocking
    // folder is still there.
    EXPECT_EQ(ReadWholeFile(folder.path(QStringLiteral("vellix.mdb"))), before);
    EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("$$$.MDB"))).isDir());

    ASSERT_TRUE(QDir(folder.path()).rmdir(QStringLiteral("$$$.MDB")));
    {
        // The limit holds only while this object lives, so CreateForms runs under it and the
        // checks after the block run without it.
        FileSizeLimit full(8192); // room for no copy
        EXPECT_TRUE(CreateForms());
    }
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(list()->rowCount(), 4);
    // No copy is left behind after the write fails for lack of space.
    EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("$$$.MDB"))));
}

// Each column has its own direction flag: the first click on a column sorts it descending, the
// next click on the same column sorts it ascending, and a click on another column does not reset
// it.
TEST_F(MainWindowTest, EachColumnKeepsItsOwnSortDirection)
{
    start(kFruit);
    list()->setViewStyle(BookListView::ViewStyle::Report);

    clickColumn(ColTitle); // first click: descending
    EXPECT_EQ(column(ColTitle), QStringList({"cherry", "banana", "apple pie", "Apple"}));
    clickColumn(ColPrice); // another column starts with its own flag: descending, by value
    // By value, 9.5 falls between 20 and 9; as text, "9.5" would sort above "9" and "100" below
    // "20".
    EXPECT_EQ(column(ColPrice), QStringList({"100", "20", "9.5", "9"}));
    clickColumn(ColTitle); // the first column's second click: ascending
    EXPECT_EQ(column(ColTitle), QStringList({"Apple", "apple pie", "banana", "cherry"}));
    clickColumn(ColPrice); // ascending by value
    EXPECT_EQ(column(ColPrice), QStringList({"9", "9.5", "20", "100"}));
    // With four one-digit IDs, text order and number order are the same, so this only checks that
    // the hidden column sorts at all.
    clickColumn(ColId); // the hidden ID column sorts as text too
    EXPECT_EQ(column(ColId), QStringList({"4", "3", "2", "1"}));
}

TEST_F(MainWindowTest, OnlyAHeaderClickChangesTheOrderAndTheArrowShowsIt)
{
    start(kFruit);
    list()->setViewStyle(BookListView::ViewStyle::Report);
    QHeaderView* header = list()->reportView()->header();
    const QStringList stored = {"banana", "Apple", "cherry", "apple pie"};
    // The ASSERT inside the lambda only ends the lambda, not the test, so a failed resize is
    // reported but later checks still run.
    auto resize = [](const QSize& size) {
        Form_Main->resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(Form_Main->size(), size);
    };

    // Shown and resized, the list keeps the order the store gave, without an arrow.
    EXPECT_EQ(column(ColTitle), stored);
    resize(QSize(1100, 760));
    EXPECT_EQ(column(ColTitle), stored);
    // Neither showing nor resizing sorts the list, and no arrow is shown while the rows are in
    // store order.
    EXPECT_FALSE(header->isSortIndicatorShown());

    // Every click on the same column turns the rows round, the first one
    // included; the arrow says which way they stand, and a resize in
    // between changes nothing.
    const QStringList down = {"cherry", "banana", "apple pie", "Apple"};
    const QStringList up = {"Apple", "apple pie", "banana", "cherry"};
    const struct {
        const QStringList* rows;
        Qt::SortOrder arrow;
    } clicks[] = {{&down, Qt::DescendingOrder}, {&up, Qt::AscendingOrder}, {&down, Qt::DescendingOrder}};
    int step = 0;
    for (const auto& click : clicks) {
        SCOPED_TRACE(++step);
        clickColumn(ColTitle);
        EXPECT_EQ(column(ColTitle), *click.rows);
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), ColTitle);
        EXPECT_EQ(header->sortIndicatorOrder(), click.arrow);
        // The sizes alternate (1000x700 on odd steps, 1050x720 on even ones) and both differ from
        // the 1100x760 set above, so each step really changes the size.
        resize(step % 2 ? QSize(1000, 700) : QSize(1050, 720));
        EXPECT_EQ(column(ColTitle), *click.rows);
        EXPECT_EQ(header->sortIndicatorOrder(), click.arrow);
    }

    // A removal leaves the rest where they are, and the arrow with them.
    clickColumn(ColPrice); // descending, by value
    EXPECT_EQ(column(ColPrice), QStringList({"100", "20", "9.5", "9"}));
    list()->removeRow(0);
    EXPECT_EQ(column(ColPrice), QStringList({"20", "9.5", "9"}));
    EXPECT_EQ(header->sortIndicatorSection(), ColPrice);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The model counts its sorts; removing every row one by one must not add a sort, so a removal
    // does not re-sort the rest.
    const int sorts = list()->model()->sortsDone();
    while (list()->rowCount() > 0)
        list()->removeRow(0);
    EXPECT_EQ(list()->model()->sortsDone(), sorts);
}

// Switching views changes only how the rows are shown: the model's order, the selection and the
// sort count must all survive.
TEST_F(MainWindowTest, ViewStylesShareTheRowsAndTheSelection)
{
    start(kFruit);
    list()->setViewStyle(BookListView::ViewStyle::Report);
    // The first title click gives cherry, banana, apple pie, Apple, so row 1 selected is "banana".
    clickColumn(ColTitle);
    list()->selectRow(1);
    const QStringList before = column(ColTitle);
    const int sorts = list()->model()->sortsDone();
    struct Step {
        const char* action;
        BookListView::ViewStyle style;
    };
    // Each view style is reached once from the View menu and once from the toolbar, alternating,
    // so both routes are checked.
    const Step steps[] = {
        {"ToolButton_Bigicon", BookListView::ViewStyle::LargeIcon},
        {"SmallIcon1", BookListView::ViewStyle::SmallIcon},
        {"ToolButton_List", BookListView::ViewStyle::List},
        {"Details1", BookListView::ViewStyle::Report},
        {"BigIcons1", BookListView::ViewStyle::LargeIcon},
        {"ToolButton_Smallicon", BookListView::ViewStyle::SmallIcon},
        {"List1", BookListView::ViewStyle::List},
        {"ToolButton_Details", BookListView::ViewStyle::Report},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        action(step.action)->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(list()->viewStyle(), step.style);
        // The stacked widget must show the view that matches the style that was just set.
        EXPECT_EQ(list()->currentWidget(), list()->currentView());
        EXPECT_EQ(column(ColTitle), before);
        EXPECT_EQ(selectedTitles(), QStringList({before[1]}));
    }
    EXPECT_EQ(list()->model()->sortsDone(), sorts);
}

// A letter jump selects the first title starting with that letter and moves the focus to the list;
// a letter with no match leaves the selection and the focus as they were.
TEST_F(MainWindowTest, LetterJump)
{
    start({{"apple"}, {"Banana"}, {"\xC3\x84pfel"}, {"cherry"}, {"Avocado"}, {"zebra"}});
    list()->setViewStyle(BookListView::ViewStyle::Report);
    QWidget* view = list()->currentView();

    // Not found: nothing changes, the focus included.
    Form_Main->Panel_ViewBook->setFocusPolicy(Qt::StrongFocus);
    Form_Main->Panel_ViewBook->setFocus();
    action("Q1")->trigger();
    EXPECT_TRUE(selectedTitles().isEmpty());
    EXPECT_FALSE(view->hasFocus());

    // A list in the store's order is put in title order, A to Z, first;
    // the jump takes the first title from the top. The accented capital is
    // not an "A".
    action("A1")->trigger();
    // The store order is replaced by title order with case ignored ("apple" comes before
    // "Avocado"), and the accented title sorts after "zebra", so it does not count as an "A".
    EXPECT_EQ(column(ColTitle), QStringList({"apple", "Avocado", "Banana", "cherry", "zebra", "\xC3\x84pfel"}));
    EXPECT_EQ(selectedTitles(), QStringList({"apple"}));
    // Focus can change after the trigger returns, so this waits for it instead of checking at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));

    // A lower-case first letter is found; it alone is selected.
    action("C1")->trigger();
    EXPECT_EQ(selectedTitles(), QStringList({"cherry"}));
    action("Z1")->trigger();
    EXPECT_EQ(selectedTitles(), QStringList({"zebra"}));
    // With no "N" title, the earlier selection of "zebra" stays.
    action("N9")->trigger(); // no "N": the selection stays
    EXPECT_EQ(selectedTitles(), QStringList({"zebra"}));
}

// A jump on a list the user has sorted keeps that order, whichever column
// and way it is; only a list in the store's order is sorted, by title.
TEST_F(MainWindowTest, ALetterJumpKeepsTheOrderTheUserChose)
{
    // For each case the list starts over from store order with every flag reset; the listed clicks
    // run and then a letter is triggered.
    start(kFruit); // banana, Apple, cherry, apple pie
    list()->setViewStyle(BookListView::ViewStyle::Report);
    QHeaderView* header = list()->reportView()->header();
    const struct {
        const char* name;
        std::vector<int> clicks; // header clicks before the jump
        const char* letter;
        QStringList titles; // the rows after the jump
        const char* found;
        int arrowColumn;
        Qt::SortOrder arrow;
    } cases[] = {
        {"store order", {}, "B1", {"Apple", "apple pie", "banana", "cherry"}, "banana", ColTitle, Qt::AscendingOrder},
        {"titles A to Z",
         {ColTitle, ColTitle},
         "C1",
         {"Apple", "apple pie", "banana", "cherry"},
         "cherry",
         ColTitle,
         Qt::AscendingOrder},
        {"titles Z to A",
         {ColTitle},
         "A1",
         {"cherry", "banana", "apple pie", "Apple"},
         "apple pie",
         ColTitle,
         Qt::DescendingOrder},
        {"prices, highest first",
         {ColPrice},
         "A1",
         {"Apple", "banana", "apple pie", "cherry"},
         "Apple",
         ColPrice,
         Qt::DescendingOrder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form_Main->LoadAllBooks(); // the store's order again
        // Resets every column's direction flag, so the first click in each case sorts descending
        // whatever the earlier cases left behind.
        Form_Main->Panel_Book->SortAscending.fill(false);
        for (const int column : c.clicks)
            clickColumn(column);
        action(c.letter)->trigger();
        EXPECT_EQ(column(ColTitle), c.titles);
        EXPECT_EQ(selectedTitles(), QStringList({QString::fromLatin1(c.found)}));
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), c.arrowColumn);
        EXPECT_EQ(header->sortIndicatorOrder(), c.arrow);
    }

    // After the jump put the titles A to Z, the next click on "Title" turns
    // them round, whatever way the last click on it went.
    clickColumn(ColTitle);
    Form_Main->LoadAllBooks();
    action("A1")->trigger();
    ASSERT_EQ(column(ColTitle), QStringList({"Apple", "apple pie", "banana", "cherry"}));
    // After a jump sorted titles A to Z, the next Title click has to turn them round to
    // descending.
    clickColumn(ColTitle);
    EXPECT_EQ(column(ColTitle), QStringList({"cherry", "banana", "apple pie", "Apple"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// Each view style has to scroll a jump's found row into sight, even when it lies far from the top.
TEST_F(MainWindowTest, LetterJumpScrollsTheFoundRowIntoViewInEveryStyle)
{
    std::vector<std::string> titles;
    // 400 titles "b1000" to "b1399", then "apple" and "zoo" at the end of the store, so both
    // targets start off-screen.
    for (int i = 0; i < 400; ++i)
        titles.push_back(QStringLiteral("b%1").arg(1000 + i).toStdString());
    titles.push_back("apple");
    titles.push_back("zoo");
    std::vector<Book> books;
    // The titles vector is complete before any c_str is taken: a push_back into it after that
    // could move the strings and leave the Book pointers dangling.
    for (const std::string& title : titles)
        books.push_back({title.c_str()});
    start(books);
    struct Step {
        const char* view;
        const char* letter;
        const char* title;
    } steps[] = {{"ToolButton_Details", "A1", "apple"},
                 {"ToolButton_Details", "Z1", "zoo"},
                 {"ToolButton_Bigicon", "A1", "apple"},
                 {"ToolButton_Smallicon", "Z1", "zoo"},
                 {"ToolButton_List", "A1", "apple"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.view) + " " + step.letter);
        action(step.view)->trigger();
        action(step.letter)->trigger();
        EXPECT_EQ(selectedTitles(), QStringList({QString::fromLatin1(step.title)}));
        QAbstractItemView* view = list()->currentView();
        const QModelIndex found = list()->model()->index(rowOfTitle(QString::fromLatin1(step.title)), 0);
        EXPECT_EQ(view->currentIndex().row(), found.row());
        // Pending events are run so that the scroll and layout have settled before the row's place
        // on screen is read.
        QCoreApplication::processEvents();
        const QRect place = view->visualRect(found);
        // The found row only has to overlap the visible area, not be wholly inside it.
        EXPECT_TRUE(view->viewport()->rect().intersects(place)) << place.x() << "," << place.y();
    }
    // Details panel follows the one row.
    EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Title->text(), QStringLiteral("apple"));
}

// The loan icon is worked out when the model is asked for the decoration: "No Onloan" gives 0,
// "Loan In" 1, "Loan Out" 2, and both empty text and "loan out" give 0, so the match is
// case-sensitive.
TEST_F(MainWindowTest, LoanIconsFollowTheLoanStateWhenDrawn)
{
    start({{"a", "1", "No Onloan"},
           {"b", "1", "Loan In"},
           {"c", "1", "Loan Out"},
           {"d", "1", ""},
           {"e", "1", "loan out"}});
    BookListModel* model = list()->model();
    const QMap<QString, int> expected = {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 0}, {"e", 0}};
    int lentOut = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        // Asking for DecorationRole is what sets imageIndex, so it is requested for each row
        // before the index is read.
        model->data(model->index(row, 0), Qt::DecorationRole);
        const QString title = list()->text(row, ColTitle);
        EXPECT_EQ(model->imageIndex(row), expected.value(title)) << title.toStdString();
        if (title == QStringLiteral("c"))
            lentOut = row;
    }
    // A row whose state becomes unknown text keeps the icon it had.
    ASSERT_GE(lentOut, 0);
    // An unknown loan text after "Loan Out" leaves index 2 in place; it does not fall back to 0.
    model->setText(lentOut, ColOnloan, QStringLiteral("lost"));
    model->data(model->index(lentOut, 0), Qt::DecorationRole);
    EXPECT_EQ(model->imageIndex(lentOut), 2);
}

TEST_F(MainWindowTest, ShowCategoryTogglesThePanelFromEachItem)
{
    start({});
    // Each pass expects the panel shown and ends with it shown again, so each item must toggle it
    // both ways on its own.
    for (const char* name : {"ShowCategory1", "ViewCategory1", "ViewCategory2"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Form_Main->Panel_Category->isVisible());
        action(name)->trigger();
        EXPECT_FALSE(Form_Main->Panel_Category->isVisible());
        action(name)->trigger();
        EXPECT_TRUE(Form_Main->Panel_Category->isVisible());
    }
}

// A right-click on the list opens its context menu exactly once, not a second time from a second
// handler.
TEST_F(MainWindowTest, ARightClickOnTheListOpensItsMenuOnce)
{
    start({});
    QMenu* menu = Form_Main->PopupMenu_ListView_Book;
    int shown = 0;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] { ++shown; });
    // The event goes to the report view's viewport, even though the window starts in the big-icon
    // view.
    QWidget* viewport = list()->reportView()->viewport();
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    // The menu is visible as soon as sendEvent returns, so it has to be opened without a blocking
    // loop.
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(shown, 1);
    // Hidden again so the popup does not stay open after the test.
    menu->hide();
}

// The help guide is a file in the program folder; Index and the Help button open it, and the home
// page item opens the configured address, or the guide's "about" section when there is none.
TEST_F(MainWindowTest, HelpOpensTheGuideBesideTheProgramsAndSaysSoWhenItIsMissing)
{
    start({});
    const QString guide = TForm_Main::HelpFile();
    EXPECT_EQ(guide, folder.path(QStringLiteral("vellixhelp.html")));

    // No guide: both commands say so through the error report, nothing opens.
    action("Index1")->trigger();
    action("ToolButton_Help")->trigger();
    action("OurHomePage1")->trigger();
    // take empties the recorded prompts, so the checks further down see only what the second round
    // adds.
    const std::vector<ScriptedPrompt::Shown> missing = prompt.take();
    // Without a configured home page, the home page item also points at the missing guide and
    // reports an error, making three errors instead of two.
    const int expectedErrors = TForm_Main::HomePageAddress().isEmpty() ? 3 : 2;
    ASSERT_EQ(static_cast<int>(missing.size()), expectedErrors);
    for (int i = 0; i < expectedErrors; ++i) {
        EXPECT_EQ(missing[static_cast<std::size_t>(i)].kind, QStringLiteral("error"));
        EXPECT_EQ(missing[static_cast<std::size_t>(i)].caption, QStringLiteral("Tomekeep"));
        EXPECT_TRUE(missing[static_cast<std::size_t>(i)].text.contains(guide))
            << missing[static_cast<std::size_t>(i)].text.toStdString();
    }

    // With the guide in place: the guide, and its "About" section when no
    // home page was configured at build time.
    QFile file(guide);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The guide needs an element with id "about" for the fragment the home page item may open.
    file.write("<html><body><h2 id=\"about\">About</h2></body></html>");
    file.close();
    action("Index1")->trigger();
    action("ToolButton_Help")->trigger();
    action("OurHomePage1")->trigger();
    QUrl about = QUrl::fromLocalFile(guide);
    about.setFragment(QStringLiteral("about"));
    const QString home = TForm_Main::HomePageAddress().isEmpty() ? about.toString() : TForm_Main::HomePageAddress();
    // The guide opens twice and then the home address: either the configured page or the guide's
    // URL with #about.
    EXPECT_EQ(prompt.texts(QStringLiteral("document")), QStringList({guide, guide, home}));
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
    // The real seam's reading of that address keeps the section.
    const QUrl opened = QUrl::fromUserInput(about.toString(), QString(), QUrl::AssumeLocalFile);
    EXPECT_EQ(opened.toLocalFile(), guide);
    EXPECT_EQ(opened.fragment(), QStringLiteral("about"));
}

// Edit and delete are turned off only when the focus moves to another control in this window;
// focus taken by another window leaves them as they are.
TEST_F(MainWindowTest, LosingTheFocusToAnotherControlDisablesTheBookCommands)
{
    start(kFruit);
    // Owned by the panel, so it lives and dies with the window; it gives a control in the same
    // window that can take the focus.
    auto* other = new QLineEdit(Form_Main->Panel_ViewBook);
    other->show();
    QWidget* view = list()->currentView();
    // One selected row turns on both the edit group and the delete group.
    clickRow(0); // one book selected: both groups on
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    ASSERT_TRUE(Form_Main->EditBookGroup.isEnabled());
    ASSERT_TRUE(Form_Main->DeleteBooksGroup.isEnabled());

    // Another window taking the focus does not count.
    QDialog dialog(Form_Main);
    auto* field = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    EXPECT_TRUE(Form_Main->EditBookGroup.isEnabled());
    dialog.hide();
    QApplication::setActiveWindow(Form_Main);
    // The list gets the focus back before the real change, so the disabling below comes from the
    // move to other.
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
    EXPECT_TRUE(Form_Main->EditBookGroup.isEnabled());

    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    // Every member of both groups, in all three places, must be turned off.
    for (const CommandGroup* group : {&Form_Main->EditBookGroup, &Form_Main->DeleteBooksGroup})
        for (QAction* member : {group->toolButton, group->menuItem, group->contextItem})
            EXPECT_FALSE(member->isEnabled()) << member->objectName().toStdString();
}

// Exit closes the window, which the test sees as the window no longer being visible.
TEST_F(MainWindowTest, ExitClosesTheWindow)
{
    start({});
    action("Exit1")->trigger();
    EXPECT_FALSE(Form_Main->isVisible());
}

TEST_F(MainWindowTest, TheViewCommandsShowTheViewAndTheHeaderTheOrderInForce)
{
    start(kFruit);
    // Returns, in the order given, only the names whose actions are checked.
    auto checked = [this](std::initializer_list<const char*> names) {
        QStringList on;
        for (const char* name : names)
            if (action(name)->isChecked())
                on << QLatin1String(name);
        return on;
    };
    const std::initializer_list<const char*> views = {"BigIcons1",       "SmallIcon1",         "List1",
                                                      "Details1",        "ToolButton_Bigicon", "ToolButton_Smallicon",
                                                      "ToolButton_List", "ToolButton_Details"};
    for (const char* name : views)
        EXPECT_TRUE(action(name)->isCheckable()) << name;
    // At start exactly the big-icon pair is checked: its menu item and its toolbar button.
    EXPECT_EQ(checked(views), QStringList({"BigIcons1", "ToolButton_Bigicon"}));
    const std::pair<const char*, QStringList> steps[] = {
        {"ToolButton_Details", {"Details1", "ToolButton_Details"}},
        {"SmallIcon1", {"SmallIcon1", "ToolButton_Smallicon"}},
        {"SmallIcon1", {"SmallIcon1", "ToolButton_Smallicon"}}, // a second use keeps it on
        {"ToolButton_List", {"List1", "ToolButton_List"}},
        {"BigIcons1", {"BigIcons1", "ToolButton_Bigicon"}},
    };
    for (const auto& [name, on] : steps) {
        SCOPED_TRACE(name);
        action(name)->trigger();
        EXPECT_EQ(checked(views), on);
    }
    // The toolbar's button is pressed down for the checked view.
    auto* button = Form_Main->findChild<QToolButton*>(QStringLiteral("ToolButton_Bigicon"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isChecked());

    const std::initializer_list<const char*> category = {"ShowCategory1", "ViewCategory1", "ViewCategory2"};
    // All three category items are checked while the panel shows, and all three clear together
    // when any one of them hides it.
    EXPECT_EQ(checked(category).size(), 3);
    action("ViewCategory2")->trigger();
    EXPECT_TRUE(Form_Main->Panel_Category->isHidden());
    EXPECT_TRUE(checked(category).isEmpty());
    action("ShowCategory1")->trigger();
    EXPECT_FALSE(Form_Main->Panel_Category->isHidden());
    EXPECT_EQ(checked(category).size(), 3);

    // The header: the column and direction of the sort that was done; none
    // while the rows are in store order, as they are at the start.
    action("Details1")->trigger();
    QHeaderView* header = list()->reportView()->header();
    EXPECT_FALSE(header->isSortIndicatorShown());
    // Price's first click is descending; the arrow must name that column and that direction.
    clickColumn(ColPrice); // descending
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), ColPrice);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    list()->removeRow(0); // the rest keep their order
    EXPECT_EQ(header->sortIndicatorSection(), ColPrice);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Title's first click is also descending, since each column keeps its own direction.
    clickColumn(ColTitle);
    EXPECT_EQ(header->sortIndicatorSection(), ColTitle);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // A reload puts the rows back in store order: no sorted column (-1) and no arrow.
    Form_Main->LoadAllBooks(); // a refill is in store order again
    EXPECT_EQ(list()->model()->sortedColumn(), -1);
    EXPECT_FALSE(header->isSortIndicatorShown());
}

// The count label reads "N books, M selected", with "book" singular for one; the text is trimmed
// before it is compared, so padding around it does not matter.
TEST_F(MainWindowTest, TheStatusBarCountsTheBooksAndTheSelection)
{
    start(kFruit);
    auto* count = Form_Main->findChild<QLabel*>(QStringLiteral("StatusBar_Main_Count"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text().trimmed(), QStringLiteral("4 books, 0 selected"));
    clickRow(0);
    EXPECT_EQ(count->text().trimmed(), QStringLiteral("4 books, 1 selected"));
    // A Control-click adds row 2 to the selection instead of replacing it.
    clickRow(2, Qt::ControlModifier);
    EXPECT_EQ(count->text().trimmed(), QStringLiteral("4 books, 2 selected"));
    // After the removal the selection is cleared on purpose, so the expected count does not depend
    // on what the removal did to the selected rows.
    list()->removeRow(3);
    list()->selectionModel()->clearSelection();
    EXPECT_EQ(count->text().trimmed(), QStringLiteral("3 books, 0 selected"));
    list()->clear();
    EXPECT_EQ(count->text().trimmed(), QStringLiteral("0 books, 0 selected"));
    // A row built from a title alone still counts as a book.
    list()->model()->appendRow(ListView_BookInfo::fromTexts({QStringLiteral("One")}));
    EXPECT_EQ(count->text().trimmed(), QStringLiteral("1 book, 0 selected"));
    // The first panel keeps its text.
    EXPECT_EQ(Form_Main->findChild<QLabel*>(QStringLiteral("StatusBar_Main_Panel0"))->text(),
              QStringLiteral("  Tomekeep"));
}
