#include "about/aboutform.h"
#include "book_editor/newbookform.h"
#include "category_editor/editcategoryform.h"
#include "database/category_links.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "main_window/category_tree.h"
#include "main_window_fixture.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"
#include "search_stats/statform.h"
#include "widgets/elided_label.h"
#include "widgets/readable_colour.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <map>

#include <unistd.h>

namespace {

// The category tree of these tests:
//   All Category (1): "Atlas"
//     Fiction: "Novel A"
//       Crime: "Crime B", "Crime C"
//       Poetry: (none)
//     Science: (none)
//       Physics: "Physics D"
// and "Lost", filed under a category that does not exist.
class CategoryFixture : public MainWindowFixture {
protected:
    void SetUp() override
    {
        makeCatalogue();
        fiction = AddCategory(QStringLiteral("Fiction"), 1);
        science = AddCategory(QStringLiteral("Science"), 1);
        crime = AddCategory(QStringLiteral("Crime"), fiction);
        poetry = AddCategory(QStringLiteral("Poetry"), fiction);
        physics = AddCategory(QStringLiteral("Physics"), science);
        AddBookIn(QStringLiteral("Crime B"), crime, QStringLiteral("Crime"));
        AddBookIn(QStringLiteral("Atlas"), 1, QStringLiteral("All Category"));
        AddBookIn(QStringLiteral("Physics D"), physics, QStringLiteral("Physics"));
        AddBookIn(QStringLiteral("Novel A"), fiction, QStringLiteral("Fiction"));
        AddBookIn(QStringLiteral("Lost"), 99, QStringLiteral("Gone"));
        AddBookIn(QStringLiteral("Crime C"), crime, QStringLiteral("Crime"));
    }

    CategoryTree* tree() const { return Form_Main->Panel_Category->TreeView_Category; }
    qint64 currentCategory() const
    {
        return Form_Main->Panel_Category->ADO_Category.fieldByName(QStringLiteral("Category_ID"))
            .asString()
            .toLongLong();
    }
    bool categoryCommands() const
    {
        const CommandGroup& edit = Form_Main->EditCategoryGroup;
        const CommandGroup& remove = Form_Main->DeleteCategoryGroup;
        const bool on = edit.toolButton->isEnabled();
        for (QAction* member :
             {edit.toolButton, edit.menuItem, edit.contextItem, remove.toolButton, remove.menuItem, remove.contextItem})
            EXPECT_EQ(member->isEnabled(), on) << member->objectName().toStdString();
        return on;
    }
    bool editBook() const { return Form_Main->EditBookGroup.isEnabled(); }
    bool deleteBooks() const { return Form_Main->DeleteBooksGroup.isEnabled(); }

    qint64 fiction = 0, science = 0, crime = 0, poetry = 0, physics = 0;
};

} // namespace

// ---------------------------------------------------------------- category tree

TEST_F(CategoryFixture, TreeIsLoadedExpandedWithTheRootCurrent)
{
    createForms();
    EXPECT_EQ(tree()->nodeCount(), 6);
    EXPECT_EQ(tree()->topLevelKeys(), std::vector<qint64>({1}));
    EXPECT_EQ(tree()->childrenOf(fiction), std::vector<qint64>({crime, poetry}));
    EXPECT_TRUE(tree()->isExpanded(tree()->indexOfKey(fiction)));
    EXPECT_EQ(tree()->selectedKey(), 1);
    EXPECT_EQ(Form_Main->Panel_Category->SelectedCategory_ID, 1);
    EXPECT_EQ(list()->rowCount(), 6); // every book, the lost one included
    EXPECT_FALSE(categoryCommands());
}

TEST_F(CategoryFixture, ClicksListTheWholeSubtreeInWalkOrder)
{
    createForms();
    const QStringList loaded = column(ColTitle);
    clickCategory(1); // the root is current already: nothing happens
    EXPECT_EQ(column(ColTitle), loaded);
    EXPECT_FALSE(categoryCommands());

    struct Step {
        qint64* category;
        QStringList titles;
        bool commands;
    };
    qint64 root = 1;
    const Step steps[] = {
        {&fiction, {"Novel A", "Crime B", "Crime C"}, true},
        {&root, {"Atlas", "Novel A", "Crime B", "Crime C", "Physics D"}, false}, // the lost book never
        {&science, {"Physics D"}, true},                                         // books only in a sub-category
        {&poetry, {}, true},                                                     // an empty leaf empties the list
        {&crime, {"Crime B", "Crime C"}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(*step.category);
        clickCategory(*step.category);
        EXPECT_EQ(Form_Main->Panel_Category->SelectedCategory_ID, *step.category);
        EXPECT_EQ(currentCategory(), *step.category);
        EXPECT_EQ(column(ColTitle), step.titles);
        EXPECT_EQ(categoryCommands(), step.commands);
        EXPECT_FALSE(Form_Main->Panel_Book->ProgressBar_Temp->isVisible());
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(CategoryFixture, ManyCategoriesListInWalkOrderWhicheverWayTheyAreRead)
{
    // More categories than a click reads through the index: the one pass
    // over every book must give the rows in the same order. The books are
    // added in an order unlike the walk, and a book's category key written
    // with a leading zero ("07" for "7") is filed under that shelf either
    // way, after the shelf's other books (added before it).
    std::vector<qint64> shelves;
    for (int i = 0; i < static_cast<int>(CategoryPanel::kIndexedCategoryLimit) + 30; ++i)
        shelves.push_back(
            AddCategory(QStringLiteral("Shelf %1").arg(i), i % 3 == 0 || shelves.empty() ? poetry : shelves.back()));
    // "Lost" (filed under key 99 by the fixture) now has a shelf of that key.
    std::vector<std::pair<qint64, QString>> books{{99, QStringLiteral("Lost")}};
    for (int i = 0; i < 600; ++i) {
        const qint64 shelf = shelves[static_cast<std::size_t>((i * 37) % static_cast<int>(shelves.size()))];
        const QString title = QStringLiteral("Book %1").arg(i);
        AddBookIn(title, shelf, QStringLiteral("Shelf"));
        books.emplace_back(shelf, title);
    }
    AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Padded key")},
             {QStringLiteral("Book_Category_ID"), QStringLiteral("0") + QString::number(shelves[5])}});
    books.emplace_back(shelves[5], QStringLiteral("Padded key"));
    // And one in the small subtree read through the index below.
    const qint64 smallHead = shelves[shelves.size() - 3 - shelves.size() % 3];
    AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Spaced key")},
             {QStringLiteral("Book_Category_ID"), QStringLiteral(" +") + QString::number(smallHead) + QStringLiteral("\r\n")}});
    books.emplace_back(smallHead, QStringLiteral("Spaced key"));
    AddCategory(QStringLiteral("Blank parent"), -1); // a parent key of no category
    createForms();

    // The expected order: the walk (pre-order, children in key order, as
    // added), each category's books in the order they were added.
    std::map<qint64, std::vector<qint64>> childrenOf;
    for (std::size_t i = 0; i < shelves.size(); ++i)
        childrenOf[i % 3 == 0 || i == 0 ? poetry : shelves[i - 1]].push_back(shelves[i]);
    auto walkFrom = [&](qint64 root) {
        std::vector<qint64> walk;
        std::vector<qint64> pending{root};
        while (!pending.empty()) {
            const qint64 category = pending.back();
            pending.pop_back();
            walk.push_back(category);
            const std::vector<qint64>& children = childrenOf[category];
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
        return walk;
    };
    const std::vector<qint64> walk = walkFrom(poetry);
    auto titlesOf = [&](const std::vector<qint64>& categories) {
        QStringList titles;
        for (const qint64 category : categories)
            for (const auto& [shelf, title] : books)
                if (shelf == category)
                    titles << title;
        return titles;
    };

    clickCategory(poetry); // every shelf: one pass over the books
    ASSERT_GT(walk.size(), CategoryPanel::kIndexedCategoryLimit);
    EXPECT_EQ(Form_Main->Panel_Category->CategoryIDs, walk);
    EXPECT_EQ(column(ColTitle).join(QLatin1Char(',')).toStdString(),
              titlesOf(walk).join(QLatin1Char(',')).toStdString());

    // A small subtree, read through the index, gives the same order.
    const qint64 small = smallHead; // heads a chain of three
    clickCategory(small);
    const std::vector<qint64> smallWalk = walkFrom(small);
    ASSERT_EQ(smallWalk.size(), 3u);
    EXPECT_EQ(Form_Main->Panel_Category->CategoryIDs, smallWalk);
    EXPECT_EQ(column(ColTitle).join(QLatin1Char(',')).toStdString(),
              titlesOf(smallWalk).join(QLatin1Char(',')).toStdString());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(CategoryFixture, AListingBegunWhileAnotherIsReadFillsTheListAlone)
{
    // The rows of a click are read on a worker while the window's events go
    // on; a listing that starts meanwhile (here from a timer) is the one
    // the list ends with, and the earlier rows never go in after it.
    createForms();
    bool listedMeanwhile = false;
    QTimer::singleShot(0, Form_Main, [&] {
        Form_Main->ListBooksOfCategory(physics);
        listedMeanwhile = true;
    });
    clickCategory(crime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedMeanwhile; }));
    EXPECT_EQ(Form_Main->Panel_Category->SelectedCategory_ID, physics);
    EXPECT_EQ(column(ColTitle), QStringList{QStringLiteral("Physics D")});
    EXPECT_FALSE(Form_Main->Panel_Book->ProgressBar_Temp->isVisible());

    // Later clicks list as before.
    clickCategory(crime);
    EXPECT_EQ(column(ColTitle), QStringList({"Crime B", "Crime C"}));
}

TEST_F(CategoryFixture, AListingWhileThisProgramWritesShowsWhatItWrote)
{
    createForms();
    {
        Transaction write(CatalogueConnectionString());
        AddBookIn(QStringLiteral("Written, not yet committed"), crime, QStringLiteral("Crime"));
        clickCategory(crime);
        EXPECT_EQ(column(ColTitle), QStringList({"Crime B", "Crime C", "Written, not yet committed"}));
    }
    clickCategory(fiction);
    EXPECT_EQ(column(ColTitle), QStringList({"Novel A", "Crime B", "Crime C"}));
}

TEST_F(CategoryFixture, TheCurrentCategoryClickedAgainDoesNothing)
{
    createForms();
    clickCategory(fiction);
    ASSERT_EQ(list()->rowCount(), 3);
    list()->clear(); // as when a search filled the list
    clickCategory(fiction);
    EXPECT_EQ(list()->rowCount(), 0);

    // Losing the focus disables the commands; the same category does not bring them back.
    list()->currentView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !categoryCommands(); }));
    clickCategory(fiction);
    EXPECT_FALSE(categoryCommands());
    EXPECT_EQ(list()->rowCount(), 0);
}

TEST_F(CategoryFixture, KeyboardMovesTheCurrentRowButClicksNothing)
{
    createForms();
    clickCategory(fiction);
    const QStringList listed = column(ColTitle);
    tree()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree()->hasFocus(); }));
    QTest::keyClick(tree(), Qt::Key_Down);
    EXPECT_EQ(tree()->selectedKey(), crime);
    EXPECT_EQ(currentCategory(), crime);
    EXPECT_EQ(Form_Main->Panel_Category->SelectedCategory_ID, fiction);
    EXPECT_EQ(column(ColTitle), listed);
    EXPECT_TRUE(categoryCommands());
}

// "Collapse All" and "Expand All" in the tree's menu change only what is on
// show: the selected category, its row and the list stay.
TEST_F(CategoryFixture, TheTreesMenuCollapsesAndExpandsEveryNode)
{
    // More shelves below "Physics" than the tree has room for.
    qint64 lastShelf = 0;
    for (int shelf = 1; shelf <= 40; ++shelf)
        lastShelf = AddCategory(QStringLiteral("Shelf %1").arg(shelf), physics);
    createForms();
    clickCategory(crime);
    const QStringList listed = column(ColTitle);
    ASSERT_TRUE(categoryCommands());
    auto onShow = [this] {
        QStringList names;
        for (QModelIndex at = tree()->model()->index(0, 0); at.isValid(); at = tree()->indexBelow(at))
            names << at.data().toString();
        return names;
    };
    auto choose = [this](const char* item) {
        const QPoint at(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree()->viewport(), &event);
        QMenu* menu = Form_Main->PopupMenu_TreeList_Category;
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action(item)).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));
    };
    const QStringList everyNode = onShow();
    ASSERT_EQ(everyNode.size(), 46);

    const struct {
        const char* item;
        QStringList shown;
    } steps[] = {
        {"CollapseAllCategories", {"All Category"}},
        {"CollapseAllCategories", {"All Category"}},
        {"ExpandAllCategories", everyNode},
        {"CollapseAllCategories", {"All Category"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.item);
        choose(step.item);
        EXPECT_EQ(onShow(), step.shown);
        EXPECT_EQ(tree()->selectedKey(), crime);
        EXPECT_EQ(currentCategory(), crime);
        EXPECT_EQ(Form_Main->Panel_Category->SelectedCategory_ID, crime);
        EXPECT_EQ(column(ColTitle), listed);
        EXPECT_TRUE(categoryCommands());
    }
    // Expanded, the selected node is in view again, however far down it is.
    choose("ExpandAllCategories");
    clickCategory(lastShelf);
    choose("CollapseAllCategories");
    choose("ExpandAllCategories");
    const QRect last = tree()->visualRect(tree()->indexOfKey(lastShelf));
    EXPECT_TRUE(tree()->viewport()->rect().contains(last.center())) << last.y();
    EXPECT_FALSE(tree()->viewport()->rect().contains(tree()->visualRect(tree()->indexOfKey(1)).center()));

    // Loaded again (as after an import), every node is expanded.
    choose("CollapseAllCategories");
    tree()->reload();
    EXPECT_EQ(onShow(), everyNode);
}

TEST_F(CategoryFixture, ParentLinksInACycleEndTheWalk)
{
    const qint64 first = AddCategory(QStringLiteral("Loop one"), 0);
    const qint64 second = AddCategory(QStringLiteral("Loop two"), first);
    SetParentText(first, QString::number(second));
    AddBookIn(QStringLiteral("In the loop"), second, QStringLiteral("Loop two"));
    createForms();
    ASSERT_TRUE(tree()->hasNode(first));
    clickCategory(first);
    EXPECT_EQ(Form_Main->Panel_Category->CategoryIDs, std::vector<qint64>({first, second}));
    EXPECT_EQ(column(ColTitle), QStringList({"In the loop"}));
}

TEST_F(CategoryFixture, AParentKeyWithBlanksOrLeadingZerosNamesItsParentInTheTreeTheListingAndDeletion)
{
    // Older catalogues hold some parent keys padded; the texts are read, never rewritten.
    const qint64 shelf = AddCategory(QStringLiteral("Shelf"), 1);
    const char* const paddings[] = {" %1", "0%1", "%1 ", "00%1", "\t%1\r\n", "+%1"};
    std::vector<qint64> walk{shelf};
    QStringList titles;
    std::map<qint64, QString> stored;
    for (const char* padding : paddings) {
        const QString written = QString::fromLatin1(padding).arg(shelf);
        const qint64 child = AddCategory(QStringLiteral("Under ") + written, 0);
        SetParentText(child, written);
        stored[child] = written;
        walk.push_back(child);
        titles << QStringLiteral("In ") + written;
        AddBookIn(titles.back(), child, QStringLiteral("Under ") + written);
    }
    createForms();

    EXPECT_EQ(tree()->childrenOf(shelf), std::vector<qint64>(walk.begin() + 1, walk.end()));
    clickCategory(shelf);
    EXPECT_EQ(Form_Main->Panel_Category->CategoryIDs, walk);
    EXPECT_EQ(column(ColTitle), titles);

    // The shelf holds no book of its own, but its sub-categories keep it.
    ASSERT_TRUE(categoryCommands());
    action("ToolButton_Delcategory")->trigger();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("You can not delete this category which include some books or sub-category !"));
    EXPECT_TRUE(tree()->hasNode(shelf));
    EXPECT_EQ(CountRows(QStringLiteral("select * from Category where Category_ID=") + QString::number(shelf)), 1);
    for (const auto& [child, written] : stored) {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Category where Category_ID=") + QString::number(child));
        rows.open();
        EXPECT_EQ(rows.fieldByName(QStringLiteral("Category_PID")).asString(), written) << child;
    }
}

TEST_F(CategoryFixture, ABookWhoseCategoryKeyIsPaddedKeepsItsCategoryFromDeletion)
{
    // Older catalogues hold some books' category keys padded. Such a book
    // still belongs to its category, which must not be deleted under it;
    // a text that names no category holds nothing back.
    struct Case {
        const char* written; // "%1" stands for the category's key
        bool holds;
    };
    const Case cases[] = {
        {" %1", true}, {"0%1", true},       {"%1 ", true},   {"\t%1\r\n", true}, {"+%1", true},
        {"%1", true},  {"%1 books", false}, {"%1.5", false}, {"x%1", false},     {"", false},
        {"%1.0", false},
    };
    std::vector<std::pair<qint64, const Case*>> shelves;
    for (const Case& c : cases) {
        const qint64 shelf = AddCategory(QStringLiteral("Shelf \"%1\"").arg(QString::fromLatin1(c.written)), 1);
        AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Filed")},
                 {QStringLiteral("Book_Category_ID"), QString::fromLatin1(c.written).arg(shelf)},
                 {QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan")}});
        shelves.emplace_back(shelf, &c);
    }
    createForms();
    for (const auto& [shelf, c] : shelves) {
        SCOPED_TRACE(c->written);
        if (!c->holds)
            prompt.questionAnswers = {true};
        clickCategory(shelf);
        action("ToolButton_Delcategory")->trigger();
        EXPECT_EQ(tree()->hasNode(shelf), c->holds);
        EXPECT_EQ(CountRows(QStringLiteral("select * from Category where Category_ID=") + QString::number(shelf)),
                  c->holds ? 1 : 0);
        const std::vector<ScriptedPrompt::Shown> shown = prompt.take();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, c->holds ? QStringLiteral("message") : QStringLiteral("question"));
    }
}

TEST_F(CategoryFixture, ABookWhoseCategoryKeyIsWrittenOtherwiseGoesWithItsCategoryEverywhere)
{
    // One rule for which category a book is filed under: its category key
    // is read as the category's parent keys are. A text that names a key
    // files the book there for the listing, the renaming, the statistics
    // and a move alike; one that names none ("2.0" is not read as 2) files
    // it nowhere, for all of them alike.
    struct Case {
        const char* written; // "%1" stands for the category's key
        bool filed;
    };
    const Case cases[] = {{" %1", true}, {"0%1", true}, {"+%1", true}, {"%1\r\n", true}, {"%1.0", false}, {"x", false}};
    struct Shelf {
        const Case* c;
        qint64 key;
        QString name;
        QString written;
        qint64 book;
    };
    std::vector<Shelf> shelves;
    int n = 0;
    for (const Case& c : cases) {
        Shelf shelf{&c, 0, QStringLiteral("Shelf %1").arg(++n), {}, 0};
        shelf.key = AddCategory(shelf.name, 1);
        shelf.written = QString::fromLatin1(c.written).replace(QLatin1String("%1"), QString::number(shelf.key));
        shelf.book = AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Book %1").arg(n)},
                              {QStringLiteral("Book_Category_ID"), shelf.written},
                              {QStringLiteral("Book_Category_Name"), shelf.name},
                              {QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan")}});
        shelves.push_back(shelf);
    }
    const qint64 attic = AddCategory(QStringLiteral("Attic"), 1);
    createForms();
    auto storedOf = [](qint64 book, const char* column) {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(book));
        rows.open();
        return rows.fieldByName(QLatin1String(column)).asString();
    };

    // Listed under its category, and with the whole tree.
    for (const Shelf& shelf : shelves) {
        SCOPED_TRACE(shelf.c->written);
        clickCategory(shelf.key);
        EXPECT_EQ(column(ColTitle).contains(storedOf(shelf.book, "Book_Title")), shelf.c->filed);
        clickCategory(1);
        EXPECT_EQ(column(ColTitle).contains(storedOf(shelf.book, "Book_Title")), shelf.c->filed);
    }

    // Counted in the statistics.
    Form_Stat->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return Form_Stat->isVisible() && !Form_Stat->isCounting(); }));
    QStringList counts;
    for (int i = 0; i < Form_Stat->ListView_Stat_HowMany->topLevelItemCount(); ++i)
        counts << Form_Stat->ListView_Stat_HowMany->topLevelItem(i)->text(0) + QLatin1Char('|') +
                      Form_Stat->ListView_Stat_HowMany->topLevelItem(i)->text(1);
    Form_Stat->close();
    for (const Shelf& shelf : shelves)
        EXPECT_TRUE(counts.contains(shelf.name + (shelf.c->filed ? QStringLiteral("|1") : QStringLiteral("|0"))))
            << shelf.c->written << " " << counts.join(QLatin1Char(',')).toStdString();

    // Renamed with its category (whose key it then holds as the program
    // writes it, which names the same category).
    for (Shelf& shelf : shelves) {
        SCOPED_TRACE(shelf.c->written);
        clickCategory(shelf.key);
        Form_EditCategory->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return Form_EditCategory->isVisible(); }));
        Form_EditCategory->Edit_Category_NewName->setText(shelf.name + QStringLiteral(" renamed"));
        Form_EditCategory->Button_Edit->click();
        EXPECT_FALSE(Form_EditCategory->isVisible());
        EXPECT_EQ(storedOf(shelf.book, "Book_Category_Name"), shelf.c->filed ? shelf.name + QStringLiteral(" renamed")
                                                                              : shelf.name);
        EXPECT_EQ(CategoryKeyFromText(storedOf(shelf.book, "Book_Category_ID")),
                  CategoryKeyFromText(shelf.written));
    }

    // Dragged onto its own category: a book filed there stays as it is; one
    // filed nowhere moves there.
    for (const Shelf& shelf : shelves) {
        SCOPED_TRACE(shelf.c->written);
        // The renaming wrote the category's key as the program writes it: the
        // key is written as before again.
        Statement write(*SharedConnectionOf(CatalogueConnectionString()),
                        QStringLiteral("UPDATE Book SET Book_Category_ID=?1 WHERE Book_ID=?2"));
        write.bindText(1, shelf.written.toUtf8());
        write.bindInt64(2, shelf.book);
        write.step();
        Form_Main->TreeView_CategoryDragDrop(shelf.key, {shelf.book});
        EXPECT_EQ(storedOf(shelf.book, "Book_Category_ID"),
                  shelf.c->filed ? shelf.written : QString::number(shelf.key));
    }
    // Onto another: every one moves.
    for (const Shelf& shelf : shelves) {
        Form_Main->TreeView_CategoryDragDrop(attic, {shelf.book});
        EXPECT_EQ(storedOf(shelf.book, "Book_Category_ID"), QString::number(attic)) << shelf.c->written;
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(CategoryFixture, AChainTooDeepToShowStartsTheWindowCutAtADepthWithEveryCategoryReachable)
{
    // 50,000 categories, each under the one before: "Deep 1" under the root
    // down to "Deep 50000" (category 1000 + n - 1 is "Deep n", at level n).
    constexpr int kLevels = 50000;
    SharedConnectionOf(CatalogueConnectionString())
        ->exec("WITH RECURSIVE chain(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM chain WHERE n < 50000) "
               "INSERT INTO Category (Category_ID, Category_Name, Category_PID) "
               "SELECT 999 + n, 'Deep ' || n, CASE n WHEN 1 THEN '1' ELSE 998 + n END FROM chain");
    const auto deep = [](int level) { return qint64(999 + level); };
    AddBookIn(QStringLiteral("Halfway"), deep(25000), QStringLiteral("Deep 25000"));
    AddBookIn(QStringLiteral("At the bottom"), deep(kLevels), QStringLiteral("Deep 50000"));
    createForms();

    // Every category has its node, and knows the category it is under.
    EXPECT_EQ(tree()->nodeCount(), 6 + kLevels);
    EXPECT_EQ(tree()->parentOf(deep(kLevels)), deep(kLevels - 1));
    EXPECT_EQ(tree()->childrenOf(deep(kLevels - 1)), std::vector<qint64>{deep(kLevels)});
    // Shown nested down to the deepest level shown; the rest right under
    // the node at that level, in walk order, each saying where it stands.
    const int cut = CategoryTreeModel::kDeepestShownLevel;
    const QAbstractItemModel* model = tree()->model();
    const QModelIndex cutNode = tree()->indexOfKey(deep(cut));
    EXPECT_EQ(model->parent(tree()->indexOfKey(deep(cut))), tree()->indexOfKey(deep(cut - 1)));
    EXPECT_EQ(model->parent(tree()->indexOfKey(deep(cut + 1))), cutNode);
    EXPECT_EQ(model->parent(tree()->indexOfKey(deep(kLevels))), cutNode);
    ASSERT_EQ(model->rowCount(cutNode), kLevels - cut);
    EXPECT_EQ(model->index(0, 0, cutNode), tree()->indexOfKey(deep(cut + 1)));
    EXPECT_EQ(model->index(kLevels - cut - 1, 0, cutNode), tree()->indexOfKey(deep(kLevels)));
    EXPECT_TRUE(tree()->isExpanded(cutNode));
    int shownLevel = 0;
    for (QModelIndex at = tree()->indexOfKey(deep(kLevels)); at.parent().isValid(); at = at.parent())
        ++shownLevel;
    EXPECT_EQ(shownLevel, cut + 1);
    EXPECT_EQ(model->data(tree()->indexOfKey(deep(kLevels)), Qt::DisplayRole).toString(),
              QStringLiteral("Deep 50000"));
    EXPECT_EQ(model->data(tree()->indexOfKey(deep(kLevels)), Qt::ToolTipRole).toString(),
              QStringLiteral("Deep 50000\n(under \"Deep 49999\", level 50000)"));
    EXPECT_EQ(model->data(cutNode, Qt::ToolTipRole).toString(), QStringLiteral("Deep 100"));

    // A click on a category below the cut (scrolled to, down and sideways,
    // as the user would) lists its books and those below it.
    const auto clickDeep = [this](qint64 key) {
        const QModelIndex index = tree()->indexOfKey(key);
        tree()->scrollTo(index);
        QScrollBar* sideways = tree()->horizontalScrollBar();
        sideways->setValue(sideways->value() + tree()->visualRect(index).left());
        const QRect rect = tree()->visualRect(index);
        ASSERT_TRUE(tree()->viewport()->rect().contains(rect.topLeft() + QPoint(4, 4)));
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(4, 4));
    };
    clickDeep(deep(25000));
    EXPECT_EQ(column(ColTitle), QStringList({"Halfway", "At the bottom"}));
    clickDeep(deep(kLevels));
    EXPECT_EQ(column(ColTitle), QStringList({"At the bottom"}));
    clickDeep(deep(cut));
    EXPECT_EQ(column(ColTitle), QStringList({"Halfway", "At the bottom"}));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(CategoryFixture, CategoriesInAParentLoopAreListedAndDeletedAsTheTreeShowsThem)
{
    // "Loop one" and "Loop two" name each other; "Itself" names itself. The
    // tree cuts the loop above its first row and shows a category that is
    // its own parent at the top.
    const qint64 one = AddCategory(QStringLiteral("Loop one"), 0);
    const qint64 two = AddCategory(QStringLiteral("Loop two"), one);
    const qint64 three = AddCategory(QStringLiteral("Loop three"), two);
    SetParentText(one, QString::number(three));
    const qint64 itself = AddCategory(QStringLiteral("Itself"), 0);
    SetParentText(itself, QString::number(itself));
    AddBookIn(QStringLiteral("In one"), one, QStringLiteral("Loop one"));
    AddBookIn(QStringLiteral("In itself"), itself, QStringLiteral("Itself"));
    createForms();
    ASSERT_TRUE(tree()->isTopLevel(one));
    ASSERT_EQ(tree()->childrenOf(one), std::vector<qint64>{two});
    ASSERT_EQ(tree()->childrenOf(two), std::vector<qint64>{three});
    ASSERT_TRUE(tree()->childrenOf(three).empty());
    ASSERT_TRUE(tree()->isTopLevel(itself));

    struct Case {
        qint64 category;
        std::vector<qint64> walk;
        QStringList titles;
    };
    const Case cases[] = {
        {one, {one, two, three}, {"In one"}},
        {two, {two, three}, {}},
        {three, {three}, {}},
        {itself, {itself}, {"In itself"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        clickCategory(c.category);
        EXPECT_EQ(Form_Main->Panel_Category->CategoryIDs, c.walk);
        EXPECT_EQ(column(ColTitle), c.titles);
    }

    // Neither "Loop two" nor "Loop three" holds a book: "Loop two" holds a
    // sub-category in the tree and stays; "Loop three" is a leaf there and
    // goes, though "Loop one" names it as its parent.
    clickCategory(two);
    action("ToolButton_Delcategory")->trigger();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text,
              QStringLiteral("You can not delete this category which include some books or sub-category !"));
    EXPECT_TRUE(tree()->hasNode(two));
    clickCategory(three);
    prompt.questionAnswers = {true};
    action("ToolButton_Delcategory")->trigger();
    EXPECT_EQ(prompt.texts(QStringLiteral("question")),
              QStringList{QStringLiteral("Delete the category \"Loop three\"?\n\nThis cannot be undone.")});
    EXPECT_FALSE(tree()->hasNode(three));
    EXPECT_EQ(CountRows(QStringLiteral("select * from Category where Category_ID=") + QString::number(three)), 0);
    EXPECT_TRUE(tree()->isTopLevel(one));
}

// ---------------------------------------------------------------- details panel

namespace {

class PanelTest : public CategoryFixture {
protected:
    void SetUp() override
    {
        CategoryFixture::SetUp();
        lent = AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Lent")},
                        {QStringLiteral("Book_Category_ID"), QString::number(science)},
                        {QStringLiteral("Book_Category_Name"), QStringLiteral("Science")},
                        {QStringLiteral("Book_Author"), QStringLiteral("Ada")},
                        {QStringLiteral("Book_Publisher"), QStringLiteral("Quill")},
                        {QStringLiteral("Book_Language"), QStringLiteral("French")},
                        {QStringLiteral("Book_Price"), QStringLiteral("12.50")},
                        {QStringLiteral("Book_ISBN"), QStringLiteral("978-0")},
                        {QStringLiteral("Book_Pages"), QStringLiteral("321")},
                        {QStringLiteral("Book_BuyPrice"), QStringLiteral("10.00")},
                        {QStringLiteral("Book_Volume"), QStringLiteral("2")},
                        {QStringLiteral("Book_BuyAddress"), QStringLiteral("Market St")},
                        {QStringLiteral("Book_Edition"), QStringLiteral("3")},
                        {QStringLiteral("Book_PubDate"), QStringLiteral("2005-03-05 14:30:00")},
                        {QStringLiteral("Book_BuyDate"), QStringLiteral("2020-01-31")},
                        {QStringLiteral("Book_IsReaded"), QStringLiteral("Readed")},
                        {QStringLiteral("Book_Review"), QStringLiteral("4 Star")},
                        {QStringLiteral("Book_Onloan"), QStringLiteral("Loan Out")},
                        {QStringLiteral("Book_Friend"), QStringLiteral("Bob")},
                        {QStringLiteral("Book_OnloanDate"), QStringLiteral("not a date")},
                        {QStringLiteral("Book_Memo"), QStringLiteral("first line\nsecond line")}});
        QImage cover(200, 100, QImage::Format_RGB32);
        cover.fill(Qt::blue);
        WriteWholeFile(folder.path(QStringLiteral("cover.jpg")), EncodeCover(cover));
        WriteWholeFile(folder.path(QStringLiteral("junk.jpg")), "no picture here");
        setPicture(lent, QStringLiteral("cover.jpg"));
        junk = AddBookIn(QStringLiteral("Junk cover"), science, QStringLiteral("Science"));
        setPicture(junk, QStringLiteral("junk.jpg"));
        home = AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Home")},
                        {QStringLiteral("Book_Category_ID"), QString::number(science)},
                        {QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan")},
                        {QStringLiteral("Book_Friend"), QString()}});
    }

    void setPicture(qint64 book, const QString& file)
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(book));
        rows.open();
        rows.edit();
        rows.fieldByName(QStringLiteral("Book_Image")).loadFromFile(folder.path(file));
        rows.post();
    }

    QString field(const char* name) const
    {
        auto* edit = Form_Main->findChild<QLineEdit*>(QLatin1String(name));
        EXPECT_TRUE(edit) << name;
        return edit ? edit->text() : QString();
    }
    QColor loanColour(const char* name) const
    {
        return Form_Main->findChild<QLineEdit*>(QLatin1String(name))->palette().color(QPalette::Text);
    }
    void showScience()
    {
        createForms();
        list()->setViewStyle(BookListView::ViewStyle::Report);
        clickCategory(science);
    }

    qint64 lent = 0, junk = 0, home = 0;
};

} // namespace

TEST_F(PanelTest, OneBookShowsEveryFieldAndItsCover)
{
    showScience();
    clickRow(rowOfTitle(QStringLiteral("Lent")));
    EXPECT_EQ(selectedTitles(), QStringList({"Lent"}));
    const std::pair<const char*, const char*> expected[] = {
        {"Edit_ViewBook_Title", "Lent"},
        {"Edit_ViewBook_Category", "Science"},
        {"Edit_ViewBook_Author", "Ada"},
        {"Edit_ViewBook_Publisher", "Quill"},
        {"Edit_ViewBook_Language", "French"},
        {"Edit_ViewBook_Price", "12.50"},
        {"Edit_ViewBook_ISBN", "978-0"},
        {"Edit_ViewBook_Pages", "321"},
        {"Edit_ViewBook_BuyPrice", "10.00"},
        {"Edit_ViewBook_Volume", "2"},
        {"Edit_ViewBook_BuyAddress", "Market St"},
        {"Edit_ViewBook_Edition", "3"},
        {"Edit_ViewBook_PubDate", "2005-03-05"}, // stored with a time: the date alone
        {"Edit_ViewBook_BuyDate", "2020-01-31"},
        {"Edit_ViewBook_IsReaded", "Readed"},
        {"Edit_ViewBook_Review", "4 Star"},
        {"Edit_ViewBook_Onloan", "Loan Out"},
        {"Edit_ViewBook_Friend", "Bob"},
        {"Edit_ViewBook_OnloanDate", ""}, // a text that is no date shows empty
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(field(name), QString::fromUtf8(text)) << name;
    EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Memo->toPlainText(), QStringLiteral("first line\nsecond line"));
    EXPECT_TRUE(Form_Main->Panel_ViewBook->ViewBook_Image->hasPicture());
    EXPECT_EQ(Form_Main->Panel_ViewBook->ViewBook_Image->picture().size(), QSize(113, 138));
    EXPECT_EQ(DecodeJpegFile(ProgramPath(QStringLiteral("Temp.jpg"))).size(), QSize(113, 138));
    for (const char* name : {"Edit_ViewBook_Onloan", "Edit_ViewBook_Friend", "Edit_ViewBook_OnloanDate"})
        EXPECT_EQ(loanColour(name).hue(), 0) << name; // red
    EXPECT_TRUE(editBook());
    EXPECT_TRUE(deleteBooks());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(PanelTest, TheMemoIsShownReadOnlyButCanBeSelectedAndCopied)
{
    showScience();
    clickRow(rowOfTitle(QStringLiteral("Lent")));
    QPlainTextEdit* memo = Form_Main->Panel_ViewBook->Edit_ViewBook_Memo;
    const QString stored = QStringLiteral("first line\nsecond line");
    ASSERT_EQ(memo->toPlainText(), stored);
    Form_Main->Panel_ViewBook->PageControl_ViewBook->setCurrentWidget(memo->parentWidget());
    QApplication::setActiveWindow(Form_Main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form_Main));
    memo->setFocus();
    ASSERT_TRUE(memo->hasFocus());
    // Keys typed, pasted or deleting change nothing.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClicks(memo, QStringLiteral("typed"));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->toPlainText(), stored);
    // The whole text, or a part, is selected with the keyboard and copied.
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(memo->textCursor().selectedText(), QStringLiteral("first line\u2029second line"));
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), stored);
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("fi"));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(PanelTest, ShowingACoverReplacesTempJpgInsteadOfWritingIntoIt)
{
    // "Temp.jpg" is a name the program chose itself. Where it shares its
    // content with another file (a hard link) or leads to one (a symbolic
    // link), a write in place or through the link would change that file: a
    // file of its own takes the name instead.
    QTemporaryDir elsewhere;
    const QString letter = elsewhere.filePath(QStringLiteral("letter.txt"));
    const QString nowhere = elsewhere.filePath(QStringLiteral("nowhere.jpg"));
    const QString other = folder.path(QStringLiteral("keep.bin"));
    const QString temp = ProgramPath(QStringLiteral("Temp.jpg"));
    struct Case {
        const char* name;
        QString target;
        int (*make)(const char* target, const char* name);
    };
    const Case cases[] = {
        {"a hard link to a file beside it", other, ::link},
        {"a symbolic link to the user's letter", letter, ::symlink},
        {"a relative symbolic link to a file beside it", QStringLiteral("keep.bin"), ::symlink},
        {"a symbolic link to nowhere", nowhere, ::symlink},
    };
    showScience();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutFile(other, "somebody else's bytes");
        PutFile(letter, "Dear Anna, the books are yours.");
        QFile::remove(temp);
        ASSERT_EQ(c.make(c.target.toLocal8Bit().constData(), temp.toLocal8Bit().constData()), 0);
        clickRow(rowOfTitle(QStringLiteral("Home")));
        clickRow(rowOfTitle(QStringLiteral("Lent")));
        EXPECT_TRUE(Form_Main->Panel_ViewBook->ViewBook_Image->hasPicture());
        EXPECT_FALSE(QFileInfo(temp).isSymLink());
        EXPECT_EQ(DecodeJpegFile(temp).size(), QSize(113, 138));
        EXPECT_EQ(ReadWholeFile(other), QByteArray("somebody else's bytes"));
        EXPECT_EQ(ReadWholeFile(letter), QByteArray("Dear Anna, the books are yours."));
        EXPECT_FALSE(QFileInfo::exists(nowhere));
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(PanelTest, ACoverShowsWhereTempJpgCannotBeWrittenAndThePanelKeepsItsBook)
{
    // A name "Temp.jpg" that cannot be written (a folder stands there, as in a
    // folder the user may not write): the cover shows all the same, and the
    // panel's book is the one selected.
    ASSERT_TRUE(QDir(folder.path(QString())).mkdir(QStringLiteral("Temp.jpg")));
    showScience();
    clickRow(rowOfTitle(QStringLiteral("Home")));
    clickRow(rowOfTitle(QStringLiteral("Lent")));
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_TRUE(Form_Main->Panel_ViewBook->ViewBook_Image->hasPicture());
    EXPECT_EQ(Form_Main->Panel_ViewBook->ViewBook_Image->picture().size(), QSize(113, 138));
    EXPECT_EQ(Form_Main->ViewBookId(), QString::number(lent));
    EXPECT_EQ(field("Edit_ViewBook_Title"), QStringLiteral("Lent"));
}

TEST_F(PanelTest, SeveralRowsOrNoneEmptyThePanel)
{
    showScience();
    clickRow(rowOfTitle(QStringLiteral("Lent")));
    clickRow(rowOfTitle(QStringLiteral("Home")), Qt::ControlModifier);
    EXPECT_EQ(selectedTitles().size(), 2);
    EXPECT_EQ(field("Edit_ViewBook_Title"), QString());
    EXPECT_EQ(field("Edit_ViewBook_Onloan"), QString());
    EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Memo->toPlainText(), QString());
    EXPECT_TRUE(Form_Main->Panel_ViewBook->ViewBook_Image->showsPlaceholder());
    EXPECT_FALSE(editBook());
    EXPECT_TRUE(deleteBooks());
    EXPECT_EQ(loanColour("Edit_ViewBook_Friend").hue(), 0); // the last book's red stays

    // Clicking one of the two away shows the one still selected.
    clickRow(rowOfTitle(QStringLiteral("Lent")), Qt::ControlModifier);
    EXPECT_EQ(selectedTitles(), QStringList({"Home"}));
    EXPECT_EQ(field("Edit_ViewBook_Title"), QStringLiteral("Home"));
    EXPECT_EQ(loanColour("Edit_ViewBook_Friend"), Form_Main->Panel_ViewBook->palette().color(QPalette::Text));
    EXPECT_TRUE(editBook());

    // Nothing selected (a click into the empty part of the list): both
    // groups off, and the panel shows no book.
    QAbstractItemView* view = list()->currentView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 5));
    EXPECT_TRUE(selectedTitles().isEmpty());
    EXPECT_FALSE(editBook());
    EXPECT_FALSE(deleteBooks());
    EXPECT_EQ(field("Edit_ViewBook_Title"), QString());
    EXPECT_EQ(field("Edit_ViewBook_Onloan"), QString());
    EXPECT_EQ(Form_Main->ViewBookId(), QString());
    EXPECT_TRUE(Form_Main->Panel_ViewBook->ViewBook_Image->showsPlaceholder());
}

// A list filled again has nothing selected, so the panel shows no book,
// whether the book it showed is still listed or not.
TEST_F(PanelTest, AListFilledAgainEmptiesThePanel)
{
    showScience(); // Physics D, Lent, Junk cover, Home
    const struct {
        const char* book; // selected first
        qint64 category;  // then clicked
        bool stillListed;
    } steps[] = {
        {"Lent", physics, false},
        {"Physics D", science, true},
        {"Lent", 1, true},
        {"Physics D", fiction, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.book);
        clickRow(rowOfTitle(QString::fromUtf8(step.book)));
        ASSERT_EQ(field("Edit_ViewBook_Title"), QString::fromUtf8(step.book));
        clickCategory(step.category);
        EXPECT_EQ(rowOfTitle(QString::fromUtf8(step.book)) >= 0, step.stillListed);
        EXPECT_TRUE(selectedTitles().isEmpty());
        for (const char* name : {"Edit_ViewBook_Title", "Edit_ViewBook_Category", "Edit_ViewBook_ISBN",
                                 "Edit_ViewBook_Onloan", "Edit_ViewBook_OnloanDate"})
            EXPECT_EQ(field(name), QString()) << name;
        EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Memo->toPlainText(), QString());
        EXPECT_EQ(Form_Main->ViewBookId(), QString());
        EXPECT_TRUE(Form_Main->Panel_ViewBook->ViewBook_Image->showsPlaceholder());
        EXPECT_FALSE(editBook());
        EXPECT_FALSE(deleteBooks());
    }
}

// The loan date belongs to a book that is lent out or borrowed; a book at
// home (or with no loan state) shows none, whatever loan date is stored.
TEST_F(PanelTest, TheLoanDateShowsOnlyForABookOnLoan)
{
    const struct {
        const char* title;
        const char* state;
        const char* shown;
    } books[] = {
        {"Borrowed", "Loan In", "2021-06-15"}, {"Lent out", "Loan Out", "2021-06-15"},
        {"At home", "No Onloan", ""},          {"No state", "", ""},
        {"Odd state", "loan out", ""},
    };
    for (const auto& book : books)
        AddBook({{QStringLiteral("Book_Title"), QString::fromUtf8(book.title)},
                 {QStringLiteral("Book_Category_ID"), QString::number(poetry)},
                 {QStringLiteral("Book_Onloan"), QString::fromUtf8(book.state)},
                 {QStringLiteral("Book_Friend"), QStringLiteral("Bob")},
                 {QStringLiteral("Book_OnloanDate"), QStringLiteral("2021-06-15")}});
    createForms();
    list()->setViewStyle(BookListView::ViewStyle::Report);
    clickCategory(poetry);
    for (const auto& book : books) {
        SCOPED_TRACE(book.title);
        clickRow(rowOfTitle(QString::fromUtf8(book.title)));
        EXPECT_EQ(field("Edit_ViewBook_Title"), QString::fromUtf8(book.title));
        EXPECT_EQ(field("Edit_ViewBook_Onloan"), QString::fromUtf8(book.state));
        EXPECT_EQ(field("Edit_ViewBook_OnloanDate"), QString::fromUtf8(book.shown));
    }
}

TEST_F(PanelTest, MissingOrBrokenCoversShowNoImage)
{
    showScience();
    for (const char* title : {"Home", "Junk cover"}) {
        SCOPED_TRACE(title);
        list()->selectionModel()->clearSelection();
        clickRow(rowOfTitle(QString::fromUtf8(title)));
        EXPECT_TRUE(Form_Main->Panel_ViewBook->ViewBook_Image->showsPlaceholder());
        EXPECT_EQ(field("Edit_ViewBook_Title"), QString::fromUtf8(title));
    }
    EXPECT_TRUE(prompt.shown().empty());

    // The text is drawn on a blank picture of the box's size, starting at
    // half its width minus 30, half its height.
    const PictureBox* box = Form_Main->Panel_ViewBook->ViewBook_Image;
    const QImage& drawn = box->picture();
    ASSERT_EQ(drawn.size(), box->size());
    const int left = box->width() / 2 - 30, top = box->height() / 2;
    int inked = 0, stray = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qGray(drawn.pixel(x, y)) < 128)
                ++(x >= left && y >= top ? inked : stray);
    EXPECT_GT(inked, 20);
    EXPECT_EQ(stray, 0);
}

TEST_F(PanelTest, ACoverOfTooManyScansShowsNoImageAndSaysWhy)
{
    // Some 240 KB that would hold the decoder for seconds, pass after pass.
    WriteWholeFile(folder.path(QStringLiteral("scans.jpg")), JpegOfScans(64, 48, 20'000));
    setPicture(AddBookIn(QStringLiteral("Many scans"), science, QStringLiteral("Science")), QStringLiteral("scans.jpg"));
    showScience();
    const PictureBox* box = Form_Main->Panel_ViewBook->ViewBook_Image;
    clickRow(rowOfTitle(QStringLiteral("Many scans")));
    EXPECT_EQ(field("Edit_ViewBook_Title"), QStringLiteral("Many scans"));
    EXPECT_TRUE(box->showsPlaceholder());
    EXPECT_TRUE(box->toolTip().startsWith(
        QStringLiteral("Cover not shown: Picture too complex to open: more than 500 scans of 64 x 48 pixels")))
        << box->toolTip().toStdString();

    // The next book's cover shows, and the reason goes with the refused one.
    list()->selectionModel()->clearSelection();
    clickRow(rowOfTitle(QStringLiteral("Lent")));
    EXPECT_TRUE(box->hasPicture());
    EXPECT_EQ(box->toolTip(), QString());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(PanelTest, LoanColours)
{
    createForms();
    // The colour of each loan state, and a text that is none of them leaving
    // the colour as it was.
    const QPalette& colours = Form_Main->Panel_ViewBook->palette();
    const QColor text = colours.color(QPalette::Text);
    struct Step {
        const char* text;
        int hue; // -1: the palette's own text colour
    } steps[] = {
        {"Loan In", 120}, {"", 120}, {"No Onloan", -1}, {"Loan Out", 0}, {"loan out", 0},
    };
    for (const Step& step : steps) {
        Form_Main->Panel_ViewBook->Edit_ViewBook_Onloan->setText(QString::fromUtf8(step.text));
        for (const char* name : {"Edit_ViewBook_Onloan", "Edit_ViewBook_Friend", "Edit_ViewBook_OnloanDate"}) {
            const QColor shown = loanColour(name);
            if (step.hue < 0)
                EXPECT_EQ(shown, text) << step.text << " " << name;
            else
                EXPECT_EQ(shown.hue(), step.hue) << step.text << " " << name;
        }
    }
    // In a light palette green is the plain green.
    Form_Main->Panel_ViewBook->Edit_ViewBook_Onloan->setText(QStringLiteral("Loan In"));
    EXPECT_EQ(loanColour("Edit_ViewBook_Onloan"), QColor(0, 128, 0));
}

namespace {

// A dark theme's palette as a desktop sets one; the link colour left as it is.
QPalette DarkPalette()
{
    QPalette dark = QApplication::style()->standardPalette();
    for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(0x2b, 0x2b, 0x2b)},
                                       {QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8)},
                                       {QPalette::Base, QColor(0x1e, 0x1e, 0x1e)},
                                       {QPalette::AlternateBase, QColor(0x26, 0x26, 0x26)},
                                       {QPalette::Text, QColor(0xe8, 0xe8, 0xe8)},
                                       {QPalette::Button, QColor(0x33, 0x33, 0x33)},
                                       {QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8)},
                                       {QPalette::Highlight, QColor(0x3d, 0x7a, 0xc8)},
                                       {QPalette::HighlightedText, QColor(0xff, 0xff, 0xff)}})
        dark.setColor(role, colour);
    return dark;
}

// How a text drawn on a plain or graded background reads, from the pixels
// drawn inside `area` of the widget: the background is what the row `clearRow`
// (no text there) shows in each column, the text's colour the pixel that
// stands out most from its column's background; the result is the least
// contrast of that colour with the background of any column where text was
// drawn (0 when no text was found).
double DrawnTextContrast(QWidget* widget, const QRect& area, int clearRow)
{
    const QImage image = widget->grab(area).toImage();
    QColor ink;
    double most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const double c = ContrastRatio(image.pixelColor(x, y), image.pixelColor(x, clearRow)); c > most) {
                most = c;
                ink = image.pixelColor(x, y);
            }
    double least = 0;
    for (int x = 0; x < image.width(); ++x) {
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y)
            inked = image.pixelColor(x, y) == ink;
        if (!inked)
            continue;
        const double c = ContrastRatio(ink, image.pixelColor(x, clearRow));
        least = least == 0 ? c : std::min(least, c);
    }
    return least;
}

} // namespace

TEST_F(PanelTest, TextsInColourReadInALightAndADarkPalette)
{
    // Every text the program colours itself, as drawn: the loan fields of the
    // details panel, the category panel's caption, the new-book form's ISBN
    // hint and the about box's links.
    showScience();
    // A change of theme reaches every window as a change of its palette.
    const QList<QWidget*> windows = {Form_Main, Form_NewBook, Form_About};
    const auto theme = [&windows](const QPalette& palette) {
        for (QWidget* window : windows)
            window->setPalette(palette);
    };
    const QPalette light = QApplication::palette();
    const auto restore = qScopeGuard([&theme] { theme(QPalette()); });
    for (const auto& [name, palette] : {std::pair{"light", light}, {"dark", DarkPalette()}}) {
        SCOPED_TRACE(name);
        theme(palette);
        // The window is drawn in the theme's colours.
        ASSERT_EQ(Form_Main->Panel_ViewBook->palette().color(QPalette::Base), palette.color(QPalette::Base));
        for (const auto& [title, hue] : {std::pair{"Lent", 0}, {"Home", -1}}) {
            SCOPED_TRACE(title);
            clickRow(rowOfTitle(QLatin1String(title)));
            QLineEdit* state = Form_Main->Panel_ViewBook->Edit_ViewBook_Onloan;
            ASSERT_FALSE(state->text().isEmpty());
            const QRect inside = state->rect().adjusted(4, 4, -4, -4);
            EXPECT_GE(DrawnTextContrast(state, inside, 0), kTextContrast);
            if (hue >= 0) {
                EXPECT_EQ(loanColour("Edit_ViewBook_Onloan").hue(), hue);
            }
        }
        // Loan In, on a book of its own.
        Form_Main->Panel_ViewBook->Edit_ViewBook_Onloan->setText(QStringLiteral("Loan In"));
        EXPECT_GE(ContrastRatio(loanColour("Edit_ViewBook_Friend"), palette.color(QPalette::Base)), kTextContrast);
        EXPECT_EQ(loanColour("Edit_ViewBook_Friend").hue(), 120);

        auto* caption = Form_Main->findChild<QLabel*>(QStringLiteral("Panel_Category_Caption"));
        ASSERT_TRUE(caption);
        EXPECT_GE(DrawnTextContrast(caption, caption->rect(), 1), kTextContrast);

        Form_NewBook->show();
        QTest::keyClicks(Form_NewBook->NewBook_ISBN, QStringLiteral("978-0-19-923276-4"));
        ElidedLabel* hint = Form_NewBook->NewBook_ISBNHint;
        ASSERT_TRUE(hint->text().contains(QStringLiteral("check digit")));
        EXPECT_GE(DrawnTextContrast(hint, hint->rect(), 0), kTextContrast);
        Form_NewBook->hide();

        Form_About->show();
        for (QLabel* link : {Form_About->Label3, Form_About->Label4})
            if (!link->text().isEmpty()) {
                EXPECT_GE(DrawnTextContrast(link, link->rect(), 0), kTextContrast) << link->text().toStdString();
            }
        Form_About->hide();
    }
}

// ---------------------------------------------------------------- deleting

TEST_F(PanelTest, DeletingBooksAsksFirstAndNoKeepsThem)
{
    showScience(); // Physics D, Lent, Junk cover, Home
    clickRow(rowOfTitle(QStringLiteral("Home")));
    for (const char* title : {"Lent", "Junk cover", "Physics D"})
        list()->selectRow(rowOfTitle(QString::fromUtf8(title)));
    ASSERT_EQ(selectedTitles().size(), 4);
    list()->selectionModel()->select(list()->model()->index(rowOfTitle(QStringLiteral("Home")), 0),
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    ASSERT_EQ(selectedTitles().size(), 3);

    // "No" (what Enter and Escape answer) keeps every book.
    prompt.questionAnswers = {false};
    action("ToolButton_Deletebook")->trigger();
    ASSERT_EQ(prompt.shown().size(), 1u);
    const ScriptedPrompt::Shown question = prompt.shown()[0];
    EXPECT_EQ(question.kind, QStringLiteral("question"));
    EXPECT_EQ(question.caption, QStringLiteral("Warning"));
    EXPECT_EQ(question.text, DeleteBooksQuestion(3));
    EXPECT_TRUE(question.text.contains(QLatin1String(" 3 "))) << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(QLatin1String("Edit > Undo brings them back")));
    EXPECT_EQ(question.byDefault, Prompt::Default::No);
    prompt.take();
    EXPECT_EQ(list()->rowCount(), 4);
    EXPECT_EQ(selectedTitles().size(), 3);
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book")), 9);
    EXPECT_TRUE(deleteBooks());

    // "Yes" deletes the three.
    prompt.questionAnswers = {true};
    action("Delete1")->trigger();
    EXPECT_EQ(prompt.texts(QStringLiteral("question")), QStringList({DeleteBooksQuestion(3)}));
    prompt.take();
    EXPECT_EQ(column(ColTitle), QStringList({"Home"}));
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Category_ID=") + QString::number(science)), 1);
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book")), 6);
    EXPECT_FALSE(editBook());
    EXPECT_FALSE(deleteBooks());
    EXPECT_TRUE(Form_Main->SelectItemEnabled);
    EXPECT_TRUE(field("Edit_ViewBook_Title").isEmpty()); // several rows were shown: blank

    // One book: the question speaks of one. Books too large to keep for
    // Undo are said to be gone for good.
    EXPECT_NE(DeleteBooksQuestion(1), DeleteBooksQuestion(2));
    EXPECT_TRUE(DeleteBooksQuestion(1).contains(QLatin1String("Undo brings it back")));
    EXPECT_TRUE(DeleteBooksQuestion(1, false).contains(QLatin1String("cannot be undone")));
    EXPECT_TRUE(DeleteBooksQuestion(2, false).contains(QLatin1String("cannot be undone")));
}

TEST_F(PanelTest, ThePanelIsBlankedWhenItsBookIsDeleted)
{
    createForms();
    clickCategory(physics);
    clickRow(0);
    ASSERT_EQ(field("Edit_ViewBook_Title"), QStringLiteral("Physics D"));
    prompt.questionAnswers = {true};
    action("ToolButton_Deletebook")->trigger();
    EXPECT_EQ(prompt.texts(QStringLiteral("question")), QStringList({DeleteBooksQuestion(1)}));
    EXPECT_EQ(list()->rowCount(), 0);
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Title=?1"), {QStringLiteral("Physics D")}), 0);
    for (const char* name : {"Edit_ViewBook_Title", "Edit_ViewBook_Category", "Edit_ViewBook_Onloan"})
        EXPECT_TRUE(field(name).isEmpty()) << name;
    EXPECT_FALSE(Form_Main->Panel_ViewBook->ViewBook_Image->hasPicture());
}

TEST_F(PanelTest, AFailedDeletionStopsThereAndTheListShowsWhatHappened)
{
    // The store refuses to delete one book (laid after the start, which
    // removes a trigger it finds).
    createForms();
    SharedConnectionOf(CatalogueConnectionString())
        ->exec("CREATE TRIGGER Refuse BEFORE DELETE ON Book WHEN old.Book_Title = 'Crime B' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    clickCategory(crime);
    // A row whose book is gone from the table already (deleted behind the
    // list's back), sorted to the top (the first click sorts downwards).
    list()->model()->appendRow(ListView_BookInfo::fromTexts(
        {QStringLiteral("Z Ghost"), {}, {}, {}, {}, {}, {}, {}, {}, QStringLiteral("9999")}));
    clickColumn(ColTitle);
    ASSERT_EQ(column(ColTitle), QStringList({"Z Ghost", "Crime C", "Crime B"}));
    for (int row = 0; row < 3; ++row)
        list()->selectRow(row);
    ASSERT_EQ(selectedTitles().size(), 3);

    prompt.questionAnswers = {true};
    action("Delete2")->trigger();
    EXPECT_EQ(prompt.texts(QStringLiteral("question")), QStringList({DeleteBooksQuestion(3)}));
    const QStringList errors = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("refused"))) << errors[0].toStdString();
    EXPECT_TRUE(Form_Main->SelectItemEnabled);
    // The ghost's row and Crime C are gone; the refused book is neither
    // deleted nor unlisted, and keeps its selection and its command.
    EXPECT_EQ(column(ColTitle), QStringList({"Crime B"}));
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Category_ID=") + QString::number(crime)), 1);
    EXPECT_EQ(selectedTitles(), QStringList({"Crime B"}));
    EXPECT_TRUE(deleteBooks());
    // It is the one book selected now, so the panel shows it.
    EXPECT_TRUE(editBook());
    EXPECT_EQ(field("Edit_ViewBook_Title"), QStringLiteral("Crime B"));
}

TEST_F(PanelTest, DeletingManyScatteredBooksRemovesExactlyThem)
{
    for (int i = 0; i < 300; ++i)
        AddBookIn(QStringLiteral("Shelf %1").arg(i, 3, 10, QLatin1Char('0')), science, QStringLiteral("Science"));
    showScience();
    QStringList kept;
    for (int i = 0; i < 300; ++i) {
        const QString title = QStringLiteral("Shelf %1").arg(i, 3, 10, QLatin1Char('0'));
        if (i % 3 == 0)
            list()->selectRow(rowOfTitle(title));
        else
            kept << title;
    }
    prompt.questionAnswers = {true};
    action("Delete2")->trigger();
    EXPECT_EQ(prompt.texts(QStringLiteral("question")), QStringList({DeleteBooksQuestion(100)}));
    prompt.take();
    EXPECT_EQ(list()->rowCount(), 4 + 200);
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Title like ?1"), {QStringLiteral("Shelf%")}),
              200);
    for (const QString& title : kept)
        EXPECT_GE(rowOfTitle(title), 0) << title.toStdString();
    EXPECT_LT(rowOfTitle(QStringLiteral("Shelf 150")), 0);
    EXPECT_TRUE(selectedTitles().isEmpty());
    EXPECT_FALSE(deleteBooks());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(CategoryFixture, DeletingCategories)
{
    createForms();
    // The root, reached with the keyboard after a click opened the commands.
    clickCategory(fiction);
    QTest::keyClick(tree(), Qt::Key_Up);
    ASSERT_EQ(tree()->selectedKey(), 1);
    ASSERT_TRUE(categoryCommands());
    action("DeleteaCategory1")->trigger();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].kind, QStringLiteral("message"));
    EXPECT_EQ(prompt.shown()[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Can not delete <All Category> !"));

    // A category with books, and one with a sub-category but no book.
    for (qint64 key : {crime, science}) {
        clickCategory(key);
        action("ToolButton_Delcategory")->trigger();
        EXPECT_EQ(prompt.shown().back().caption, QStringLiteral("Error"));
        EXPECT_EQ(prompt.shown().back().text,
                  QStringLiteral("You can not delete this category which include some books or sub-category !"));
        EXPECT_TRUE(tree()->hasNode(key));
    }
    EXPECT_EQ(CountRows(QStringLiteral("select * from Category")), 6);
    EXPECT_EQ(prompt.shown().size(), 3u);

    // An empty leaf: the command asks first, and No (the default) keeps it.
    clickCategory(poetry);
    const QStringList listed = column(ColTitle);
    prompt.questionAnswers = {false};
    action("DelCategory1")->trigger();
    ASSERT_EQ(prompt.shown().size(), 4u);
    const ScriptedPrompt::Shown asked = prompt.shown().back();
    EXPECT_EQ(asked.kind, QStringLiteral("question"));
    EXPECT_EQ(asked.caption, QStringLiteral("Warning"));
    EXPECT_EQ(asked.text, QStringLiteral("Delete the category \"Poetry\"?\n\nThis cannot be undone."));
    EXPECT_EQ(asked.byDefault, Prompt::Default::No);
    EXPECT_TRUE(tree()->hasNode(poetry));
    EXPECT_EQ(CountRows(QStringLiteral("select * from Category where Category_ID=") + QString::number(poetry)), 1);
    EXPECT_EQ(tree()->selectedKey(), poetry);

    // Yes: it goes; the next command examines the node selected next.
    prompt.questionAnswers = {true};
    action("DelCategory1")->trigger();
    EXPECT_EQ(prompt.shown().size(), 5u);
    EXPECT_EQ(prompt.shown().back().text, asked.text);
    EXPECT_FALSE(tree()->hasNode(poetry));
    EXPECT_EQ(CountRows(QStringLiteral("select * from Category where Category_ID=") + QString::number(poetry)), 0);
    EXPECT_EQ(tree()->selectedKey(), crime);
    EXPECT_EQ(currentCategory(), crime);
    EXPECT_EQ(Form_Main->Panel_Category->SelectedCategory_ID, poetry); // the list and its category stay
    EXPECT_EQ(column(ColTitle), listed);
    EXPECT_TRUE(tree()->isReadOnly());
    action("DelCategory1")->trigger();
    EXPECT_EQ(prompt.shown().size(), 6u); // Crime holds books
    EXPECT_EQ(prompt.shown().back().caption, QStringLiteral("Error"));
    EXPECT_TRUE(tree()->hasNode(crime));
}

TEST_F(PanelTest, LongWorkShowsTheBusyCursorAndTheProgressBarUntilItEnds)
{
    for (int i = 0; i < 300; ++i)
        AddBookIn(QStringLiteral("Shelf %1").arg(i), science, QStringLiteral("Science"));
    createForms();
    Form_Main->Panel_Book->BusyAfterMs = 0; // every piece of work counts as long
    struct Seen {
        bool barShown;
        bool busyCursor;
    };
    std::vector<Seen> seen;
    QObject::connect(Form_Main->Panel_Book->ProgressBar_Temp, &QProgressBar::valueChanged, [&seen](int value) {
        if (value > 0)
            seen.push_back(
                {Form_Main->Panel_Book->ProgressBar_Temp->isVisible(),
                 QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor});
    });
    auto check = [&seen](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(seen.empty());
        for (const Seen& step : seen) {
            EXPECT_TRUE(step.barShown);
            EXPECT_TRUE(step.busyCursor);
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(Form_Main->Panel_Book->ProgressBar_Temp->isVisible());
        seen.clear();
    };

    clickCategory(science);
    ASSERT_EQ(list()->rowCount(), 304);
    check("a category click");

    for (int row = 0; row < 200; ++row)
        list()->selectRow(row);
    prompt.questionAnswers = {true};
    action("Delete2")->trigger();
    EXPECT_EQ(prompt.texts(QStringLiteral("question")), QStringList({DeleteBooksQuestion(200)}));
    EXPECT_EQ(list()->rowCount(), 104);
    check("a deletion");

    // Quick work shows neither.
    Form_Main->Panel_Book->BusyAfterMs = 60 * 60 * 1000;
    list()->selectRow(0);
    list()->selectRow(1);
    prompt.questionAnswers = {true};
    action("Delete2")->trigger();
    prompt.take();
    EXPECT_EQ(list()->rowCount(), 102);
    for (const Seen& step : seen) {
        EXPECT_FALSE(step.barShown);
        EXPECT_FALSE(step.busyCursor);
    }
}

TEST_F(PanelTest, ASmallWindowKeepsHalfForTheListAndTheDetailsScroll)
{
    createForms();
    auto* split = Form_Main->findChild<QSplitter*>(QStringLiteral("Splitter_Book"));
    auto* scroll = Form_Main->findChild<QScrollArea*>(QStringLiteral("ScrollArea_ViewBook"));
    ASSERT_TRUE(split && scroll);
    for (const QSize size : {QSize(700, 420), QSize(640, 360), QSize(1000, 700)}) {
        SCOPED_TRACE(size.height());
        Form_Main->resize(size); // as near as the window's minimum allows
        QTest::qWait(20);
        EXPECT_GE(list()->height(), split->height() / 2 - split->handleWidth())
            << "scroll " << scroll->height() << " max " << scroll->maximumHeight() << " split " << split->height()
            << " sizes " << split->sizes()[0] << "," << split->sizes()[1];
        // The panel keeps its full size inside the scroll area: it scrolls
        // where it does not fit.
        EXPECT_GE(Form_Main->Panel_ViewBook->height(), Form_Main->Panel_ViewBook->minimumSizeHint().height());
        if (scroll->height() < Form_Main->Panel_ViewBook->minimumSizeHint().height()) {
            EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
        }
    }

    // A long title shows its beginning.
    const QString title = QStringLiteral("The Lantern Keeper of the Northern Lighthouse, with Notes on the Keepers' "
                                         "Letters, Their Families and the Ships They Saw, Volume Two");
    AddBookIn(title, physics, QStringLiteral("Physics"));
    clickCategory(physics);
    clickRow(rowOfTitle(title));
    ASSERT_EQ(field("Edit_ViewBook_Title"), title);
    QLineEdit* titleField = Form_Main->Panel_ViewBook->Edit_ViewBook_Title;
    EXPECT_EQ(titleField->cursorPosition(), 0);
    // The field is scrolled to its start: the cursor stands at its left edge.
    EXPECT_LT(titleField->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 10);
}
