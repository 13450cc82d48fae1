/*
 * Drives the program's own widgets through Qt Test and Google Test: the category drop-down bound
 * to a catalogue dataset, the amount box with its calculator pop-up, the date picker, the header
 * band, the text-cutting helpers with the elided label, and the background-work runner. Most tests
 * show a real window, make it active, send synthesized key, mouse, wheel and context-menu events,
 * and then read back the text, the dataset's current row and signal spies. LocaleScope and
 * PickerWindow set the default locale for one test or one loop pass and restore it afterwards, so
 * parsing and formatting are checked under English and German rules. The background-work tests
 * coordinate the worker and the window's thread through atomics and zero-delay timers, and such
 * timers fire only while the calling thread processes events.
 */
#include "book_editor/category_chooser.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/date_text.h"
#include "database/errors.h"
#include "main_window_fixture.h"
#include "widgets/background_work.h"
#include "widgets/calculator_edit.h"
#include "widgets/date_picker.h"
#include "widgets/elided_label.h"
#include "widgets/header_band.h"
#include "widgets/line_boxes.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValidator>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// Readable texts, points and dates in failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Prints as (x, y), so a failed position comparison shows both coordinates rather than raw bytes.
void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}

// ISO form (yyyy-MM-dd) keeps failure messages readable whatever default locale the failing test
// had set.
void PrintTo(const QDate& date, std::ostream* out)
{
    *out << date.toString(Qt::ISODate).toStdString();
}

namespace {

// Puts the default locale back when a test ends, passed or failed.
class LocaleScope {
public:
    // saved_ is initialized before this body runs, so it captures the previous default before
    // setDefault replaces it.
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    // Runs on every exit from the scope, including when an ASSERT returns early from the test
    // body.
    ~LocaleScope() { QLocale::setDefault(saved_); }
    // A copy would restore the saved locale a second time, possibly after a later scope had set a
    // new one, so copying is forbidden.
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    // Default-constructed as a copy of the default locale in force when the scope began; the
    // destructor reinstates it.
    QLocale saved_;
};

// ---------------------------------------------------------------- CategoryChooser

// The catalogue's root "All Category" (the first row) and, in row order:
//   All Category ─┬─ Science
//                 └─ Fiction ─┬─ Poetry
//                             └─ Novels ── Classics
//   Loose Notes (its parent is no row)
// Row order is not the names' order, so a sorted tree shows up.
class CategoryChooserTest : public ::testing::Test {
protected:
    // Each test starts from a fresh catalogue, and every key the test needs is kept in a field,
    // because keys come from the database and are not fixed numbers.
    void SetUp() override
    {
        folder.makeEmptyCatalogue();
        // Parent key 1 is the root row, the first row; the bind test expects currentKeyText "1" on
        // row 0.
        science = AddCategory(QStringLiteral("Science"), 1);
        fiction = AddCategory(QStringLiteral("Fiction"), 1);
        poetry = AddCategory(QStringLiteral("Poetry"), fiction);
        novels = AddCategory(QStringLiteral("Novels"), fiction);
        classics = AddCategory(QStringLiteral("Classics"), novels);
        // 4242 matches no row's key, so Loose Notes becomes a second top-level node beside the
        // root, as kShape shows.
        loose = AddCategory(QStringLiteral("Loose Notes"), 4242);

        // The dataset is opened only after all seven rows are in. Tests that add more rows later
        // close it (and sometimes reopen it) before binding again.
        categories.setConnectionString(CatalogueConnectionString());
        categories.setCommandText(QStringLiteral("select * from Category"));
        categories.open();

        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        chooser = new CategoryChooser(window.get());
        chooser->setObjectName(QStringLiteral("NewBook_Category"));
        other = new QLineEdit(window.get());
        layout->addWidget(chooser);
        layout->addWidget(other);
        layout->addStretch();
        // The window is shown and made active so focus, key events and pop-up placement behave as
        // they do for a user. Without exposure, visualRect and mouse positions would not match
        // painted rows.
        window->setGeometry(40, 40, 300, 120);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void bind()
    {
        // Field names in order: key, the text shown in the box, and the key of the parent row that
        // builds the tree.
        chooser->bind(&categories, QStringLiteral("Category_ID"), QStringLiteral("Category_Name"),
                      QStringLiteral("Category_PID"));
    }

    // The key of the dataset's current row, so a test can see whether the chooser moved the
    // dataset, not only whether it changed its own text.
    qint64 currentId() { return categories.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong(); }

    // The pop-up's tree as text, "name(children)" in order; a parent that is
    // not expanded is marked.
    std::string shape(const QModelIndex& parent = QModelIndex()) const { return treeText(parent, false); }
    // The nodes the drop-down shows (those its filter leaves out not), the same way.
    std::string shown(const QModelIndex& parent = QModelIndex()) const { return treeText(parent, true); }
    // Walks the model depth-first, joining siblings with commas. A parent whose text below is
    // non-empty gets its children in parentheses, prefixed by [collapsed] when not expanded. With
    // onlyShown, rows whose visualRect is invalid (left out by the filter, or under a collapsed
    // parent) are skipped. A parent then gets parentheses only when at least one child is on show.
    // Example: with "poe" typed, Science and Novels have invalid rects, so the result is "All
    // Category(Fiction(Poetry))".
    std::string treeText(const QModelIndex& parent, bool onlyShown) const
    {
        const QTreeView* view = chooser->treeView();
        const QAbstractItemModel* model = view->model();
        std::string text;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            // An invalid visual rectangle means the view does not lay out the row at all. It is
            // not just scrolled out of sight, because a scrolled-away row still has a rectangle.
            if (onlyShown && !view->visualRect(index).isValid())
                continue;
            if (!text.empty())
                text += ',';
            text += index.data().toString().toStdString();
            const std::string below = treeText(index, onlyShown);
            // In full mode, a parent whose children are all absent from the text still counts as a
            // parent. In shown mode, only visible children make one.
            if (onlyShown ? !below.empty() : model->rowCount(index) > 0)
                text += (view->isExpanded(index) ? "(" : "[collapsed](") + below + ')';
        }
        return text;
    }

    QModelIndex indexOf(const QString& name) const
    {
        const QAbstractItemModel* model = chooser->treeView()->model();
        // MatchRecursive from the first top-level row searches the whole tree. Hits are limited to
        // one, so a duplicate name returns the first one in model order.
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        // An invalid index makes visualRect empty and compares unequal to any real current index,
        // so a missing name fails the test rather than crashing it.
        return found.isEmpty() ? QModelIndex() : found.first();
    }

    // The drop-down's filter box, found by its name.
    QLineEdit* filter() const
    {
        // The filter box is a child named after the chooser's objectName plus "_Filter",
        // "NewBook_Category_Filter" here. Renaming the chooser changes the name looked up.
        return chooser->findChild<QLineEdit*>(chooser->objectName() + QStringLiteral("_Filter"));
    }

    // Replaces what the filter box holds by typed keys (any script).
    void typeFilter(const QString& text)
    {
        // The ASSERT only returns from this helper; the caller goes on, and its later checks fail.
        QLineEdit* box = filter();
        ASSERT_TRUE(box);
        // Ctrl+A then Backspace empties the box as a user would, so each case starts from no
        // filter. An empty argument leaves the box empty.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        // Each character goes in as a key event carrying text with Key_unknown, as an input method
        // sends it, so Cyrillic, Greek or kana reach the box without a key code.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // The tree's top-level window. While the tree has no window of its own, this is the test
    // window itself, which popupOpen() rules out.
    QWidget* popup() const { return chooser->treeView()->window(); }
    bool popupOpen() const { return popup() != window.get() && popup()->isVisible(); }

    // Waits for the pop-up to be visible and exposed, so visualRect and clicks refer to laid-out,
    // painted rows.
    void openPopup()
    {
        chooser->showPopup();
        ASSERT_TRUE(QTest::qWaitFor([this] { return popupOpen(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup()));
    }

    // The folder holding the catalogue; CatalogueConnectionString() is used both to open
    // categories and for the rows other tests add.
    TestFolder folder;
    Dataset categories;
    std::unique_ptr<QWidget> window;
    // Owned by window through the Qt parent, so no delete is needed; window's unique_ptr destroys
    // both.
    CategoryChooser* chooser = nullptr;
    QLineEdit* other = nullptr;
    // Keys of the rows added in SetUp; only read after SetUp has filled them.
    qint64 science = 0, fiction = 0, poetry = 0, novels = 0, classics = 0, loose = 0;
};

// shape() of the full tree after bind: every parent expanded (no [collapsed] mark), and children
// in row order, not name order (Science before Fiction, Poetry before Novels).
const std::string kShape = "All Category(Science,Fiction(Poetry,Novels(Classics))),Loose Notes";

TEST_F(CategoryChooserTest, BindBuildsEveryNodeExpandedInRowOrderEmptiesTheTextAndGoesToTheFirstRow)
{
    // Text set before bind, to show that bind empties it rather than keeping what the form had.
    chooser->setText(QStringLiteral("Left over"));
    // The dataset is moved off row 0 so that recNo() 0 after bind proves bind moves it back to the
    // first row.
    ASSERT_TRUE(categories.locateKey(novels));
    bind();

    EXPECT_EQ(chooser->text(), QString());
    EXPECT_EQ(categories.recNo(), 0);
    EXPECT_EQ(chooser->currentKeyText(), QStringLiteral("1"));
    EXPECT_EQ(shape(), kShape);
    // Neither the view's triggers nor the item flags allow editing, so a double-click or F2 cannot
    // rename a category in the drop-down.
    EXPECT_EQ(chooser->treeView()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(indexOf(QStringLiteral("Novels")).flags().testFlag(Qt::ItemIsEditable));

    // Bound again (the list was reopened), the same nodes, not two copies.
    ASSERT_TRUE(categories.locateKey(classics));
    // A second bind with the dataset on Classics and leftover text: the same kShape shows the old
    // nodes were replaced rather than appended, and the text and row are reset again.
    chooser->setText(QStringLiteral("Classics"));
    bind();
    EXPECT_EQ(shape(), kShape);
    EXPECT_EQ(chooser->text(), QString());
    EXPECT_EQ(currentId(), 1);

    // Opened, every node is on show and none can be collapsed by the user.
    openPopup();
    QTreeView* tree = chooser->treeView();
    // itemsExpandable false means the user cannot fold a branch, so every category stays
    // reachable.
    EXPECT_FALSE(tree->itemsExpandable());
    for (const char* name : {"All Category", "Science", "Fiction", "Poetry", "Novels", "Classics", "Loose Notes"}) {
        const QRect rect = tree->visualRect(indexOf(QString::fromUtf8(name)));
        // The rectangle must exist and its centre lie within the viewport, so all seven nodes are
        // on screen at once without scrolling.
        EXPECT_TRUE(rect.isValid() && tree->viewport()->rect().contains(rect.center())) << name;
    }
}

TEST_F(CategoryChooserTest, PopupIs230PixelsWideAnd20RowsTallBelowTheBox)
{
    bind();
    openPopup();
    QTreeView* tree = chooser->treeView();
    // A fixed width when no name needs more; ThePopupWidensForTheLongestNameUpToTheScreen covers
    // the wider case.
    EXPECT_EQ(popup()->width(), 230);
    const int rowHeight = tree->sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    // Twenty rows, though there are only seven nodes.
    EXPECT_EQ(tree->viewport()->height(), 20 * rowHeight);
    // Top-left of the pop-up equals the global position of the box's bottom-left corner, so it
    // opens directly below the box.
    EXPECT_EQ(popup()->geometry().topLeft(), chooser->mapToGlobal(QPoint(0, chooser->height())));
}

TEST_F(CategoryChooserTest, MouseOnAParentNodeInThePopupPicksIt)
{
    bind();
    QSignalSpy picks(chooser, &CategoryChooser::picked);
    openPopup();

    QTreeView* tree = chooser->treeView();
    const QModelIndex target = indexOf(QStringLiteral("Fiction"));
    ASSERT_TRUE(target.isValid());
    // Fiction has children, so a click on it shows that a click picks a parent instead of only
    // expanding or collapsing it.
    ASSERT_GT(tree->model()->rowCount(target), 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(target).center());

    // The pick closes the pop-up; waiting for that first keeps the checks below from running
    // before the pick is done.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Fiction"));
    EXPECT_EQ(currentId(), fiction);
    EXPECT_EQ(chooser->currentKeyText(), QString::number(fiction));
    ASSERT_EQ(picks.count(), 1);
    // The picked signal's first argument is the chosen key as a number.
    EXPECT_EQ(picks.at(0).at(0).toLongLong(), fiction);

    // A deeper node the same way; the text is the node's own name, not a path.
    openPopup();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(indexOf(QStringLiteral("Classics"))).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    // The box shows the name alone, "Classics", never the path of names above it.
    EXPECT_EQ(chooser->text(), QStringLiteral("Classics"));
    EXPECT_EQ(currentId(), classics);
    EXPECT_EQ(picks.count(), 2);
}

TEST_F(CategoryChooserTest, PickByKeySetsTextAndRowAndAnUnknownKeyChangesNothing)
{
    bind();
    QSignalSpy picks(chooser, &CategoryChooser::picked);

    // pick() returns true for a known key, sets the box text, moves the dataset to that row and
    // emits picked once.
    EXPECT_TRUE(chooser->pick(loose));
    EXPECT_EQ(chooser->text(), QStringLiteral("Loose Notes"));
    EXPECT_EQ(currentId(), loose);
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.at(0).at(0).toLongLong(), loose);

    // Zero, the parent key that no row has (4242) and a negative key all return false and leave
    // the text, the row and the signal untouched.
    for (qint64 unknown : {qint64(0), qint64(4242), qint64(-1)}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(chooser->pick(unknown));
        EXPECT_EQ(chooser->text(), QStringLiteral("Loose Notes"));
        EXPECT_EQ(currentId(), loose);
    }
    // Still one signal after the three failed picks.
    EXPECT_EQ(picks.count(), 1);
}

TEST_F(CategoryChooserTest, SetTextAndSetCurrentKeyChangeOnlyTheirOwnPart)
{
    bind();
    QSignalSpy picks(chooser, &CategoryChooser::picked);
    // Gives the box a known key and text; the spy counts this pick as its first signal.
    ASSERT_TRUE(chooser->pick(poetry));

    // setText changes only the shown text; the current key stays Poetry's.
    chooser->setText(QStringLiteral("Typed by the form"));
    EXPECT_EQ(chooser->text(), QStringLiteral("Typed by the form"));
    EXPECT_EQ(chooser->currentKeyText(), QString::number(poetry));

    // setCurrentKey moves the key and leaves the text alone, and emits no picked signal: the count
    // stays at the one from pick(poetry).
    EXPECT_TRUE(chooser->setCurrentKey(science));
    EXPECT_EQ(chooser->currentKeyText(), QString::number(science));
    EXPECT_EQ(chooser->text(), QStringLiteral("Typed by the form"));

    // An unknown key returns false and keeps the previous key.
    EXPECT_FALSE(chooser->setCurrentKey(4242));
    EXPECT_EQ(chooser->currentKeyText(), QString::number(science));
    EXPECT_EQ(picks.count(), 1);
}

TEST_F(CategoryChooserTest, KeysAndWheelOnTheClosedBoxNeverChangeTheCategory)
{
    bind();
    ASSERT_TRUE(chooser->pick(science));
    // Spy made after the pick, so any signal counted below comes from keys or the wheel.
    QSignalSpy picks(chooser, &CategoryChooser::picked);
    chooser->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooser->hasFocus(); }));

    // Arrow, paging and letter keys that a combo box would use to step or jump between items. On
    // this box none of them picks a category.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_F, Qt::Key_L})
        QTest::keyClick(chooser, key);
    for (int delta : {-120, 120, -120}) {
        // Wheel deltas in both directions at a point inside the box; a plain combo box would
        // change its item on these.
        QWheelEvent wheel(QPointF(5, 5), chooser->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chooser, &wheel);
    }
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(chooser->text(), QStringLiteral("Science"));
    EXPECT_EQ(currentId(), science);
    EXPECT_EQ(picks.count(), 0);

    // Alt+Down opens the drop-down on the picked node; Escape closes it as it was.
    QTest::keyClick(chooser, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return popupOpen(); }));
    EXPECT_EQ(chooser->treeView()->currentIndex(), indexOf(QStringLiteral("Science")));
    // Down moves the current row in the open tree, then Escape closes it: moving alone picks
    // nothing, and the box keeps Science.
    QTest::keyClick(chooser->treeView(), Qt::Key_Down);
    QTest::keyClick(chooser->treeView(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Science"));
    EXPECT_EQ(currentId(), science);
    EXPECT_EQ(picks.count(), 0);

    // Enter in the open drop-down picks the node under the cursor.
    QTest::keyClick(chooser, Qt::Key_F4);
    ASSERT_TRUE(QTest::qWaitFor([this] { return popupOpen(); }));
    QTest::keyClick(chooser->treeView(), Qt::Key_Down);
    QTest::keyClick(chooser->treeView(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Fiction"));
    EXPECT_EQ(currentId(), fiction);
    EXPECT_EQ(picks.count(), 1);
}

// Typing in the open drop-down narrows the tree to the categories whose
// names hold the text, each with the categories above it; the first match
// is the one Enter picks.
TEST_F(CategoryChooserTest, TypingInTheDropDownNarrowsTheTreeToMatchesWithTheirAncestors)
{
    // Each case types over the previous filter and compares the visible tree, the current row and
    // that the pop-up stays open.
    bind();
    QSignalSpy picks(chooser, &CategoryChooser::picked);
    openPopup();
    ASSERT_TRUE(filter());
    EXPECT_TRUE(filter()->isVisible());
    // The filter box has the focus as soon as the pop-up opens, so typed keys reach it without a
    // click.
    EXPECT_EQ(QApplication::focusWidget(), filter()); // typing goes there at once
    EXPECT_EQ(filter()->text(), QString());
    EXPECT_EQ(shown(), kShape);

    // current is the row Enter would pick: the first match in tree order. nullptr skips that
    // check.
    const struct {
        const char* typed;
        std::string shown;
        const char* current; // nullptr: none
    } cases[] = {
        {"poe", "All Category(Fiction(Poetry))", "Poetry"},
        {"CLASS", "All Category(Fiction(Novels(Classics)))", "Classics"},
        {"i", "All Category(Science,Fiction(Novels(Classics)))", "Science"},
        {"fiction", "All Category(Fiction)", "Fiction"},
        {"se no", "Loose Notes", "Loose Notes"},
        {"zzz", "", nullptr},
        {"", kShape, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeFilter(QString::fromUtf8(c.typed));
        EXPECT_EQ(filter()->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(shown(), c.shown);
        if (c.current) {
            EXPECT_EQ(chooser->treeView()->currentIndex(), indexOf(QString::fromUtf8(c.current)));
        }
        if (c.shown.empty()) {
            EXPECT_FALSE(chooser->treeView()->currentIndex().isValid());
        }
        EXPECT_TRUE(popupOpen());
    }
    // Enter with nothing found picks nothing and leaves the drop-down open.
    typeFilter(QStringLiteral("zzz"));
    QTest::keyClick(filter(), Qt::Key_Return);
    EXPECT_TRUE(popupOpen());
    EXPECT_EQ(picks.count(), 0);

    // The arrow keys walk the nodes on show, ancestors included; Enter picks.
    typeFilter(QStringLiteral("i"));
    // With "i" and Science current, Down visits the shown nodes in order, including Novels, which
    // is on show only as an ancestor. So ancestors can be picked too.
    for (const char* next : {"Fiction", "Novels", "Classics"}) {
        QTest::keyClick(filter(), Qt::Key_Down);
        EXPECT_EQ(chooser->treeView()->currentIndex(), indexOf(QString::fromUtf8(next)));
    }
    // Up from Classics goes back to Novels, and Return picks it: the first of the three picks
    // counted.
    QTest::keyClick(filter(), Qt::Key_Up);
    QTest::keyClick(filter(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Novels"));
    EXPECT_EQ(currentId(), novels);
    ASSERT_EQ(picks.count(), 1);

    // Opened again: the whole tree, an empty filter; Enter on the first match.
    openPopup();
    EXPECT_EQ(filter()->text(), QString());
    EXPECT_EQ(shown(), kShape);
    typeFilter(QStringLiteral("poetry"));
    // Keypad Enter arrives as Key_Enter with KeypadModifier and picks like Return: pick two,
    // Poetry.
    QTest::keyClick(filter(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Poetry"));
    EXPECT_EQ(currentId(), poetry);

    // Escape closes it with nothing picked, and a mouse click on a match picks it.
    openPopup();
    typeFilter(QStringLiteral("sci"));
    // Escape from the filter box closes without picking; the box and dataset stay on Poetry.
    QTest::keyClick(filter(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Poetry"));
    EXPECT_EQ(currentId(), poetry);
    openPopup();
    // "sic" is inside Classics only; a click on it picks it while the filter is active, the third
    // pick.
    typeFilter(QStringLiteral("sic"));
    QTreeView* tree = chooser->treeView();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(indexOf(QStringLiteral("Classics"))).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Classics"));
    EXPECT_EQ(currentId(), classics);
    EXPECT_EQ(picks.count(), 3);
}

// Letter case and accents count for nothing, as a person types a name
// without them; letters that are letters of their own stay apart.
TEST_F(CategoryChooserTest, TheFilterIgnoresCaseAndAccents)
{
    // Each name is added under Science, so a match shows as All Category(Science(name)). Science
    // itself matches none of the typed texts below.
    for (const char* name : {"École normale", "Straße", "Ærøskøbing", "Ёлка", "Йога", "がっこう", "Cafe\u0301 noir",
                             "Ἀριστοτέλης", "Işık", "ﬁne prints"})
        AddCategory(QString::fromUtf8(name), science);
    // The dataset is closed after the new rows are added and before bind runs.
    categories.close();
    bind();
    openPopup();
    const struct {
        const char* typed;
        const char* match; // nullptr: none
    } cases[] = {
        {"ecole", "École normale"},
        {"ÉCOLE NORM", "École normale"},
        {"strasse", "Straße"},
        {"STRASSE", "Straße"},
        {"aeroskobing", "Ærøskøbing"},
        {"ærø", "Ærøskøbing"},
        {"елка", "Ёлка"},
        {"ЁЛКА", "Ёлка"},
        {"иога", nullptr}, // й is a letter of its own
        {"йога", "Йога"},
        {"がっこう", "がっこう"},
        {"かっこう", nullptr},       // so is a voiced kana
        {"café", "Cafe\u0301 noir"}, // typed whole, stored as e and its accent
        {"cafe noir", "Cafe\u0301 noir"},
        {"αριστοτελης", "Ἀριστοτέλης"},
        {"ΑΡΙΣΤΟΤΈΛΗΣ", "Ἀριστοτέλης"},
        {"isik", "Işık"},
        {"fine", "ﬁne prints"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeFilter(QString::fromUtf8(c.typed));
        // nullptr expects an empty tree; otherwise the only match, with its two ancestors.
        const std::string expected =
            c.match ? "All Category(Science(" + QString::fromUtf8(c.match).toStdString() + "))" : std::string();
        EXPECT_EQ(shown(), expected);
    }
}

// Two thousand categories: the drop-down opens at its size, narrows to what
// is typed and picks from there.
TEST_F(CategoryChooserTest, TwoThousandCategoriesNarrowAndPick)
{
    // 40 shelves under the root, 50 volumes on each: "Volume 0001" to "Volume 2000".
    QStringList volumes;
    // Name to key, filled as the rows are added, so the pick can be checked against the database's
    // own key.
    std::map<QString, qint64> keys;
    {
        // All 2040 rows go in inside one transaction, committed when the block ends. The
        // transaction and the dataset are gone before the chooser binds.
        Transaction transaction(CatalogueConnectionString());
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Category"));
        rows.open();
        // Appends one row, posts it and returns the key the database gave it. The key is read
        // after post(), since it is not known before.
        auto append = [&rows](const QString& name, qint64 parent) {
            rows.append();
            rows.fieldByName(QStringLiteral("Category_Name")).setAsString(name);
            rows.fieldByName(QStringLiteral("Category_PID")).setAsString(QString::number(parent));
            rows.post();
            return rows.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong();
        };
        for (int shelf = 1; shelf <= 40; ++shelf) {
            // Two-digit shelf numbers: "Shelf 01" to "Shelf 40", all under the root (key 1).
            const qint64 shelfKey = append(QStringLiteral("Shelf %1").arg(shelf, 2, 10, QLatin1Char('0')), 1);
            for (int volume = 1; volume <= 50; ++volume) {
                const QString name =
                    QStringLiteral("Volume %1").arg((shelf - 1) * 50 + volume, 4, 10, QLatin1Char('0'));
                keys[name] = append(name, shelfKey);
                volumes << name;
            }
        }
        transaction.commit();
    }
    categories.close();
    bind();
    openPopup();
    QTreeView* tree = chooser->treeView();
    const int rowHeight = tree->sizeHintForRow(0);
    // Twenty rows tall with 2047 nodes, the same height as with seven.
    EXPECT_EQ(tree->viewport()->height(), 20 * rowHeight);

    typeFilter(QStringLiteral("volume 1234"));
    // Lower case typed against "Volume 1234": only that volume matches, under Shelf 25 and the
    // root.
    EXPECT_EQ(shown(), "All Category(Shelf 25(Volume 1234))");
    QTest::keyClick(filter(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Volume 1234"));
    EXPECT_EQ(currentId(), keys[QStringLiteral("Volume 1234")]);

    // Many matches, each under its shelf; then back to every node.
    openPopup();
    typeFilter(QStringLiteral("99"));
    QStringList expected;
    // Expected matches in the order they were added, which is also tree order: shelf by shelf,
    // volume by volume.
    for (const QString& name : volumes)
        if (name.contains(QLatin1String("99")))
            expected << name;
    QStringList listed;
    const QAbstractItemModel* model = tree->model();
    // indexBelow steps through rows as the view lays them out, so only expanded, on-show rows are
    // visited. The prefix test drops the root and the shelves.
    for (QModelIndex at = model->index(0, 0); at.isValid(); at = tree->indexBelow(at))
        if (at.data().toString().startsWith(QLatin1String("Volume")))
            listed << at.data().toString();
    EXPECT_EQ(listed, expected);
    // Still twenty rows tall after narrowing to a few dozen rows.
    EXPECT_EQ(tree->viewport()->height(), 20 * rowHeight);
    // Two Backspaces remove "99" one key at a time, and the filter is then empty.
    QTest::keyClick(filter(), Qt::Key_Backspace);
    QTest::keyClick(filter(), Qt::Key_Backspace);
    int onShow = 0;
    for (QModelIndex at = model->index(0, 0); at.isValid(); at = tree->indexBelow(at))
        ++onShow;
    // Seven fixture nodes, forty shelves and two thousand volumes, all on show again and all
    // expanded.
    EXPECT_EQ(onShow, 7 + 40 + 2000);
}

TEST_F(CategoryChooserTest, BindToNothingEmptiesTheChooser)
{
    bind();
    ASSERT_TRUE(chooser->pick(novels));
    // A null dataset with empty field names unbinds the chooser.
    chooser->bind(nullptr, QString(), QString(), QString());

    EXPECT_EQ(chooser->text(), QString());
    EXPECT_EQ(chooser->treeView()->model()->rowCount(), 0);
    EXPECT_EQ(chooser->currentKeyText(), QString());
    // With nothing bound, known keys are refused too.
    EXPECT_FALSE(chooser->pick(novels));
    EXPECT_FALSE(chooser->setCurrentKey(novels));
    chooser->showPopup();
    // A short wait gives a pop-up time to appear; none is expected, because there is nothing to
    // show.
    QTest::qWait(50);
    EXPECT_FALSE(popupOpen());
    // Unbinding does not move the dataset; it stays on the row the earlier pick chose.
    EXPECT_EQ(currentId(), novels); // the dataset itself is left alone
}

// ---------------------------------------------------------------- CalculatorEdit

struct ValidatorCase {
    // One validator check: the locale in force, the whole text, and the state expected with the
    // cursor at its end.
    QLocale::Language language;
    const char* text;
    QValidator::State state;
};

TEST(CalculatorEditTest, TakesAnAmountAsTheLocaleWritesItGroupsIncludedAndKeepsItAsTyped)
{
    // Short names keep the table below aligned: Acceptable, Intermediate, Invalid.
    constexpr auto ok = QValidator::Acceptable;
    constexpr auto partial = QValidator::Intermediate;
    constexpr auto refused = QValidator::Invalid;
    const ValidatorCase cases[] = {
        {QLocale::English, "", ok},
        {QLocale::English, "-", partial},
        {QLocale::English, "12", ok},
        {QLocale::English, "-12.5", ok},
        {QLocale::English, "12.", ok},
        {QLocale::English, ".5", ok},
        {QLocale::English, "24,90", ok},    // a comma that cannot be grouping: the decimal mark
        {QLocale::English, "1,234.5", ok},  // grouping
        {QLocale::English, "1,234,567", ok},
        {QLocale::English, "1,234,5", partial}, // a group being typed
        {QLocale::English, "12,34,567", refused},
        {QLocale::English, "1.2.3", refused},
        {QLocale::English, "1.2,3", refused},
        {QLocale::English, "1,23.4", refused},
        {QLocale::English, "--1", refused},
        {QLocale::English, "1-2", refused},
        {QLocale::English, "+1", refused},
        {QLocale::English, "1e5", refused},
        {QLocale::English, " 1", refused},
        {QLocale::English, "abc", refused},
        {QLocale::German, "12,5", ok},
        {QLocale::German, "12.50", ok}, // a point that cannot be grouping: the decimal mark
        {QLocale::German, "-0,25", ok},
        {QLocale::German, "7", ok},
        {QLocale::German, "1.234,5", ok},
        {QLocale::German, "1.234", ok},
        {QLocale::German, "1.234.5", partial},
        {QLocale::German, "1,234.5", refused},
        {QLocale::German, "1,2,3", refused},
        {QLocale::German, "-,", partial},
        {QLocale::German, "-.", partial},
    };
    for (const ValidatorCase& c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString() + " \"" + c.text + '"');
        // The locale is set before the box is made, and the scope ends with each pass, so cases do
        // not leak into each other.
        LocaleScope locale{QLocale(c.language)};
        CalculatorEdit edit;
        ASSERT_TRUE(edit.validator());
        QString text = QString::fromUtf8(c.text);
        // The cursor is at the end, as after typing the last character.
        int position = static_cast<int>(text.size());
        EXPECT_EQ(edit.validator()->validate(text, position), c.state);
        // validate() never rewrites the text: no grouping is added and no separator is swapped.
        EXPECT_EQ(text, QString::fromUtf8(c.text)); // as typed
    }
}

TEST(CalculatorEditTest, TypedKeysKeepTheLocalesGroupingAndARefusedKeyIsSaidAloud)
{
    struct Typing {
        QLocale::Language language;
        const char* keys;
        const char* text;
        int refused; // keys the box said it could not take
    } cases[] = {
        {QLocale::English, "24,90", "24,90", 0},
        {QLocale::English, "1,234.56", "1,234.56", 0},
        {QLocale::German, "12.50", "12.50", 0},
        {QLocale::German, "-1a2,5.3,x4", "-12,534", 4},
        {QLocale::German, "1.234,50", "1.234,50", 0},
        {QLocale::German, "1.234,5.6", "1.234,56", 1},
    };
    for (const Typing& c : cases) {
        SCOPED_TRACE(c.keys);
        LocaleScope locale{QLocale(c.language)};
        QWidget window;
        auto* edit = new CalculatorEdit(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        int refused = 0;
        // QLineEdit emits inputRejected when the validator refuses a key; counting it measures
        // refusals independently of the tooltip.
        QObject::connect(edit, &QLineEdit::inputRejected, [&refused] { ++refused; });
        QTest::keyClicks(edit, QString::fromUtf8(c.keys));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(refused, c.refused);
        if (c.refused > 0) {
            EXPECT_EQ(QToolTip::text(), CalculatorEdit::rejectedInputText());
            // The tip names the locale's own decimal mark and group separator, so it reads
            // differently in English and German.
            EXPECT_TRUE(QToolTip::text().contains(QLocale().decimalPoint()));
            EXPECT_TRUE(QToolTip::text().contains(QLocale().groupSeparator()));
        }
        // Hides the tip so the next case cannot pass on a tip left from this one.
        QToolTip::hideText();
    }
}

TEST(CalculatorEditTest, ATextOnItsWayToAnAmountIsRefusedWithTheTipWhenTaken)
{
    LocaleScope locale{QLocale(QLocale::German)};
    QWidget window;
    auto* edit = new CalculatorEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Set by the program (a stored text), it is kept, amount or not.
    edit->setText(QStringLiteral("about 20"));
    EXPECT_TRUE(edit->takeTypedText());
    edit->clear();
    edit->setFocus();
    // "1.234.5" is Intermediate under German rules, so the keys are accepted while typing.
    QTest::keyClicks(edit, QStringLiteral("1.234.5"));
    EXPECT_EQ(edit->text(), QStringLiteral("1.234.5"));
    other->setFocus();
    // Taking the text fails, the box has the focus again afterwards and the refusal tip is shown.
    EXPECT_FALSE(edit->takeTypedText());
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(QToolTip::text(), CalculatorEdit::rejectedInputText());
    QToolTip::hideText();
    // Two more digits complete the last group: "1.234.567", now acceptable.
    QTest::keyClicks(edit, QStringLiteral("67"));
    EXPECT_TRUE(edit->takeTypedText());
    // The calculator starts from the grouped amount.
    edit->showCalculator();
    QWidget* popup = edit->calculatorPopup();
    ASSERT_TRUE(popup);
    auto* display = popup->findChild<QLineEdit*>(QStringLiteral("Calculator_Display"));
    ASSERT_TRUE(display);
    // The calculator display starts from the amount without group separators, 1234567.
    EXPECT_EQ(display->text(), QStringLiteral("1234567"));
    popup->close();
}

TEST(CalculatorEditTest, ButtonIsNamedAfterTheBoxAndSitsInsideItsRightEdge)
{
    QWidget window;
    auto* edit = new CalculatorEdit(&window);
    edit->setObjectName(QStringLiteral("NewBook_Price"));
    // The button's objectName is the box's name plus "_Calculator", and it follows a rename.
    EXPECT_EQ(edit->calculatorButton()->objectName(), QStringLiteral("NewBook_Price_Calculator"));
    EXPECT_EQ(window.findChild<QToolButton*>(QStringLiteral("NewBook_Price_Calculator")), edit->calculatorButton());
    edit->setObjectName(QStringLiteral("EditBook_Price"));
    EXPECT_EQ(edit->calculatorButton()->objectName(), QStringLiteral("EditBook_Price_Calculator"));

    edit->setGeometry(10, 10, 160, 26);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect button = edit->calculatorButton()->geometry();
    // The button lies inside the box's own rectangle, its right edge at most 4 pixels from the
    // box's right edge.
    EXPECT_TRUE(edit->rect().contains(button));
    EXPECT_GE(button.right(), edit->width() - 4);
    EXPECT_GT(button.width(), 0);
    // Text never runs under the button.
    EXPECT_GE(edit->textMargins().right(), button.width());
}

// One run of the calculator: the box's text, the keys pressed on the pop-up
// (button names, or text typed), and what the box holds afterwards.
struct CalculatorCase {
    // Locale, the box's text before opening, buttons pressed by name, text typed on the pop-up
    // afterwards ("\r" is Enter, "=" equals), and the box's text expected once the pop-up has
    // closed.
    QLocale::Language language;
    const char* start;
    std::vector<const char*> buttons;
    const char* typed;
    const char* result;
};

class CalculatorPopupTest : public ::testing::Test {
protected:
    // Opens the calculator of a shown box holding `start`.
    QWidget* open(const QString& start)
    {
        // Each call replaces window, destroying the previous window and its box, so every case
        // starts from a fresh, shown box.
        window = std::make_unique<QWidget>();
        edit = new CalculatorEdit(window.get());
        edit->setObjectName(QStringLiteral("Price"));
        edit->setGeometry(20, 20, 160, 26);
        edit->setText(start);
        window->setGeometry(60, 60, 240, 120);
        window->show();
        QApplication::setActiveWindow(window.get());
        // nullptr on a failed wait lets the caller's ASSERT stop the case, instead of pressing
        // buttons on nothing.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        // Opened through a real click on the button, not showCalculator(), so the button's wiring
        // is covered too.
        QTest::mouseClick(edit->calculatorButton(), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return edit->calculatorPopup() != nullptr; }))
            return nullptr;
        return edit->calculatorPopup();
    }

    static void press(QWidget* popup, const char* name)
    {
        // Buttons are found as "Calculator_" plus the name given in the table, for example
        // "Calculator_Point".
        auto* button = popup->findChild<QPushButton*>(QStringLiteral("Calculator_") + QLatin1String(name));
        // A missing button stops only this helper; the name is printed so the failing case can be
        // found.
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static QString display(QWidget* popup)
    {
        auto* shown = popup->findChild<QLineEdit*>(QStringLiteral("Calculator_Display"));
        // A placeholder text for a missing display makes every comparison fail visibly instead of
        // dereferencing null.
        return shown ? shown->text() : QStringLiteral("<no display>");
    }

    std::unique_ptr<QWidget> window;
    CalculatorEdit* edit = nullptr;
};

TEST_F(CalculatorPopupTest, WritesTheResultInTheLocalesFormWithoutGroupingOrTrailingZeros)
{
    const CalculatorCase cases[] = {
        {QLocale::English, "", {"1", "2", "Point", "5", "OK"}, "", "12.5"},
        {QLocale::German, "", {"1", "2", "Point", "5", "OK"}, "", "12,5"},
        {QLocale::English, "10", {"Divide", "4", "Equals", "OK"}, "", "2.5"},
        {QLocale::German, "7,5", {"Multiply", "2", "Equals", "OK"}, "", "15"},
        {QLocale::English, "2500", {"Multiply", "4"}, "\r", "10000"}, // Enter finishes the sum
        {QLocale::German, "1000", {"Multiply"}, "1000=\r", "1000000"},
        {QLocale::English, "0.1", {"Add"}, "0.2=\r", "0.3"},
        {QLocale::German, "-3", {}, "+1,25=\r", "-1,75"},
        {QLocale::English, "9", {"Clear", "4", "Subtract", "6", "OK"}, "", "-2"},
        {QLocale::English, "", {"OK"}, "", "0"},
    };
    for (const CalculatorCase& c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString() + " from \"" + c.start + "\" to " + c.result);
        LocaleScope locale{QLocale(c.language)};
        QWidget* popup = open(QString::fromUtf8(c.start));
        ASSERT_TRUE(popup);
        for (const char* name : c.buttons)
            press(popup, name);
        QTest::keyClicks(popup, QString::fromUtf8(c.typed));
        // Every case ends by closing the pop-up (OK or Enter); the text is compared only after it
        // has gone.
        ASSERT_TRUE(QTest::qWaitFor([this] { return edit->calculatorPopup() == nullptr; }));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.result));
    }
}

TEST_F(CalculatorPopupTest, OpensUnderTheBoxShowingItsNumber)
{
    LocaleScope locale{QLocale(QLocale::German)};
    QWidget* popup = open(QStringLiteral("12,5"));
    ASSERT_TRUE(popup);
    // A Qt::Popup window closes when the user clicks outside it.
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    // Placed with its top-left at the box's bottom-left in global coordinates.
    EXPECT_EQ(popup->geometry().topLeft(), edit->mapToGlobal(QPoint(0, edit->height())));
    EXPECT_EQ(display(popup), QStringLiteral("12,5"));
    auto* point = popup->findChild<QPushButton*>(QStringLiteral("Calculator_Point"));
    ASSERT_TRUE(point);
    // The Point button is labelled with the German decimal mark.
    EXPECT_EQ(point->text(), QStringLiteral(","));
}

TEST_F(CalculatorPopupTest, DivisionByZeroShowsErrorAndWritesNothing)
{
    LocaleScope locale{QLocale(QLocale::English)};
    QWidget* popup = open(QStringLiteral("8"));
    ASSERT_TRUE(popup);
    press(popup, "Divide");
    press(popup, "0");
    press(popup, "Equals");
    EXPECT_EQ(display(popup), QStringLiteral("Error"));
    press(popup, "OK");
    // OK on "Error" neither closes the pop-up nor writes anything.
    EXPECT_EQ(edit->calculatorPopup(), popup); // stays open on the error
    EXPECT_EQ(display(popup), QStringLiteral("Error"));
    EXPECT_EQ(edit->text(), QStringLiteral("8"));
    // isModified stays false, so nothing was written into the box, not even the same text.
    EXPECT_FALSE(edit->isModified());

    // Enter on an unfinished division by zero writes nothing either.
    press(popup, "Clear");
    // Clear returns the display from "Error" to "0".
    EXPECT_EQ(display(popup), QStringLiteral("0"));
    // A division by zero ended by Enter shows Error as "=" does, and still leaves the box alone.
    QTest::keyClicks(popup, QStringLiteral("5/0\r"));
    EXPECT_EQ(display(popup), QStringLiteral("Error"));
    EXPECT_EQ(edit->text(), QStringLiteral("8"));

    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return edit->calculatorPopup() == nullptr; }));
    EXPECT_EQ(edit->text(), QStringLiteral("8"));
}

TEST_F(CalculatorPopupTest, EscapeClosesWithoutChangingTheBox)
{
    LocaleScope locale{QLocale(QLocale::German)};
    QWidget* popup = open(QStringLiteral("3,5"));
    ASSERT_TRUE(popup);
    press(popup, "Add");
    press(popup, "4");
    press(popup, "Equals");
    EXPECT_EQ(display(popup), QStringLiteral("7,5"));
    // Escape discards a finished result (7,5); the box keeps 3,5 and is not marked modified.
    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return edit->calculatorPopup() == nullptr; }));
    EXPECT_EQ(edit->text(), QStringLiteral("3,5"));
    EXPECT_FALSE(edit->isModified());

    // It opens again, afresh from the box.
    edit->showCalculator();
    ASSERT_TRUE(QTest::qWaitFor([this] { return edit->calculatorPopup() != nullptr; }));
    EXPECT_EQ(display(edit->calculatorPopup()), QStringLiteral("3,5"));
}

// ---------------------------------------------------------------- DatePicker

// Clicks like a person and types key by key; a character no key of a Latin
// keyboard makes ("年") comes as the text of a key press, as an input method
// sends it.
void TypeKeys(QWidget* widget, const QString& text)
{
    // ASCII characters go through keyClick, which supplies a matching key code. Anything else goes
    // as a text-only key event, as an input method sends it.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void ClickCalendarButton(QAbstractSpinBox* picker)
{
    // Builds the style option of an editable combo box for the picker and asks the style where its
    // arrow is, so the click lands on the calendar button whichever style is in use.
    QStyleOptionComboBox option;
    option.initFrom(picker);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, picker);
    QTest::mouseClick(picker, Qt::LeftButton, {}, arrow.center());
}

// A date whose day is above 12, so day and month cannot be mistaken for each other in the expected
// texts.
const QDate kStartDate(2024, 5, 17);

// A shown, active window with a line, the picker and another line, so that
// the focus moves as it does for a user. The picker offers the book forms'
// dates in the locale's short format and starts on kStartDate.
class PickerWindow {
public:
    // locale_ is the first member, so the default locale is already set when window and the
    // widgets are built, and it is restored only after they are destroyed (members are destroyed
    // in reverse order).
    explicit PickerWindow(const char* locale, bool clearable = true) : locale_(QLocale(QLatin1String(locale)))
    {
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        picker = new DatePicker(&window);
        after = new QLineEdit(&window);
        // Line, picker, line in tab order, so Tab and Shift+Tab have somewhere to go from the
        // picker.
        for (QWidget* widget : std::initializer_list<QWidget*>{before, picker, after})
            layout->addWidget(widget);
        picker->setObjectName(QStringLiteral("Some_Date"));
        picker->setDisplayFormat(ShortDateFormat());
        // The box's dates run from 1000-01-01 to 9999-12-31; "0950-06-01" is refused below as out
        // of range.
        picker->setPickableRange(QDate(1000, 1, 1), QDate(9999, 12, 31));
        picker->setClearable(clearable);
        picker->setDate(kStartDate);
        // Spies are made after the set-up, so only signals caused by the test's own actions are
        // counted.
        refused = std::make_unique<QSignalSpy>(picker, &DatePicker::typedTextRefused);
        cleared = std::make_unique<QSignalSpy>(picker, &DatePicker::clearedByUser);
        window.resize(260, 120);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // A tip left visible would satisfy the next case's QToolTip::text() check, so it is hidden
    // whenever a window goes.
    ~PickerWindow() { QToolTip::hideText(); }
    PickerWindow(const PickerWindow&) = delete;
    PickerWindow& operator=(const PickerWindow&) = delete;

    // Waits for activation rather than exposure, because focus and Tab need an active window.
    bool ready() { return QTest::qWaitForWindowActive(&window); }

    // Into the box with Tab, from the line before it.
    void tabIn()
    {
        // Tab from the line before reaches the picker the way a user does, with the selection a
        // tab-in makes.
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
    }
    // Selects the whole text as a user does (Ctrl+A) and types over it.
    void typeOver(const QString& text)
    {
        // Ctrl+A selects the whole text, so the first typed key replaces it rather than editing
        // one section.
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        TypeKeys(picker, text);
    }
    // Ends the typing: Enter, or Tab out of the box.
    void finish(bool enter) { QTest::keyClick(picker, enter ? Qt::Key_Return : Qt::Key_Tab); }
    // The picker's inner line edit holds the raw typed text, which can differ from date() until
    // the typing is finished.
    QString lineText() const { return picker->findChild<QLineEdit*>()->text(); }
    // Formats with the current default locale and the same short format the picker uses, so
    // expectations follow the scope's locale.
    static QString Shown(const QDate& date) { return QLocale().toString(date, ShortDateFormat()); }

    // Declared before window on purpose; see the constructor.
    LocaleScope locale_;
    QWidget window;
    QLineEdit* before = nullptr;
    DatePicker* picker = nullptr;
    QLineEdit* after = nullptr;
    // refused takes the typed text and the message; cleared counts clearings made by the user.
    std::unique_ptr<QSignalSpy> refused, cleared;
};

// A locale name, a text typed over the box, and the date it must give.
struct TypedDate {
    const char* locale;
    const char* typed;
    QDate date;
};

TEST(DatePickerTest, AWholeDateTypedOverTheTextIsTakenOnEnterAndOnLeavingTheBox)
{
    const QDate nov1(1924, 11, 1);
    // Every case runs twice, ended by Enter and by Tab. The date must be the same either way; only
    // the focus differs.
    const TypedDate cases[] = {
        {"en_GB", "1 Nov 1924", nov1},
        {"en_GB", "1924-11-01", nov1},
        {"en_GB", "21.09.1937", QDate(1937, 9, 21)},
        {"en_GB", "12/03/1995", QDate(1995, 3, 12)},
        {"en_GB", "3/12/1995", QDate(1995, 12, 3)},
        {"en_GB", "November 1, 1924", nov1},
        {"en_GB", "Nov 1924", nov1},
        {"en_GB", "1924-11", nov1},
        {"en_GB", "1924\u5e7411\u67081\u65e5", nov1},
        {"en_US", "12/03/1995", QDate(1995, 12, 3)},
        {"en_US", "9/21/1937", QDate(1937, 9, 21)},
        {"en_US", "21.09.1937", QDate(1937, 9, 21)},
        {"en_US", "1 Nov 1924", nov1},
        {"en_US", "1924-11-01", nov1},
        {"de_DE", "21.09.1937", QDate(1937, 9, 21)},
        {"de_DE", "12/03/1995", QDate(1995, 3, 12)},
        {"de_DE", "1. November 1924", nov1},
        {"de_DE", "3. M\u00e4rz 1999", QDate(1999, 3, 3)},
        {"de_DE", "1924-11-01", nov1},
    };
    for (const TypedDate& c : cases) {
        for (const bool enter : {true, false}) {
            SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + (enter ? "\" Enter" : "\" Tab"));
            PickerWindow w(c.locale);
            ASSERT_TRUE(w.ready());
            w.typeOver(QString::fromUtf8(c.typed));
            // Each key is kept as typed, with no section logic rewriting it, and the date stays
            // kStartDate until the typing is finished.
            EXPECT_EQ(w.lineText(), QString::fromUtf8(c.typed)); // taken as typed, key by key
            EXPECT_EQ(w.picker->date(), kStartDate);             // and read only when finished
            w.finish(enter);
            EXPECT_EQ(w.picker->date(), c.date);
            // Once taken, the line shows the date in the locale's short form, whatever form was
            // typed.
            EXPECT_EQ(w.lineText(), PickerWindow::Shown(c.date));
            EXPECT_EQ(w.refused->count(), 0);
            // Enter keeps the focus in the box; Tab moves it on.
            EXPECT_EQ(w.picker->hasFocus(), enter);
        }
    }
}

TEST(DatePickerTest, ATextThatIsNoDateGoesBackAndTheTipSaysSo)
{
    // A day that does not exist, a missing year, a two-digit year, a year before the range, and a
    // five-digit year. Only the year before the range counts as outside.
    const std::pair<const char*, bool> cases[] = {
        // the text, and whether it names a date outside the box's dates
        {"soon", false},     {"31/02/2003", false}, {"1 Nov", false},
        {"12/03/95", false}, {"0950-06-01", true},  {"1 Nov 10000", false},
    };
    for (const auto& [text, outside] : cases) {
        for (const bool enter : {true, false}) {
            SCOPED_TRACE(std::string(text) + (enter ? " Enter" : " Tab"));
            PickerWindow w("en_GB");
            ASSERT_TRUE(w.ready());
            const QString typed = QLatin1String(text);
            w.typeOver(typed);
            w.finish(enter);
            EXPECT_EQ(w.picker->date(), kStartDate);
            // kStartDate in en_GB short form: the box goes back to the date it had.
            EXPECT_EQ(w.lineText(), QStringLiteral("17/05/2024"));
            ASSERT_EQ(w.refused->count(), 1);
            EXPECT_EQ(w.refused->at(0).at(0).toString(), typed);
            const QString message = w.refused->at(0).at(1).toString();
            // A text that is a date but outside the range gets the range message with both ends in
            // short form; any other refusal gets the message naming the date restored.
            EXPECT_EQ(message, outside ? DatePicker::OutOfRangeText(typed, QStringLiteral("01/01/1000"),
                                                                    QStringLiteral("31/12/9999"))
                                       : DatePicker::RefusalText(typed, QStringLiteral("17/05/2024")));
            EXPECT_TRUE(message.contains(typed));
            // The same message is shown as a tooltip.
            EXPECT_EQ(QToolTip::text(), message);
        }
    }
}

TEST(DatePickerTest, SectionsStillTakeDigitsAndArrowKeys)
{
    PickerWindow w("en_US");
    ASSERT_TRUE(w.ready());
    // Tab selects the month; Up steps it; digits fill the sections one by one.
    w.tabIn();
    ASSERT_TRUE(w.picker->hasFocus());
    QTest::keyClick(w.picker, Qt::Key_Up);
    EXPECT_EQ(w.picker->date(), QDate(2024, 6, 17));
    w.tabIn();
    // Eight digits fill month, day and year in turn (09, 21, 1937), as a section editor takes
    // them.
    TypeKeys(w.picker, QStringLiteral("09211937"));
    w.finish(true);
    EXPECT_EQ(w.picker->date(), QDate(1937, 9, 21));
    // The current section is still the year where typing ended, so Down steps the year, 1937 to
    // 1936.
    QTest::keyClick(w.picker, Qt::Key_Down); // the section the typing ended in: the year
    EXPECT_EQ(w.picker->date(), QDate(1936, 9, 21));
    EXPECT_EQ(w.refused->count(), 0);

    // A whole date typed into the first section: its first key makes the
    // month January, the next ones a text no section takes. Refused, and the
    // date is the one the box had before, not January.
    w.tabIn();
    // The first key "1" puts January in the month section, then the rest no longer fits the
    // sections.
    TypeKeys(w.picker, QStringLiteral("1 Nov 1924"));
    w.finish(true);
    EXPECT_EQ(w.refused->count(), 1);
    // Refused: the date is the one from before the typing began, not the January the first key
    // made.
    EXPECT_EQ(w.picker->date(), QDate(1936, 9, 21));
    // en_US short form of 1936-09-21, as the expected text shows.
    EXPECT_EQ(w.lineText(), QStringLiteral("9/21/1936"));
}

TEST(DatePickerTest, TheTypedTextCanBeEditedBeforeItIsTaken)
{
    PickerWindow w("en_US");
    ASSERT_TRUE(w.ready());
    w.typeOver(QStringLiteral("1 Nov 1942"));
    // Two Backspaces leave "1 Nov 19"; "24" makes "1 Nov 1924"; Home and Delete drop the leading
    // 1; "2" gives "2 Nov 1924".
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Backspace})
        QTest::keyClick(w.picker, key);
    TypeKeys(w.picker, QStringLiteral("24"));
    QTest::keyClick(w.picker, Qt::Key_Home);
    QTest::keyClick(w.picker, Qt::Key_Delete);
    TypeKeys(w.picker, QStringLiteral("2"));
    EXPECT_EQ(w.lineText(), QStringLiteral("2 Nov 1924"));
    // A click into the middle of the text moves the cursor and nothing else.
    auto* line = w.picker->findChild<QLineEdit*>();
    // x is the width of "2 No" plus 2 pixels, inside the text; the cursor must land within the
    // text, not at either end.
    const QPoint middle(line->fontMetrics().horizontalAdvance(QStringLiteral("2 No")) + 2, line->height() / 2);
    QTest::mouseClick(line, Qt::LeftButton, {}, middle);
    EXPECT_EQ(w.lineText(), QStringLiteral("2 Nov 1924"));
    EXPECT_GT(line->cursorPosition(), 1);
    EXPECT_LT(line->cursorPosition(), 8);
    QTest::keyClick(w.picker, Qt::Key_End);
    // A trailing space is still read as the same date.
    TypeKeys(w.picker, QStringLiteral(" "));
    w.finish(true);
    EXPECT_EQ(w.picker->date(), QDate(1924, 11, 2));
    EXPECT_EQ(w.refused->count(), 0);
}

TEST(DatePickerTest, EscapePutsTheTypedTextBackBeforeItClosesTheDialog)
{
    const LocaleScope locale{QLocale(QStringLiteral("en_GB"))};
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* picker = new DatePicker(&dialog);
    picker->setDisplayFormat(ShortDateFormat());
    picker->setDate(kStartDate);
    layout->addWidget(picker);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
    TypeKeys(picker, QStringLiteral("rubbish"));
    // The first Escape only restores the shown date from before the typing; the dialog, which
    // closes on Escape, stays open.
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(picker->findChild<QLineEdit*>()->text(), QStringLiteral("17/05/2024"));
    EXPECT_EQ(picker->date(), kStartDate);
    // With nothing typed left to undo, Escape reaches the dialog and closes it.
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DatePickerTest, NotSetShowsItsTextAndAnyDateSetsItAgain)
{
    PickerWindow w("en_GB");
    ASSERT_TRUE(w.ready());
    w.picker->setNotSet();
    EXPECT_TRUE(w.picker->isNotSet());
    EXPECT_EQ(w.lineText(), QStringLiteral("(not set)"));
    // While not set, minimumDate reads one day before the range's first day; once a date is taken
    // it reads 1000-01-01 again.
    EXPECT_EQ(w.picker->minimumDate(), QDate(999, 12, 31));
    // The clear button hides when there is nothing to clear.
    EXPECT_FALSE(w.picker->clearButton()->isVisible()); // nothing to clear

    // Typed over: Tab selects all of "(not set)".
    w.tabIn();
    // en_GB reads 3/4/2005 as 3 April. Tab then takes the typed text.
    TypeKeys(w.picker, QStringLiteral("3/4/2005"));
    w.finish(false);
    EXPECT_FALSE(w.picker->isNotSet());
    EXPECT_EQ(w.picker->date(), QDate(2005, 4, 3));
    EXPECT_EQ(w.picker->minimumDate(), QDate(1000, 1, 1));
    EXPECT_TRUE(w.picker->clearButton()->isVisible());

    // An arrow key goes to today.
    w.picker->setNotSet();
    w.tabIn();
    // From "(not set)", an arrow key sets today rather than stepping from a hidden date.
    QTest::keyClick(w.picker, Qt::Key_Down);
    EXPECT_EQ(w.picker->date(), QDate::currentDate());
    EXPECT_EQ(w.lineText(), PickerWindow::Shown(QDate::currentDate()));

    // Tab through a box that shows "(not set)" goes on to the next control
    // and changes nothing; Shift+Tab goes back.
    w.picker->setNotSet();
    w.tabIn();
    // Tab and Shift+Tab through a not-set box with nothing typed leave it not set and raise no
    // refusal.
    QTest::keyClick(w.picker, Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus());
    EXPECT_TRUE(w.picker->isNotSet());
    w.tabIn();
    QTest::keyClick(w.picker, Qt::Key_Backtab);
    EXPECT_TRUE(w.before->hasFocus());
    EXPECT_TRUE(w.picker->isNotSet());
    EXPECT_EQ(w.refused->count(), 0);
    EXPECT_EQ(w.cleared->count(), 0);
}

TEST(DatePickerTest, TheCalendarOfABoxThatIsNotSetStartsFromTodayAndPicksNothingByItself)
{
    PickerWindow w("en_GB");
    ASSERT_TRUE(w.ready());
    w.picker->setNotSet();
    QCalendarWidget* calendar = w.picker->calendarWidget();
    const QDate today = QDate::currentDate();

    // Opened and closed with Escape: still not set.
    ClickCalendarButton(w.picker);
    ASSERT_TRUE(QTest::qWaitFor([calendar] { return calendar->isVisible(); }));
    // On a not-set box, the calendar opens on today, with today selected; opening it sets nothing
    // by itself.
    EXPECT_EQ(calendar->selectedDate(), today);
    EXPECT_EQ(calendar->yearShown(), today.year());
    EXPECT_EQ(calendar->monthShown(), today.month());
    EXPECT_TRUE(w.picker->isNotSet());
    // The calendar holds the focus while it is open, so keys go to the focus widget.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([calendar] { return !calendar->isVisible(); }));
    EXPECT_TRUE(w.picker->isNotSet());
    EXPECT_EQ(w.lineText(), QStringLiteral("(not set)"));

    // The arrow keys start from today; Enter picks the day.
    ClickCalendarButton(w.picker);
    ASSERT_TRUE(QTest::qWaitFor([calendar] { return calendar->isVisible(); }));
    // Right moves the selection from today to tomorrow, and Return takes it; the range's real
    // minimum comes back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([calendar] { return !calendar->isVisible(); }));
    EXPECT_FALSE(w.picker->isNotSet());
    EXPECT_EQ(w.picker->date(), today.addDays(1));
    EXPECT_EQ(w.picker->minimumDate(), QDate(1000, 1, 1));

    // A box with a date opens on it.
    w.picker->setDate(QDate(1937, 9, 21));
    ClickCalendarButton(w.picker);
    ASSERT_TRUE(QTest::qWaitFor([calendar] { return calendar->isVisible(); }));
    EXPECT_EQ(calendar->selectedDate(), QDate(1937, 9, 21));
    // Hides the calendar's window so it does not stay open while the test's window is destroyed.
    calendar->window()->hide();
}

TEST(DatePickerTest, TheUserUnsetsTheDateByTheButtonTheMenuOrAnEmptiedText)
{
    PickerWindow w("en_GB");
    ASSERT_TRUE(w.ready());
    // The clear button is named after the picker plus "_Clear".
    QToolButton* button = w.window.findChild<QToolButton*>(QStringLiteral("Some_Date_Clear"));
    ASSERT_EQ(button, w.picker->clearButton());
    EXPECT_TRUE(button->isVisible());
    // The button's geometry is relative to its parent, so it is moved by the parent's position
    // before the containment check in picker coordinates.
    EXPECT_TRUE(w.picker->rect().contains(button->geometry().translated(button->parentWidget()->pos())));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(w.picker->isNotSet());
    EXPECT_EQ(w.lineText(), QStringLiteral("(not set)"));
    EXPECT_EQ(w.cleared->count(), 1);
    EXPECT_FALSE(button->isVisible());

    // An emptied text, once the box is left.
    w.picker->setDate(kStartDate);
    w.picker->setFocus();
    QTest::keyClick(w.picker, Qt::Key_A, Qt::ControlModifier);
    // Emptying the text does not unset the date while the user is still in the box.
    QTest::keyClick(w.picker, Qt::Key_Delete);
    EXPECT_EQ(w.lineText(), QString());
    EXPECT_FALSE(w.picker->isNotSet());
    EXPECT_TRUE(w.picker->hasFocus());
    // Leaving the box with an empty text unsets the date and counts as a clearing by the user.
    w.finish(false);
    EXPECT_TRUE(w.picker->isNotSet());
    EXPECT_EQ(w.cleared->count(), 2);

    // "Clear date" in the context menu.
    w.picker->setDate(kStartDate);
    QStringList offered;
    // A zero-delay timer fires inside the menu's own event loop, after the menu is shown. It
    // records the entries offered and chooses "Clear date" by keyboard. Without that entry it
    // closes the menu so sendEvent returns instead of waiting forever.
    QTimer::singleShot(0, [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* item : menu->actions())
            if (item->isVisible() && !item->isSeparator())
                offered << item->text();
        QAction* clear = nullptr;
        for (QAction* item : menu->actions())
            if (item->text() == QLatin1String("Clear date"))
                clear = item;
        if (!clear) {
            menu->close();
            return;
        }
        menu->setActiveAction(clear);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // A keyboard-style context menu request at a point inside the box; sendEvent returns once the
    // menu has closed.
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5), w.picker->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w.picker, &menuEvent);
    EXPECT_TRUE(offered.contains(QStringLiteral("Clear date"))) << offered.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(w.picker->isNotSet());
    EXPECT_EQ(w.cleared->count(), 3);
    EXPECT_EQ(w.refused->count(), 0);
}

TEST(DatePickerTest, ABoxThatIsNotClearableOffersNoClearingAndKeepsItsDate)
{
    PickerWindow w("en_GB", false);
    ASSERT_TRUE(w.ready());
    EXPECT_FALSE(w.picker->clearButton()->isVisible());
    EXPECT_FALSE(w.picker->clearAction()->isVisible());
    // Typing an empty text over the whole selection, then Backspace, leaves the box empty.
    w.typeOver(QString());
    QTest::keyClick(w.picker, Qt::Key_Backspace);
    w.finish(true);
    EXPECT_EQ(w.picker->date(), kStartDate);
    EXPECT_FALSE(w.picker->isNotSet());
    ASSERT_EQ(w.refused->count(), 1);
    // A box that must hold a date refuses the empty text with NeededText rather than unsetting it,
    // and counts no clearing.
    EXPECT_EQ(w.refused->at(0).at(1).toString(), DatePicker::NeededText());
    EXPECT_EQ(w.cleared->count(), 0);

    // Not set by the program (a stored text it cannot show): no clearing either.
    w.picker->setNotSet(QStringLiteral("sometime"));
    EXPECT_FALSE(w.picker->clearButton()->isVisible());
}

TEST(DatePickerTest, AHeldTextStaysUntilADateIsSetOrItIsCleared)
{
    PickerWindow w("en_GB");
    ASSERT_TRUE(w.ready());
    w.picker->setNotSet(QStringLiteral("sometime in spring"));
    // The line shows only "(not set)". heldText() and the tooltip keep the stored text, so the
    // value is not lost.
    EXPECT_EQ(w.lineText(), QStringLiteral("(not set)"));
    EXPECT_EQ(w.picker->heldText(), QStringLiteral("sometime in spring"));
    EXPECT_TRUE(w.picker->toolTip().contains(QStringLiteral("sometime in spring")));
    // On a clearable box the held text can be cleared, so the button shows even though no date is
    // set.
    EXPECT_TRUE(w.picker->clearButton()->isVisible()); // the stored text can be cleared

    // Going through the box changes nothing.
    w.tabIn();
    QTest::keyClick(w.picker, Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus());
    EXPECT_EQ(w.picker->heldText(), QStringLiteral("sometime in spring"));

    // Clearing drops the held text and the tooltip with it, and counts as a user clearing.
    QTest::mouseClick(w.picker->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(w.picker->isNotSet());
    EXPECT_EQ(w.picker->heldText(), QString());
    EXPECT_EQ(w.picker->toolTip(), QString());
    EXPECT_EQ(w.cleared->count(), 1);

    w.picker->setNotSet(QStringLiteral("sometime in spring"));
    // Any date set by the program also discards a held text.
    w.picker->setDate(QDate(2001, 2, 3));
    EXPECT_FALSE(w.picker->isNotSet());
    EXPECT_EQ(w.picker->heldText(), QString());
}

TEST(DatePickerTest, ATextRefusedAsTheBoxIsLeftStopsTheNextTakeOnce)
{
    PickerWindow w("en_GB");
    ASSERT_TRUE(w.ready());
    w.typeOver(QStringLiteral("soon"));
    // Moving the focus to another control, as a click on a form's button would, finishes the
    // typing and refuses it.
    w.after->setFocus(); // as a click on a form's button moves it
    EXPECT_EQ(w.refused->count(), 1);
    QToolTip::hideText();
    // The next take fails once and repeats the refusal tip, so a save started by that click stops.
    EXPECT_FALSE(w.picker->takeTypedText());
    EXPECT_EQ(QToolTip::text(), w.refused->at(0).at(1).toString()); // said again
    // The second take goes through on the date from before the typing.
    EXPECT_TRUE(w.picker->takeTypedText());
    EXPECT_EQ(w.picker->date(), kStartDate);

    // A window closed after the refusal opens afresh.
    w.typeOver(QStringLiteral("soon"));
    w.after->setFocus();
    EXPECT_EQ(w.refused->count(), 2);
    // Hiding and showing the window forgets the pending refusal, so the next take goes through.
    w.window.hide();
    w.window.show();
    ASSERT_TRUE(w.ready());
    EXPECT_TRUE(w.picker->takeTypedText());

    // Typed and taken by the program while the box still has the focus.
    w.typeOver(QStringLiteral("1924-11-01"));
    // A program take while the box still has the focus reads the typed text as Enter would.
    EXPECT_TRUE(w.picker->takeTypedText());
    EXPECT_EQ(w.picker->date(), QDate(1924, 11, 1));
    w.typeOver(QStringLiteral("later"));
    // An unreadable text is refused by the take itself, and the refusal is counted.
    EXPECT_FALSE(w.picker->takeTypedText());
    EXPECT_EQ(w.picker->date(), QDate(1924, 11, 1));
    EXPECT_EQ(w.refused->count(), 3);
}

// ---------------------------------------------------------------- HeaderBand

TEST(HeaderBandTest, SizeHintIsFortyHighAndFitsTheCaption)
{
    // The height is fixed at 40 for both hints; the width grows with the caption.
    HeaderBand band(QStringLiteral("Edit"));
    EXPECT_EQ(band.sizeHint().height(), 40);
    EXPECT_EQ(band.minimumSizeHint().height(), 40);
    EXPECT_EQ(band.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    const int shortWidth = band.sizeHint().width();
    // At least 24 pixels beyond the caption's text width.
    EXPECT_GE(shortWidth, 24 + band.fontMetrics().horizontalAdvance(QStringLiteral("Edit")));

    band.setCaption(QStringLiteral("Edit the book with a much longer caption"));
    EXPECT_EQ(band.caption(), QStringLiteral("Edit the book with a much longer caption"));
    // A longer caption raises the width hint by more than the width of the words "the book" it
    // adds.
    EXPECT_GT(band.sizeHint().width(), shortWidth + band.fontMetrics().horizontalAdvance(QStringLiteral("the book")));
}

TEST(HeaderBandTest, PaintsTheGradientTheIconAndAWhiteCaptionWithAShadow)
{
    QPixmap red(24, 24);
    red.fill(Qt::red);
    const QColor buttonFace(200, 220, 240);
    // Each call builds a 400 by 40 band with a solid red 24 by 24 icon and a known Button colour,
    // and grabs it as an image.
    const auto render = [&](const QString& caption) {
        HeaderBand band(caption, QIcon(red));
        QPalette palette = band.palette();
        palette.setColor(QPalette::Button, buttonFace);
        band.setPalette(palette);
        band.resize(400, 40);
        return band.grab().toImage();
    };
    // Three units of tolerance per channel allow for gradient rounding.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    };
    // Looks for a pixel passing the test at x ≥ fromX, which skips the icon at the left.
    const auto anyPixel = [](const QImage& image, int fromX, const std::function<bool(QColor)>& test) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = fromX; x < image.width(); ++x)
                if (test(image.pixelColor(x, y)))
                    return true;
        return false;
    };

    const QImage image = render(QStringLiteral("Edit Book"));
    ASSERT_EQ(image.size(), QSize(400, 40));
    // The gradient runs from mid grey at the left edge to the palette's Button colour at the right
    // edge.
    EXPECT_TRUE(near(image.pixelColor(0, 1), QColor(0x80, 0x80, 0x80))) << image.pixelColor(0, 1).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(399, 1), buttonFace)) << image.pixelColor(399, 1).name().toStdString();

    // The icon at the left, the caption to its right.
    const auto isRed = [](QColor c) { return c.red() > 240 && c.green() < 20 && c.blue() < 20; };
    const auto isWhite = [](QColor c) { return c.red() == 255 && c.green() == 255 && c.blue() == 255; };
    const auto isShadow = [](QColor c) { return c.red() < 0x60 && c.green() < 0x60 && c.blue() < 0x60; };
    // The icon sits at the left: the pixel at (20, 20) is red, and nothing red appears from x = 40
    // on.
    EXPECT_TRUE(near(image.pixelColor(20, 20), Qt::red));
    EXPECT_FALSE(anyPixel(image, 40, isRed));
    // The caption is pure white text with a dark shadow (every channel below 0x60), both right of
    // the icon.
    EXPECT_TRUE(anyPixel(image, 40, isWhite));
    EXPECT_TRUE(anyPixel(image, 40, isShadow));

    // Without a caption neither white nor shadow is painted.
    const QImage blank = render(QString());
    EXPECT_FALSE(anyPixel(blank, 40, isWhite));
    EXPECT_FALSE(anyPixel(blank, 40, isShadow));
}

} // namespace

TEST_F(CategoryChooserTest, ThePopupWidensForTheLongestNameUpToTheScreen)
{
    // A deep branch whose last name is long: the popup shows it whole.
    qint64 parent = classics;
    // Eight levels under Classics push the last name far to the right by indentation.
    for (int depth = 0; depth < 8; ++depth)
        parent = AddCategory(QStringLiteral("Level %1").arg(depth), parent);
    const QString longName = QStringLiteral("Annotated Correspondence of the Lighthouse Keepers");
    AddCategory(longName, parent);
    // Closed and reopened so the new rows are in the dataset before the second bind.
    categories.close();
    categories.open();
    bind();
    openPopup();
    QTreeView* tree = chooser->treeView();
    const QModelIndex deepest = indexOf(longName);
    ASSERT_TRUE(deepest.isValid());
    const QRect place = tree->visualRect(deepest);
    // Where the long name's text ends in viewport coordinates: the row's left edge plus the text's
    // width.
    const int textEnd = place.left() + tree->fontMetrics().horizontalAdvance(longName);
    // Wider than the fixed 230, wide enough that the name ends inside the viewport, and no wider
    // than the screen's available width.
    EXPECT_GT(popup()->width(), 230);
    EXPECT_LE(textEnd, tree->viewport()->width()) << "the name is cut off";
    EXPECT_LE(popup()->width(), chooser->screen()->availableGeometry().width());

    // Wider than the screen: as wide as the screen.
    chooser->hidePopup();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    // A 400-character name cannot fit on any usual screen, so the width is capped at the screen's
    // available width.
    AddCategory(QString(400, QLatin1Char('W')), parent);
    categories.close();
    categories.open();
    bind();
    openPopup();
    EXPECT_EQ(popup()->width(), chooser->screen()->availableGeometry().width());
}

namespace {

// Whether a text holds half of a surrogate pair on its own.
bool HasLoneSurrogate(const QString& text)
{
    // Steps over each complete pair. A high surrogate at the end or followed by something else, or
    // a low surrogate without a high one before it, counts as lone. For example, "x" followed by a
    // pair is false.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return true;
            ++i;
        } else if (text.at(i).isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(TextCutTest, CutsKeepWholeCharactersAndMarkWhatWasLeftOut)
{
    // One character stored as two UTF-16 units, so a cut by unit count can fall inside it.
    const QString emoji = QStringLiteral("\U0001F4DA"); // two UTF-16 units
    const QString abc = QStringLiteral("abc");
    struct Case {
        QString text;
        // Length counts UTF-16 units.
        qsizetype length;
        QString cut, tail, shortened;
    };
    const Case cases[] = {
        {abc, 5, abc, abc, abc},
        {abc, 3, abc, abc, abc},
        {abc, 2, QStringLiteral("ab"), QStringLiteral("bc"), QStringLiteral("ab\u2026")},
        {abc, 0, QString(), QString(), QStringLiteral("\u2026")},
        // The pair is never split: the cut stops before it, the tail starts after it.
        {QStringLiteral("a") + emoji + QStringLiteral("b"), 2, QStringLiteral("a"), QStringLiteral("b"),
         QStringLiteral("a\u2026")},
        {emoji + emoji, 3, emoji, emoji, emoji + QStringLiteral("\u2026")},
        {QStringLiteral("\u0416\u0438\u0437\u043d\u044c"), 3, QStringLiteral("\u0416\u0438\u0437"),
         QStringLiteral("\u0437\u043d\u044c"), QStringLiteral("\u0416\u0438\u0437\u2026")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + std::to_string(c.length));
        EXPECT_EQ(TextCut(c.text, c.length), c.cut);
        EXPECT_EQ(TextTail(c.text, c.length), c.tail);
        EXPECT_EQ(Shortened(c.text, c.length), c.shortened);
    }
}

TEST(ElidedLabelTest, AHugeTextOfPairsIsShownAndTippedWithoutHalfCharactersInEveryMode)
{
    // An odd number of units before the pairs puts every cut point in the
    // middle of a pair unless the cut looks.
    QString text = QStringLiteral("x");
    // One unit plus 5000 pairs is 10001 units, so an even-length cut from either end lands in the
    // middle of a pair.
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("\U0001F4DA");
    for (const Qt::TextElideMode mode : {Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideRight}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ElidedLabel label(nullptr, mode);
        // Wide enough that the measured part of the text is shown whole, so any lone surrogate
        // would come from cutting, not from elision.
        label.resize(20000, 30); // wide enough that the measured part shows whole
        label.setFullText(text);
        EXPECT_FALSE(HasLoneSurrogate(label.text()));
        EXPECT_FALSE(HasLoneSurrogate(label.toolTip()));
        // The tooltip is a shortened form as well, ending in the mark, while fullText() keeps
        // every unit.
        EXPECT_TRUE(label.toolTip().endsWith(QStringLiteral("\u2026")));
        EXPECT_EQ(label.fullText(), text);
    }
}

// ---------------------------------------------------------------- background work

namespace {

// Waits on the worker (up to five seconds) until `flag` is set; whether it was.
bool WorkerWaitsFor(const std::atomic<bool>& flag)
{
    // Polls every millisecond for up to five seconds and returns the flag's final value, so a
    // missed signal fails the test instead of hanging it.
    QElapsedTimer waited;
    waited.start();
    while (!flag.load() && waited.elapsed() < 5000)
        QThread::msleep(1);
    return flag.load();
}

} // namespace

TEST(BackgroundWorkTest, RunsOnAWorkerWhileTheWindowsThreadTurnsItsEventLoopAndReturnsTheResult)
{
    BackgroundWork work;
    // The calling thread; the work's thread must differ from it.
    QThread* window = QThread::currentThread();
    // Only a timer of the window's thread lets the work end.
    std::atomic<bool> released{false};
    bool runningWhenFired = false;
    // A zero-delay timer fires only when the calling thread processes events. The worker waits for
    // released, so seen being true shows that run() kept the event loop turning while it waited.
    QTimer::singleShot(0, [&] {
        // isRunning() is read from the window's thread in the middle of the work, and it must be
        // true there.
        runningWhenFired = work.isRunning();
        released = true;
    });
    // run() returns the worker's return value; here a pair unpacked into the flag seen and the
    // worker's thread.
    const auto [seen, thread] = work.run([&](BackgroundWork::Context&) {
        return std::pair{WorkerWaitsFor(released), QThread::currentThread()};
    });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(runningWhenFired);
    EXPECT_NE(thread, window);
    // Once run() returns, nothing is running any more.
    EXPECT_FALSE(work.isRunning());

    // The same object runs the next work.
    EXPECT_EQ(work.run([](BackgroundWork::Context&) { return 7; }), 7);
}

TEST(BackgroundWorkTest, ProgressReachesTheWindowsThreadInOrderEndingWithTheLastFigures)
{
    BackgroundWork work;
    std::vector<std::pair<qint64, qint64>> heard;
    bool offThread = false;
    // Records every report and notes any handler call on a thread other than the application's.
    QObject::connect(&work, &BackgroundWork::progressed, [&](qint64 done, qint64 total) {
        offThread = offThread || QThread::currentThread() != qApp->thread();
        heard.emplace_back(done, total);
    });
    std::atomic<bool> lastHeard{false};
    // A second handler on the same signal sets the atomic the worker waits on once the last report
    // is delivered.
    QObject::connect(&work, &BackgroundWork::progressed, [&](qint64 done, qint64) {
        if (done == 5000)
            lastHeard = true;
    });
    work.run([&](BackgroundWork::Context& context) {
        // Five thousand reports in a tight loop, far faster than the window's thread delivers
        // them.
        for (qint64 done = 1; done <= 5000; ++done)
            context.progress(done, 5000);
        // The work goes on until the last figures were heard.
        WorkerWaitsFor(lastHeard);
    });
    ASSERT_FALSE(heard.empty());
    EXPECT_FALSE(offThread);
    EXPECT_EQ(heard.back(), std::make_pair(qint64(5000), qint64(5000)));
    // At most one entry per report: reports may be merged, never repeated.
    EXPECT_LE(heard.size(), 5000u);
    // Strictly increasing done figures show the reports arrive in order.
    for (std::size_t i = 1; i < heard.size(); ++i)
        EXPECT_LT(heard[i - 1].first, heard[i].first) << i;
}

TEST(BackgroundWorkTest, TheWorkStopsAtTheCancelFlagSetOnTheWindowsThread)
{
    BackgroundWork work;
    // Cancelled from the window's thread while the work runs; cancelRequested() reads true there
    // at once.
    QTimer::singleShot(0, [&work] {
        work.cancel();
        EXPECT_TRUE(work.cancelRequested());
    });
    const bool stoppedByFlag = work.run([](BackgroundWork::Context& context) {
        QElapsedTimer waited;
        waited.start();
        // The worker polls its context until the flag is raised or five seconds pass; the result
        // tells which happened.
        while (!context.cancelRequested() && waited.elapsed() < 5000)
            QThread::msleep(1);
        return context.cancelRequested();
    });
    EXPECT_TRUE(stoppedByFlag);

    // The next work starts with the flag down.
    EXPECT_FALSE(work.run([](BackgroundWork::Context& context) { return context.cancelRequested(); }));
}

TEST(BackgroundWorkTest, WhatTheWorkThrowsIsThrownOnTheWindowsThread)
{
    BackgroundWork work;
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* text;
    };
    // Each case throws one of the program's error types; run() must throw the same type, with the
    // same text, on the calling thread.
    const Case cases[] = {
        {"database error", [] { throw DatabaseError(QStringLiteral("no such table: Shelf")); }, "no such table: Shelf"},
        {"file error", [] { throw FileError(QStringLiteral("Cannot write file \"x\"")); }, "Cannot write file \"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            work.run([&c](BackgroundWork::Context&) -> int {
                c.fail();
                return 0;
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.text(), QLatin1String(c.text));
            EXPECT_STREQ(c.name, "database error");
        } catch (const FileError& error) {
            EXPECT_EQ(error.text(), QLatin1String(c.text));
            EXPECT_STREQ(c.name, "file error");
        }
        EXPECT_FALSE(work.isRunning());
        // Thrown once: the next work ends without it.
        EXPECT_NO_THROW(work.run([](BackgroundWork::Context&) {}));
    }
}

TEST(BackgroundWorkTest, StartedAndHeardOfThroughFinishedAndWaitedForWhenDestroyed)
{
    // Started without waiting: the end is heard through finished().
    {
        BackgroundWork work;
        int finished = 0;
        // Counts finished() signals, so the test knows when the work has ended without blocking on
        // it.
        QObject::connect(&work, &BackgroundWork::finished, [&] { ++finished; });
        std::atomic<bool> released{false};
        // start() returns at once. The work waits for released and then throws, so the error is
        // held for later.
        work.start([&released](BackgroundWork::Context&) {
            WorkerWaitsFor(released);
            throw DatabaseError(QStringLiteral("gone"));
        });
        EXPECT_TRUE(work.isRunning());
        // A second start while work is running throws std::logic_error and leaves the first work
        // running.
        EXPECT_THROW(work.start([](BackgroundWork::Context&) {}), std::logic_error) << "one work at a time";
        released = true;
        // qWaitFor turns the event loop, which delivers finished() from the ended work.
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }));
        EXPECT_FALSE(work.isRunning());
        // rethrow() throws the held error once and then nothing.
        EXPECT_THROW(work.rethrow(), DatabaseError);
        EXPECT_NO_THROW(work.rethrow());
        // finish() with no work running returns at once and emits no second finished().
        EXPECT_NO_THROW(work.finish()); // nothing runs: returns at once
        EXPECT_EQ(finished, 1);
    }
    // Destroyed while the work runs: the flag is set and the work waited for.
    std::atomic<bool> stopped{false};
    {
        BackgroundWork work;
        // The work stops only when it sees the cancel flag; destroying the object at the end of
        // the block must raise the flag and wait for the work.
        work.start([&stopped](BackgroundWork::Context& context) {
            QElapsedTimer waited;
            waited.start();
            while (!context.cancelRequested() && waited.elapsed() < 5000)
                QThread::msleep(1);
            stopped = context.cancelRequested();
        });
    }
    // stopped is set inside the work before it ends; reading it true after the block shows the
    // destructor waited for the work to see the flag.
    EXPECT_TRUE(stopped);
}
