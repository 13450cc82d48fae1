/*
 * Drives a CategoryTree bound to the Category dataset of a fresh test catalogue, and after each
 * action checks both sides. On the tree side it checks the nodes, the selection and the expansion;
 * on the data side, the bound dataset's current row and the rows the catalogue holds as read back
 * through separate datasets. Every test calls the fixture's start first: it writes the rows, opens
 * the dataset, builds a window holding the tree and two line edits, attaches a fatal model tester
 * and binds the tree. Two parameterised suites cover which node becomes current after a delete,
 * and refused changes that must leave tree, catalogue and current row untouched.
 */
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/errors.h"
#include "main_window/category_tree.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// One row to write into Category. The parent key is text so that tests can also write a blank,
// non-numeric, self-referring or unknown parent.
struct CategoryRow {
    qint64 id;
    const char* name;
    const char* parent;
};

// What stored() read back. present stays false when no row has the key, and then name and parent
// are empty strings.
struct StoredRow {
    bool present = false;
    QString name;
    QString parent;
};

// Beside the root "All Category" (1):
//   1 ─┬─ 3 Fiction ─┬─ 4 Novels ─┬─ 6 Classics ── 2 Zeta
//      │             │            └─ 8 Alpha
//      │             └─ 5 Short Stories
//      └─ 7 Science
// Zeta's row comes before its parent's; Alpha's key is above Short Stories'.
const std::vector<CategoryRow> kLibrary = {
    {2, "Zeta", "6"},     {3, "Fiction", "1"}, {4, "Novels", "3"}, {5, "Short Stories", "3"},
    {6, "Classics", "4"}, {7, "Science", "1"}, {8, "Alpha", "4"},
};

// Member order matters on teardown: members are destroyed in reverse. The tester goes first, then
// the window with the tree inside it, and only then the dataset the tree was bound to and the
// folder holding the catalogue.
class CategoryTreeTest : public ::testing::Test {
protected:
    // A catalogue with the root row and these rows, its category dataset open
    // and the tree bound to it in a shown window beside two other controls.
    void start(const std::vector<CategoryRow>& rows, QSize size = QSize(320, 400))
    {
        // The rows are written before the bound dataset opens, so its first read already holds
        // them all.
        folder.makeEmptyCatalogue();
        writeRows(rows);
        categories.setConnectionString(CatalogueConnectionString());
        categories.setCommandText(QStringLiteral("select * from Category"));
        categories.open();

        // The window owns the layout, the tree and both line edits as Qt children; only the window
        // itself is held by unique_ptr.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        tree = new CategoryTree(window.get());
        // Two focusable controls besides the tree, so focus can pass from the tree to a control of
        // the same window, and then from one non-tree control to the other.
        other = new QLineEdit(window.get());
        another = new QLineEdit(window.get());
        layout->addWidget(tree);
        layout->addWidget(other);
        layout->addWidget(another);
        // Created before bind so it is connected when the tree fills its model. Fatal mode aborts
        // the test on the first broken model rule, and every test runs under it.
        tester = std::make_unique<QAbstractItemModelTester>(tree->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        bind();
        window->resize(size);
        window->show();
        // Activating and exposing the window comes before any visualRect, mouse click or focus
        // check. The ASSERT returns only from start, and the calling test then fails.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Binds key, text and parent by field name. Tests also call it a second time, after moving the
    // current row, to check which node a fresh bind selects.
    void bind()
    {
        tree->bind(&categories, QStringLiteral("Category_ID"), QStringLiteral("Category_Name"),
                   QStringLiteral("Category_PID"));
    }

    static void writeRows(const std::vector<CategoryRow>& rows)
    {
        // A dataset of its own, so the bound dataset's current row is left alone; tests call this
        // before open or before reload.
        Dataset writer(CatalogueConnectionString());
        writer.setCommandText(QStringLiteral("select * from Category"));
        writer.open();
        for (const CategoryRow& row : rows) {
            writer.append();
            writer.fieldByName(QStringLiteral("Category_ID")).setAsString(QString::number(row.id));
            writer.fieldByName(QStringLiteral("Category_Name")).setAsString(QString::fromUtf8(row.name));
            // The parent goes in exactly as given, so "", "abc" or a key with no row all reach the
            // catalogue unchanged.
            writer.fieldByName(QStringLiteral("Category_PID")).setAsString(QString::fromUtf8(row.parent));
            writer.post();
        }
    }

    static void deleteRow(qint64 id)
    {
        // Matches by key and asserts there is exactly one row. On a mismatch the ASSERT returns
        // from this helper before anything is deleted.
        Dataset writer(CatalogueConnectionString());
        writer.setCommandText(QStringLiteral("select * from Category where Category_ID = %1").arg(id));
        writer.open();
        ASSERT_EQ(writer.recordCount(), 1);
        writer.deleteRecord();
    }

    // A row as the catalogue holds it, read by a dataset of its own.
    static StoredRow stored(qint64 id)
    {
        // Read through a fresh dataset, so it sees what was written to the catalogue, not the
        // tree's or the bound dataset's copy.
        Dataset reader(CatalogueConnectionString());
        reader.setCommandText(QStringLiteral("select * from Category where Category_ID = %1").arg(id));
        reader.open();
        if (reader.recordCount() == 0)
            return {};
        return {true, reader.fieldByName(QStringLiteral("Category_Name")).asString(),
                reader.fieldByName(QStringLiteral("Category_PID")).asString()};
    }

    // Counts the root row too: kLibrary's seven rows give 8.
    static int storedCount()
    {
        Dataset reader(CatalogueConnectionString());
        reader.setCommandText(QStringLiteral("select * from Category"));
        reader.open();
        return reader.recordCount();
    }

    // The key of the dataset's current row.
    qint64 currentId() { return categories.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong(); }

    // The whole tree as text: "key:text(children)" in order.
    std::string shape(qint64 key = 0) const
    {
        // Key 0 stands for "above the top level", so shape() starts from the top-level nodes. For
        // Classics it yields "6:Classics(2:Zeta)"; a leaf such as 7 adds "7:Science" with no
        // brackets.
        std::string text;
        for (qint64 child : tree->childrenOf(key)) {
            if (!text.empty())
                text += ',';
            text += std::to_string(child) + ':' + tree->textOf(child).toStdString();
            const std::string below = shape(child);
            if (!below.empty())
                text += '(' + below + ')';
        }
        return text;
    }

    // Viewport coordinates, which is what QTest mouse events on tree->viewport() expect.
    QPoint centreOf(qint64 key) const { return tree->visualRect(tree->indexOfKey(key)).center(); }

    bool shown(qint64 key) const
    {
        // A node counts as shown only when its rectangle is valid and its centre lies inside the
        // viewport, so a node scrolled past the visible area fails.
        const QRect rect = tree->visualRect(tree->indexOfKey(key));
        return rect.isValid() && tree->viewport()->rect().contains(rect.center());
    }

    TestFolder folder;
    Dataset categories;
    std::unique_ptr<QWidget> window;
    CategoryTree* tree = nullptr;
    QLineEdit* other = nullptr;
    QLineEdit* another = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Children follow key order, not their text: Alpha (8) comes after Classics (6). Zeta sits under
// Classics although its row was written before its parent's.
const std::string kLibraryShape =
    "1:All Category(3:Fiction(4:Novels(6:Classics(2:Zeta),8:Alpha),5:Short Stories),7:Science)";

} // namespace

// Checks the initial build: node count, shape, parent links, expansion, the node's hint and icon,
// and which row is current.
TEST_F(CategoryTreeTest, BuildsOneNodePerRowUnderItsParentExpandedWithTheCurrentRowSelected)
{
    start(kLibrary);
    EXPECT_EQ(tree->objectName(), QStringLiteral("TreeView_Category"));
    // Seven written rows plus the root.
    EXPECT_EQ(tree->nodeCount(), 8);
    EXPECT_EQ(shape(), kLibraryShape);
    EXPECT_EQ(tree->parentOf(2), 6);
    EXPECT_EQ(tree->parentOf(1), 0);
    EXPECT_TRUE(tree->isTopLevel(1));
    EXPECT_FALSE(tree->isTopLevel(3));
    // An unknown key is not reported as top-level.
    EXPECT_FALSE(tree->isTopLevel(42));

    // Every node with children must be expanded, and every node must have a rectangle, including
    // Zeta at depth four.
    for (qint64 key = 1; key <= 8; ++key) {
        SCOPED_TRACE(key);
        if (!tree->childrenOf(key).empty()) {
            EXPECT_TRUE(tree->isExpanded(tree->indexOfKey(key)));
        }
        EXPECT_TRUE(tree->visualRect(tree->indexOfKey(key)).isValid()); // reachable on screen, however deep
    }

    // The first row is current after open, and its node is the selected one.
    EXPECT_EQ(tree->selectedKey(), 1);
    EXPECT_EQ(tree->selectedText(), QStringLiteral("All Category"));
    EXPECT_TRUE(tree->selectedIsTopLevel());
    // After open the first record (recNo 0) is the root row, and its node is the one selected.
    EXPECT_EQ(categories.recNo(), 0);
    EXPECT_EQ(currentId(), 1);

    // Hint and image of a node.
    const QModelIndex novels = tree->indexOfKey(4);
    // The tooltip repeats the display text.
    EXPECT_EQ(novels.data(Qt::DisplayRole).toString(), QStringLiteral("Novels"));
    EXPECT_EQ(novels.data(Qt::ToolTipRole).toString(), QStringLiteral("Novels"));
    EXPECT_FALSE(novels.data(Qt::DecorationRole).value<QIcon>().isNull());
    // The category icon in the resource file is 16 by 16.
    EXPECT_EQ(QImage(QStringLiteral(":/icons/category_16.png")).size(), QSize(16, 16));

    // Bound while another row is current, that row's node is selected and it stays current.
    ASSERT_TRUE(categories.locateKey(6));
    // locateKey moved only the dataset. Rebinding then selects the current row's node, here 6,
    // instead of going back to the first row.
    bind();
    EXPECT_EQ(shape(), kLibraryShape);
    EXPECT_EQ(tree->selectedKey(), 6);
    EXPECT_EQ(currentId(), 6);
}

// Parents that name no row become top-level: a missing key (99), a blank, non-numeric text, and a
// row that is its own parent.
TEST_F(CategoryTreeTest, RowWhoseParentIsNoRowIsTopLevel)
{
    start({{2, "Missing", "99"}, {3, "Blank", ""}, {4, "Word", "abc"}, {5, "Itself", "5"}, {6, "Child", "3"}});
    // Top-level nodes come in key order, with the root first.
    EXPECT_EQ(tree->topLevelKeys(), (std::vector<qint64>{1, 2, 3, 4, 5}));
    // Row 6 names 3 as parent and stays under it, although 3 itself is top-level.
    EXPECT_EQ(tree->childrenOf(3), std::vector<qint64>{6});
    EXPECT_EQ(tree->nodeCount(), 6);
}

TEST_F(CategoryTreeTest, ParentLinksInACircleEndWithEveryRowShownOnce)
{
    // 2 <-> 3 with 5 hanging from 2; 6 -> 7 -> 8 -> 6.
    start({{2, "A", "3"}, {3, "B", "2"}, {5, "D", "2"}, {6, "E", "7"}, {7, "F", "8"}, {8, "G", "6"}});
    // Six rows plus the root, each appearing exactly once.
    EXPECT_EQ(tree->nodeCount(), 7);

    // Every node is reached exactly once from the top-level nodes.
    std::vector<qint64> seen;
    // Walks down from key 0. A node reached twice would show up as a duplicate in seen after
    // sorting.
    std::function<void(qint64)> walk = [&](qint64 key) {
        for (qint64 child : tree->childrenOf(key)) {
            seen.push_back(child);
            walk(child);
        }
    };
    walk(0);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<qint64>{1, 2, 3, 5, 6, 7, 8}));

    // Each circle is cut at exactly one row; every other link is as stored.
    const auto topLevelOf = [&](std::initializer_list<qint64> keys) {
        // Counts how many keys of one loop were made top-level.
        return std::count_if(keys.begin(), keys.end(), [&](qint64 key) { return tree->isTopLevel(key); });
    };
    // The test requires exactly one cut per loop, but not which row is cut.
    EXPECT_EQ(topLevelOf({2, 3}), 1);
    EXPECT_EQ(topLevelOf({6, 7, 8}), 1);
    // Row 5 is no part of a loop and keeps its stored parent.
    EXPECT_EQ(tree->parentOf(5), 2);
    const std::pair<qint64, qint64> links[] = {{2, 3}, {3, 2}, {6, 7}, {7, 8}, {8, 6}};
    for (const auto& [child, parent] : links) {
        // Only rows that were not cut are checked against their stored parent.
        if (!tree->isTopLevel(child)) {
            EXPECT_EQ(tree->parentOf(child), parent) << child;
        }
    }
}

// Left click, arrow keys, selectKey, the context menu and the other mouse buttons, each checked
// for what it selects, makes current and signals.
TEST_F(CategoryTreeTest, MouseClickSelectsMakesTheRowCurrentAndSignalsKeyboardMovesDoNot)
{
    start(kLibrary);
    QSignalSpy nodeChanges(tree, &CategoryTree::nodeChanged);
    int clicks = 0;
    qint64 selectedAtClick = 0;
    qint64 currentAtClick = 0;
    // Records the selection and current row inside the clicked handler, proving both are already
    // updated when clicked is emitted.
    QObject::connect(tree, &CategoryTree::clicked, tree, [&] {
        ++clicks;
        selectedAtClick = tree->selectedKey();
        currentAtClick = currentId();
    });

    // Short Stories (5) is clicked.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(selectedAtClick, 5);
    EXPECT_EQ(currentAtClick, 5);
    EXPECT_EQ(tree->selectedText(), QStringLiteral("Short Stories"));
    // One nodeChanged for the click.
    EXPECT_EQ(nodeChanges.count(), 1);

    // Shown order: 1 3 4 6 2 8 5 7.
    QTest::keyClick(tree, Qt::Key_Down);
    // Down from 5 lands on 7. Up twice then goes 7 to 5 to 8, following the shown order.
    EXPECT_EQ(tree->selectedKey(), 7);
    EXPECT_EQ(currentId(), 7);
    QTest::keyClick(tree, Qt::Key_Up);
    QTest::keyClick(tree, Qt::Key_Up);
    EXPECT_EQ(tree->selectedKey(), 8);
    EXPECT_EQ(currentId(), 8);
    EXPECT_EQ(clicks, 1);
    // One nodeChanged for the click plus one for each of the three key presses, while clicked
    // stays at 1.
    EXPECT_EQ(nodeChanges.count(), 4);

    // selectKey moves selection and row without a click.
    EXPECT_TRUE(tree->selectKey(2));
    // selectKey makes the row current as well as selecting the node.
    EXPECT_EQ(currentId(), 2);
    // An unknown key returns false and leaves the selection on 2.
    EXPECT_FALSE(tree->selectKey(99));
    EXPECT_EQ(tree->selectedKey(), 2);
    EXPECT_EQ(clicks, 1);

    // A right click asks for the context menu at its place on the screen.
    QSignalSpy menus(tree, &CategoryTree::contextMenuWanted);
    // The event is sent straight to the viewport. The signal carries the global position, not the
    // viewport one.
    const QPoint at = centreOf(3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &event);
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus.at(0).at(0).toPoint(), tree->viewport()->mapToGlobal(at));
    EXPECT_EQ(clicks, 1);

    // Neither the right nor the middle button picks a node: the commands of
    // the menu act on the node that was selected before.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        // Clicking at Fiction (3) with these buttons leaves 2 selected and current.
        QTest::mouseClick(tree->viewport(), button, {}, at);
        EXPECT_EQ(tree->selectedKey(), 2);
        EXPECT_EQ(currentId(), 2);
        EXPECT_EQ(clicks, 1);
    }

    // A left click beside the nodes is a click too; the selection stays.
    const QPoint empty(tree->viewport()->width() / 2, tree->viewport()->height() - 2);
    // Near the bottom of a 400-high window, below the eight rows; the ASSERT makes sure no node
    // sits there.
    ASSERT_FALSE(tree->indexAt(empty).isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, empty);
    // clicked fires even with no node under the pointer, and selection and current row stay on 2.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(selectedAtClick, 2);
    EXPECT_EQ(currentAtClick, 2);
}

// Runs the same edit and delete gestures in both modes; a fresh tree starts read-only.
TEST_F(CategoryTreeTest, UserCanNeitherEditNorDeleteANodeReadOnlyOrNot)
{
    start(kLibrary);
    EXPECT_TRUE(tree->isReadOnly());
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly);
        tree->setReadOnly(readOnly);
        EXPECT_EQ(tree->isReadOnly(), readOnly);
        ASSERT_TRUE(tree->selectKey(5));
        QTest::keyClick(tree, Qt::Key_F2);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centreOf(5));
        QTest::keyClick(tree, Qt::Key_Delete);
        // An editor for a text item would be a QLineEdit child of the viewport, and none must
        // exist.
        EXPECT_TRUE(tree->viewport()->findChildren<QLineEdit*>().isEmpty()); // no editor opened
        EXPECT_EQ(shape(), kLibraryShape);
        // Neither the tree nor the catalogue lost a row.
        EXPECT_EQ(storedCount(), 8);
        EXPECT_EQ(tree->selectedKey(), 5);
    }
}

TEST_F(CategoryTreeTest, AddChildWritesTheRowAndSelectsAndShowsTheNewNode)
{
    // 110 pixels high, so Science (7), the last shown row, starts outside the viewport.
    start(kLibrary, QSize(320, 110)); // a few rows in view, the top one selected
    ASSERT_FALSE(shown(7));

    // Leading and trailing spaces and an ampersand check that the name is stored and shown
    // untrimmed.
    const qint64 verse = tree->addChild(7, QStringLiteral("  Verse & Rhyme "));
    // The new key is above 8, the largest key written.
    EXPECT_GT(verse, 8);
    const StoredRow row = stored(verse);
    ASSERT_TRUE(row.present);
    EXPECT_EQ(row.name, QStringLiteral("  Verse & Rhyme ")); // exactly as given
    EXPECT_EQ(row.parent, QStringLiteral("7"));
    EXPECT_EQ(tree->childrenOf(7), std::vector<qint64>{verse});
    EXPECT_EQ(tree->textOf(verse), QStringLiteral("  Verse & Rhyme "));
    // Science had no children before; the add expands it.
    EXPECT_TRUE(tree->isExpanded(tree->indexOfKey(7))); // a leaf until now
    EXPECT_EQ(tree->selectedKey(), verse);
    EXPECT_EQ(currentId(), verse);
    // The tree scrolled the new node into view.
    EXPECT_TRUE(shown(verse));

    // Under a node with children it comes last, whatever its text.
    const qint64 aaa = tree->addChild(4, QStringLiteral("Aaa"));
    // Appended after 6 and 8 although "Aaa" would sort first by text.
    EXPECT_EQ(tree->childrenOf(4), (std::vector<qint64>{6, 8, aaa}));
    EXPECT_EQ(stored(aaa).parent, QStringLiteral("4"));
    EXPECT_EQ(currentId(), aaa);
    // Eight nodes plus the two added; the catalogue agrees.
    EXPECT_EQ(tree->nodeCount(), 10);
    EXPECT_EQ(storedCount(), 10);
}

TEST_F(CategoryTreeTest, BelowTheDeepestLevelShownNodesAreAddedAndDeletedUnderTheNodeAtThatLevel)
{
    // A chain two levels deeper than the tree shows: 100 + n at level n.
    const int cut = CategoryTreeModel::kDeepestShownLevel;
    std::vector<std::string> names;
    std::vector<std::string> parents;
    std::vector<CategoryRow> rows;
    // parents takes "1" for level 1 and 99 + level otherwise, which is the key of level - 1.
    for (int level = 1; level <= cut + 2; ++level) {
        names.push_back("Level " + std::to_string(level));
        parents.push_back(std::to_string(level == 1 ? 1 : 99 + level));
    }
    // A second loop, because the rows keep c_str() pointers into names and parents. Those are only
    // stable once both vectors stop growing.
    for (int level = 1; level <= cut + 2; ++level)
        rows.push_back({100 + level, names[static_cast<std::size_t>(level - 1)].c_str(),
                        parents[static_cast<std::size_t>(level - 1)].c_str()});
    start(rows);
    // The model parent, which below the limit differs from the logical parent that parentOf
    // reports.
    const auto shownUnder = [this](qint64 key) { return tree->model()->parent(tree->indexOfKey(key)); };
    const qint64 cutKey = 100 + cut;
    // Both deeper levels are shown flat under the node at the limit.
    ASSERT_EQ(shownUnder(cutKey + 1), tree->indexOfKey(cutKey));
    ASSERT_EQ(shownUnder(cutKey + 2), tree->indexOfKey(cutKey));

    // A category added at the bottom: shown after the others under the cut,
    // stored and known under the category it was added to.
    const qint64 added = tree->addChild(cutKey + 2, QStringLiteral("Bottom"));
    // The stored parent is the deepest key, not the node it is shown under.
    EXPECT_EQ(stored(added).parent, QString::number(cutKey + 2));
    EXPECT_EQ(tree->parentOf(added), cutKey + 2);
    EXPECT_EQ(tree->childrenOf(cutKey + 2), std::vector<qint64>{added});
    EXPECT_EQ(shownUnder(added), tree->indexOfKey(cutKey));
    // Three rows now under the limit node: cutKey + 1, cutKey + 2 and the added one.
    EXPECT_EQ(tree->model()->rowCount(tree->indexOfKey(cutKey)), 3);
    EXPECT_EQ(tree->selectedKey(), added);
    // Added at the level shown last: under it.
    const qint64 beside = tree->addChild(cutKey, QStringLiteral("Beside"));
    // Added at the limit itself, it becomes an ordinary child of that node.
    EXPECT_EQ(shownUnder(beside), tree->indexOfKey(cutKey));
    // childrenOf is logical, so the flattened deeper levels are not among cutKey's children.
    EXPECT_EQ(tree->childrenOf(cutKey), (std::vector<qint64>{cutKey + 1, beside}));

    // One with a category under it is kept; the bottom one goes, and the
    // category it was under is selected.
    EXPECT_THROW(tree->deleteNode(cutKey + 2), TomekeepError);
    // cutKey + 2 still has a child, so deleting it is refused. Deleting the child, an only child,
    // selects its parent.
    ASSERT_TRUE(tree->selectKey(added));
    tree->deleteNode(added);
    EXPECT_FALSE(stored(added).present);
    EXPECT_FALSE(tree->hasNode(added));
    EXPECT_TRUE(tree->childrenOf(cutKey + 2).empty());
    // Still three rows: cutKey + 1, cutKey + 2 and beside.
    EXPECT_EQ(tree->model()->rowCount(tree->indexOfKey(cutKey)), 3);
    EXPECT_EQ(tree->selectedKey(), cutKey + 2);
    tree->deleteNode(cutKey + 2);
    // Down to two once cutKey + 2 goes.
    EXPECT_EQ(tree->model()->rowCount(tree->indexOfKey(cutKey)), 2);

    // Read again, it has the same shape.
    tree->reload();
    // A reload rebuilds the same flattening from the stored parents.
    EXPECT_EQ(shownUnder(beside), tree->indexOfKey(cutKey));
    EXPECT_EQ(shownUnder(cutKey + 1), tree->indexOfKey(cutKey));
    EXPECT_EQ(tree->childrenOf(cutKey), (std::vector<qint64>{cutKey + 1, beside}));
}

// Renaming an unselected node writes only the name and moves neither the selection nor the current
// row.
TEST_F(CategoryTreeTest, SetNodeTextWritesTheNameAndKeepsTheSelectedRowCurrent)
{
    start(kLibrary);
    ASSERT_TRUE(tree->selectKey(3));
    tree->setNodeText(5, QStringLiteral("Tales"));
    EXPECT_EQ(stored(5).name, QStringLiteral("Tales"));
    EXPECT_EQ(stored(5).parent, QStringLiteral("3"));
    EXPECT_EQ(tree->textOf(5), QStringLiteral("Tales"));
    EXPECT_EQ(tree->indexOfKey(5).data(Qt::ToolTipRole).toString(), QStringLiteral("Tales"));
    EXPECT_EQ(tree->selectedKey(), 3);
    EXPECT_EQ(currentId(), 3);
}

// ---- deleting a node

namespace {

// selected is chosen before the delete, removed is deleted, and selectedAfter is the node expected
// to be selected and current afterwards.
struct DeleteCase {
    const char* name;
    qint64 selected;
    qint64 removed;
    qint64 selectedAfter;
};

class CategoryTreeDeleteTest : public CategoryTreeTest, public ::testing::WithParamInterface<DeleteCase> {};

// Lets gtest print a case by its name in failure messages; it lives in the type's namespace so
// lookup finds it.
void PrintTo(const DeleteCase& c, std::ostream* out)
{
    *out << c.name;
}

// 1 ─┬─ 2 A
//    ├─ 3 B ── 5 B1
//    └─ 4 C ─┬─ 6 C1
//            ├─ 7 C2
//            └─ 8 C3
const std::vector<CategoryRow> kSiblings = {
    {2, "A", "1"}, {3, "B", "1"}, {4, "C", "1"}, {5, "B1", "3"}, {6, "C1", "4"}, {7, "C2", "4"}, {8, "C3", "4"},
};

} // namespace

TEST_P(CategoryTreeDeleteTest, RemovesTheRowAndTheNextNodeBecomesCurrent)
{
    const DeleteCase& c = GetParam();
    start(kSiblings);
    ASSERT_TRUE(tree->selectKey(c.selected));
    // The parent and the expected sibling order are taken before the delete, with the removed key
    // cut out and the order kept.
    const qint64 parent = tree->parentOf(c.removed);
    std::vector<qint64> siblings = tree->childrenOf(parent);
    siblings.erase(std::find(siblings.begin(), siblings.end(), c.removed));

    tree->deleteNode(c.removed);
    EXPECT_FALSE(stored(c.removed).present);
    // Eight stored rows minus the one deleted.
    EXPECT_EQ(storedCount(), 7);
    EXPECT_FALSE(tree->hasNode(c.removed));
    EXPECT_EQ(tree->nodeCount(), 7);
    EXPECT_EQ(tree->childrenOf(parent), siblings);
    EXPECT_EQ(tree->selectedKey(), c.selectedAfter);
    EXPECT_EQ(currentId(), c.selectedAfter);
}

// First and middle children move on to the next sibling, the last to the previous one, and an only
// child to its parent. Deleting an unselected node keeps the selection.
INSTANTIATE_TEST_SUITE_P(Cases, CategoryTreeDeleteTest,
                         ::testing::Values(DeleteCase{"FirstGoesToNextSibling", 2, 2, 3},
                                           DeleteCase{"MiddleGoesToNextSibling", 7, 7, 8},
                                           DeleteCase{"LastGoesToPreviousSibling", 8, 8, 7},
                                           DeleteCase{"OnlyChildGoesToParent", 5, 5, 3},
                                           DeleteCase{"OtherSelectionStays", 2, 7, 2}),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// ---- changes that are refused

namespace {

// change is the call to refuse. databaseError tells whether it must throw DatabaseError, or a
// TomekeepError with a non-empty message that is not a DatabaseError.
struct RefusedCase {
    const char* name;
    const char* trigger; // makes the engine refuse the write; nullptr for none
    std::function<void(CategoryTree&)> change;
    bool databaseError; // else a TomekeepError of the tree's own
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class CategoryTreeRefusedTest : public CategoryTreeTest, public ::testing::WithParamInterface<RefusedCase> {};

} // namespace

// Whatever is refused, the tree's shape, the eight stored rows, Short Stories' name, the selection
// on 4 and a browsing dataset must all be as before.
TEST_P(CategoryTreeRefusedTest, LeavesTreeCatalogueAndCurrentRowAsTheyWere)
{
    const RefusedCase& c = GetParam();
    start(kLibrary);
    ASSERT_TRUE(tree->selectKey(4));
    // The trigger goes in through a shared connection to the same catalogue, so the engine itself
    // refuses the tree's next write of that kind.
    if (c.trigger)
        SharedConnectionOf(CatalogueConnectionString())->exec(c.trigger);

    if (c.databaseError) {
        EXPECT_THROW(c.change(*tree), DatabaseError);
    } else {
        // DatabaseError is caught first, so the case fails when a tree-level refusal arrives as a
        // database error.
        try {
            c.change(*tree);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& error) {
            ADD_FAILURE() << "a database error: " << error.what();
        } catch (const TomekeepError& error) {
            EXPECT_STRNE(error.what(), "");
        }
    }
    EXPECT_EQ(shape(), kLibraryShape);
    EXPECT_EQ(storedCount(), 8);
    EXPECT_EQ(stored(5).name, QStringLiteral("Short Stories"));
    EXPECT_EQ(tree->selectedKey(), 4);
    // No append or edit may be left pending on the bound dataset after the failure.
    EXPECT_EQ(categories.state(), Dataset::State::Browse);
    EXPECT_EQ(currentId(), 4);
}

// The first three cases are refused by the engine through a trigger. The rest are the tree's own
// refusals: a node with children, the root included, and key 99, which has no node.
INSTANTIATE_TEST_SUITE_P(
    Cases, CategoryTreeRefusedTest,
    ::testing::Values(
        RefusedCase{"AddRefusedByEngine",
                    "CREATE TRIGGER refuse BEFORE INSERT ON Category BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                    [](CategoryTree& t) { t.addChild(5, QStringLiteral("New")); }, true},
        RefusedCase{"RenameRefusedByEngine",
                    "CREATE TRIGGER refuse BEFORE UPDATE ON Category BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                    [](CategoryTree& t) { t.setNodeText(5, QStringLiteral("Tales")); }, true},
        RefusedCase{"DeleteRefusedByEngine",
                    "CREATE TRIGGER refuse BEFORE DELETE ON Category BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                    [](CategoryTree& t) { t.deleteNode(5); }, true},
        RefusedCase{"DeleteNodeWithChildren", nullptr, [](CategoryTree& t) { t.deleteNode(3); }, false},
        RefusedCase{"DeleteRootWithChildren", nullptr, [](CategoryTree& t) { t.deleteNode(1); }, false},
        RefusedCase{"AddUnderUnknownNode", nullptr, [](CategoryTree& t) { t.addChild(99, QStringLiteral("New")); },
                    false},
        RefusedCase{"RenameUnknownNode", nullptr, [](CategoryTree& t) { t.setNodeText(99, QStringLiteral("X")); },
                    false},
        RefusedCase{"DeleteUnknownNode", nullptr, [](CategoryTree& t) { t.deleteNode(99); }, false}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// ---- reload and focus

TEST_F(CategoryTreeTest, ReloadReadsTheRowsAgainAndKeepsTheSelectionWhileItsRowIsThere)
{
    // Changes are made behind the tree's back, then reload shows them.
    start(kLibrary);
    ASSERT_TRUE(tree->selectKey(4));
    // Poetry (9) joins under Novels, while Zeta (2) is removed so Classics becomes a leaf.
    writeRows({{9, "Poetry", "4"}});
    deleteRow(2);
    tree->reload();
    EXPECT_EQ(shape(), "1:All Category(3:Fiction(4:Novels(6:Classics,8:Alpha,9:Poetry),5:Short Stories),7:Science)");
    EXPECT_TRUE(tree->isExpanded(tree->indexOfKey(4)));
    // The selected row still exists, so it stays selected and current.
    EXPECT_EQ(tree->selectedKey(), 4);
    EXPECT_EQ(currentId(), 4);

    ASSERT_TRUE(tree->selectKey(9));
    deleteRow(9);
    tree->reload();
    EXPECT_FALSE(tree->hasNode(9));
    // The selected row is gone, so the selection falls back to the root.
    EXPECT_EQ(tree->selectedKey(), 1);
    EXPECT_EQ(currentId(), 1);
}

// focusLeft is counted on three focus moves; only leaving the tree for a control of the same
// window counts.
TEST_F(CategoryTreeTest, FocusLeftOnlyWhenAnotherControlOfTheWindowTakesTheFocus)
{
    start(kLibrary);
    // The spy is created before the tree takes focus, so only moves made in this test are counted.
    QSignalSpy left(tree, &CategoryTree::focusLeft);
    tree->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }));
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    EXPECT_EQ(left.count(), 1);

    // From one other control to the next: not the tree's focus.
    another->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return another->hasFocus(); }));
    EXPECT_EQ(left.count(), 1);

    // Another window taking the focus does not count.
    tree->setFocus();
    // The second window is a separate top-level window on the stack, destroyed at the end of the
    // test before the fixture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }));
    QWidget second;
    auto* edit = new QLineEdit(&second);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    QApplication::setActiveWindow(&second);
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    // Activating another window took the focus from the tree without emitting focusLeft.
    EXPECT_EQ(left.count(), 1);
}
