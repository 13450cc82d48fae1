/*
 * Tests the new-category and edit-category dialogs against a main window built by the fixture.
 * SetUp fills the catalogue with a small nested tree in which a sub-category shares its parent's
 * name "Fiction". Each test shows a form non-modally, types with QTest, and checks the stored rows
 * through direct Dataset queries. It also checks the category tree, the book list and the details
 * panel. Failures are forced with SQLite triggers on the shared connection: they must reach the
 * error prompt and leave nothing half written. A last test checks the five dialogs' title, header
 * band and fixed size.
 */
#include "category_editor/editcategoryform.h"
#include "category_editor/newcategoryform.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "main_window/category_tree.h"
#include "main_window_fixture.h"
#include "reference_lists/authorform.h"
#include "reference_lists/friendform.h"
#include "reference_lists/publisherform.h"
#include "widgets/header_band.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The catalogue of these tests:
//   All Category (1): "Atlas"
//     Fiction: "Novel A", "Novel B"
//       Fiction (a sub-category of the same name): "Inner"
//       Crime: "Crime C"
//     Poetry: (none)
class CategoryEditorTest : public MainWindowFixture {
protected:
    // The catalogue must exist before rows are added, and inner and crime take fiction's new key
    // as their parent. Key 1 is the root. The third argument stores the category name on the book,
    // so "Novel A" and "Inner" both carry "Fiction" under different keys, which is what the rename
    // tests rely on. createForms runs after all rows exist.
    void SetUp() override
    {
        makeCatalogue();
        fiction = AddCategory(QStringLiteral("Fiction"), 1);
        inner = AddCategory(QStringLiteral("Fiction"), fiction);
        crime = AddCategory(QStringLiteral("Crime"), fiction);
        poetry = AddCategory(QStringLiteral("Poetry"), 1);
        novelA = AddBookIn(QStringLiteral("Novel A"), fiction, QStringLiteral("Fiction"));
        AddBookIn(QStringLiteral("Atlas"), 1, QStringLiteral("All Category"));
        innerBook = AddBookIn(QStringLiteral("Inner"), inner, QStringLiteral("Fiction"));
        AddBookIn(QStringLiteral("Crime C"), crime, QStringLiteral("Crime"));
        novelB = AddBookIn(QStringLiteral("Novel B"), fiction, QStringLiteral("Fiction"));
        createForms();
    }

    CategoryTree* tree() const { return Form_Main->Panel_Category->TreeView_Category; }

    // Shows a form as the program does (its show step runs), not modally, and
    // makes it the active window so that the keyboard reaches it.
    static void Open(QDialog* form)
    {
        form->show();
        QApplication::setActiveWindow(form);
        // An ASSERT failure here returns only from Open, not from the calling test; gtest still
        // records the failure.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

    static QString CategoryName(qint64 key)
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Category where Category_ID=") + QString::number(key));
        rows.open();
        return rows.recordCount() == 1 ? rows.fieldByName(QStringLiteral("Category_Name")).asString()
                                       : QStringLiteral("<none>");
    }
    // Expects the row to exist; the tests call it only right after a row was added.
    static QString CategoryParent(qint64 key)
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Category where Category_ID=") + QString::number(key));
        rows.open();
        return rows.fieldByName(QStringLiteral("Category_PID")).asString();
    }
    static QString BookCategoryName(qint64 book)
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(book));
        rows.open();
        return rows.fieldByName(QStringLiteral("Book_Category_Name")).asString();
    }
    // The Category column of the list row of a book.
    QString ListedCategory(qint64 book) const
    {
        // Rows are matched by the Id column, not by position, because the tests re-sort the list.
        for (int row = 0; row < list()->rowCount(); ++row)
            if (list()->text(row, ColId) == QString::number(book))
                return list()->text(row, ColCategory);
        return QStringLiteral("<not listed>");
    }
    // Keys come back in query order, and the tests take the last key as the row just added.
    std::vector<qint64> Keys() const
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Category"));
        rows.open();
        std::vector<qint64> keys;
        for (; !rows.eof(); rows.next())
            keys.push_back(rows.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong());
        return keys;
    }

    // Filled by SetUp with the keys of the catalogue described above.
    qint64 fiction = 0, inner = 0, crime = 0, poetry = 0;
    qint64 novelA = 0, novelB = 0, innerBook = 0;
};

} // namespace

// ---------------------------------------------------------------- new category

TEST_F(CategoryEditorTest, AddPutsTheNameAsTypedUnderTheSelectedCategory)
{
    TForm_NewCategory* form = Form_NewCategory;
    const QStringList listed = column(ColTitle);
    // The list contents and the listed category are saved here, so the end of the test can show
    // that adding changed neither.
    const qint64 listedCategory = Form_Main->Panel_Category->SelectedCategory_ID;
    struct Case {
        qint64* parent;
        const char* name;
    };
    // Under the root; a name another category has; a sibling's name under
    // the same parent; blanks kept; a single blank.
    for (const Case& c : {Case{nullptr, "  Fiction "}, Case{&fiction, "Crime"}, Case{&fiction, " "}}) {
        const qint64 parent = c.parent ? *c.parent : 1;
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        // The parent is selected before the form opens, because the form's label must show that
        // node's text once it is shown.
        ASSERT_TRUE(tree()->selectKey(parent));
        const std::vector<qint64> before = Keys();
        Open(form);
        EXPECT_EQ(form->Label_Root->text(), tree()->textOf(parent));
        EXPECT_EQ(form->Edit_Category->text(), QString());
        EXPECT_EQ(QApplication::focusWidget(), form->Edit_Category);
        // "Add" stays disabled until the name has at least one character.
        EXPECT_FALSE(form->Button_Add->isEnabled());
        QTest::keyClicks(form->Edit_Category, name);
        EXPECT_TRUE(form->Button_Add->isEnabled());
        form->Button_Add->click();
        EXPECT_FALSE(form->isVisible());

        const std::vector<qint64> after = Keys();
        ASSERT_EQ(after.size(), before.size() + 1);
        // The new row is the last key; the count check below proves it did not exist before.
        const qint64 added = after.back();
        EXPECT_EQ(std::count(before.begin(), before.end(), added), 0);
        // The name is stored exactly as typed: "  Fiction " keeps both its leading and trailing
        // blanks.
        EXPECT_EQ(CategoryName(added), name);
        EXPECT_EQ(CategoryParent(added), QString::number(parent));
        EXPECT_EQ(tree()->parentOf(added), parent);
        // The new node is appended as the parent's last child, selected, loaded in ADO_Category
        // and scrolled into view.
        EXPECT_EQ(tree()->childrenOf(parent).back(), added);
        EXPECT_EQ(tree()->selectedKey(), added);
        EXPECT_EQ(Form_Main->Panel_Category->ADO_Category.fieldByName(QStringLiteral("Category_ID")).asString(),
                  QString::number(added));
        // The node's rectangle must overlap the viewport, so it can be seen without scrolling.
        EXPECT_TRUE(tree()->viewport()->rect().intersects(tree()->visualRect(tree()->indexOfKey(added))));
    }
    // Nothing else of the main window changed.
    EXPECT_EQ(column(ColTitle), listed);
    EXPECT_EQ(Form_Main->Panel_Category->SelectedCategory_ID, listedCategory);
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(CategoryEditorTest, TabbingBackIntoATypedNameAddsIt)
{
    TForm_NewCategory* form = Form_NewCategory;
    ASSERT_TRUE(tree()->selectKey(poetry));
    const std::size_t count = Keys().size();

    // Round the form with the field empty: nothing happens.
    Open(form);
    // With an empty name the disabled "Add" is skipped, so two tabs go to "Cancel" and back to the
    // name without adding anything.
    for (int i = 0; i < 2; ++i) // "Add" is closed: "Cancel", then the name
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->Edit_Category);
    EXPECT_TRUE(form->isVisible());

    // The form losing and regaining the front with a typed name adds nothing.
    QTest::keyClicks(form->Edit_Category, QStringLiteral("Haiku"));
    // Switching the active window away and back puts the focus back in the name, and that must not
    // count as tabbing into it.
    QApplication::setActiveWindow(Form_Main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form_Main));
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    ASSERT_EQ(QApplication::focusWidget(), form->Edit_Category);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Keys().size(), count);

    // Through "Add" and "Cancel" and back: added, and the form closes.
    QTest::keyClick(form->Edit_Category, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Button_Add);
    QTest::keyClick(form->Button_Add, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Button_Cancel);
    QTest::keyClick(form->Button_Cancel, Qt::Key_Tab);
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(Keys().size(), count + 1);
    EXPECT_EQ(CategoryName(Keys().back()), QStringLiteral("Haiku"));
    EXPECT_EQ(tree()->parentOf(Keys().back()), poetry);

    // Backwards, the same.
    ASSERT_TRUE(tree()->selectKey(poetry));
    Open(form);
    QTest::keyClicks(form->Edit_Category, QStringLiteral("Sonnets"));
    // Backtab goes from the name to "Cancel", then to "Add", then back into the name, which adds
    // the category. The loop stops early once the form closes.
    for (int i = 0; i < 3 && form->isVisible(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(CategoryName(Keys().back()), QStringLiteral("Sonnets"));
    EXPECT_TRUE(prompt.shown().empty());
}

// Enter in the name presses "Add" once there is a name; on a button it
// presses that button.
TEST_F(CategoryEditorTest, EnterInTheNameAddsIt)
{
    TForm_NewCategory* form = Form_NewCategory;
    ASSERT_TRUE(tree()->selectKey(poetry));
    const std::size_t count = Keys().size();

    Open(form);
    // With an empty name, Return does nothing and the form stays open.
    QTest::keyClick(form->Edit_Category, Qt::Key_Return); // "Add" is closed
    EXPECT_TRUE(form->isVisible());
    QTest::keyClicks(form->Edit_Category, QStringLiteral("Elegies"));
    form->Button_Cancel->setFocus();
    // Return on a focused "Cancel" presses "Cancel": the form closes and nothing is added.
    QTest::keyClick(form->Button_Cancel, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Keys().size(), count);

    // Covers both the main Return key and the keypad Enter key, which arrives with KeypadModifier;
    // " Tanka " also shows that blanks are kept.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, "Haiku"},
        {Qt::Key_Enter, Qt::KeypadModifier, " Tanka "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(tree()->selectKey(poetry));
        const std::size_t before = Keys().size();
        Open(form);
        QTest::keyClicks(form->Edit_Category, QString::fromUtf8(c.name));
        QTest::keyClick(form->Edit_Category, c.key, c.modifiers);
        EXPECT_FALSE(form->isVisible());
        ASSERT_EQ(Keys().size(), before + 1);
        EXPECT_EQ(CategoryName(Keys().back()), QString::fromUtf8(c.name));
        EXPECT_EQ(tree()->parentOf(Keys().back()), poetry);
        EXPECT_EQ(tree()->selectedKey(), Keys().back());
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(CategoryEditorTest, NoCategorySelectedAddsNothingAndSaysSo)
{
    TForm_NewCategory* form = Form_NewCategory;
    // With nothing selected, the label shows NoCategoryText and "Add" neither writes nor closes
    // the form.
    tree()->selectionModel()->clear();
    ASSERT_FALSE(tree()->hasSelection());
    const std::size_t count = Keys().size();
    Open(form);
    EXPECT_EQ(form->Label_Root->text(), TForm_NewCategory::NoCategoryText());
    QTest::keyClicks(form->Edit_Category, QStringLiteral("Orphan"));
    form->Button_Add->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Keys().size(), count);
    form->Button_Cancel->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(CategoryEditorTest, AFailedAddIsReportedAndTheFormStaysOpen)
{
    TForm_NewCategory* form = Form_NewCategory;
    // The trigger aborts every insert into Category with the message "refused". That text must
    // reach the single error prompt, and the tree and its selection must stay as they were.
    SharedConnectionOf(CatalogueConnectionString())
        ->exec("CREATE TRIGGER refuse BEFORE INSERT ON Category BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const int nodes = tree()->nodeCount();
    Open(form);
    QTest::keyClicks(form->Edit_Category, QStringLiteral("Refused"));
    form->Button_Add->click();
    ASSERT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(prompt.texts(QStringLiteral("error"))[0].contains(QStringLiteral("refused")));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(tree()->nodeCount(), nodes);
    // The selection stays on the root, key 1, because no node was added to select.
    EXPECT_EQ(tree()->selectedKey(), 1);
}

// ---------------------------------------------------------------- edit category

TEST_F(CategoryEditorTest, RenameRewritesTheOwnBooksTheRowAndTheListRowsOfThoseBooksWhereverTheyStand)
{
    TForm_EditCategory* form = Form_EditCategory;
    // The list shows every book, then is re-sorted by title: the category's
    // own books are no longer its first rows, and "Inner" shows the same old
    // name under another category.
    clickCategory(fiction);
    clickCategory(1);
    ASSERT_EQ(list()->rowCount(), 5);
    // Sorting by title in report view moves the category's own books away from the top rows, so
    // the rename must find them wherever they stand.
    list()->setViewStyle(BookListView::ViewStyle::Report);
    clickColumn(ColTitle);
    ASSERT_EQ(column(ColTitle).front(), QStringLiteral("Novel B"));
    // The details panel shows one of the category's books.
    clickRow(rowOfTitle(QStringLiteral("Novel A")));
    ASSERT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Category->text(), QStringLiteral("Fiction"));
    ASSERT_TRUE(tree()->selectKey(fiction));

    Open(form);
    // The form takes its id and old name from the selected node; the old name is read-only, and
    // "Edit" waits for a new name.
    EXPECT_EQ(form->EditCategory_ID, fiction);
    EXPECT_EQ(form->Edit_Category_OldName->text(), QStringLiteral("Fiction"));
    EXPECT_TRUE(form->Edit_Category_OldName->isReadOnly());
    EXPECT_EQ(QApplication::focusWidget(), form->Edit_Category_NewName);
    EXPECT_FALSE(form->Button_Edit->isEnabled());
    QTest::keyClicks(form->Edit_Category_NewName, QStringLiteral(" Fiction & Co "));
    EXPECT_TRUE(form->Button_Edit->isEnabled());
    form->Button_Edit->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(prompt.shown().empty());

    const QString renamed = QStringLiteral(" Fiction & Co ");
    EXPECT_EQ(CategoryName(fiction), renamed);
    EXPECT_EQ(tree()->textOf(fiction), renamed);
    EXPECT_TRUE(tree()->isReadOnly());
    EXPECT_EQ(Form_Main->Panel_Category->ADO_Category.fieldByName(QStringLiteral("Category_Name")).asString(), renamed);
    // The rename goes by key: the sub-category and its book keep the old name "Fiction".
    EXPECT_EQ(CategoryName(inner), QStringLiteral("Fiction"));
    for (qint64 book : {novelA, novelB}) {
        EXPECT_EQ(BookCategoryName(book), renamed);
        EXPECT_EQ(ListedCategory(book), renamed);
    }
    // The book of the sub-category keeps its name, stored and listed.
    EXPECT_EQ(BookCategoryName(innerBook), QStringLiteral("Fiction"));
    EXPECT_EQ(ListedCategory(innerBook), QStringLiteral("Fiction"));
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Category_ID=") + QString::number(fiction)), 2);
    // The list shows the new name exactly twice, once for each of fiction's own books.
    EXPECT_EQ(column(ColCategory).count(renamed), 2);
    EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Category->text(), renamed);
}

TEST_F(CategoryEditorTest, RenameOfACategoryWithoutBooksTouchesOnlyItsRow)
{
    TForm_EditCategory* form = Form_EditCategory;
    clickCategory(poetry);
    const QStringList categories = column(ColCategory);
    Open(form);
    EXPECT_EQ(form->Edit_Category_OldName->text(), QStringLiteral("Poetry"));
    form->Edit_Category_NewName->setText(QStringLiteral("Verse"));
    form->Button_Edit->click();
    EXPECT_EQ(CategoryName(poetry), QStringLiteral("Verse"));
    EXPECT_EQ(tree()->textOf(poetry), QStringLiteral("Verse"));
    EXPECT_EQ(column(ColCategory), categories);
    // No book row takes the new name when the category has no books.
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Category_Name=?1"), {QStringLiteral("Verse")}),
              0);
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(CategoryEditorTest, AFailureAnywhereInARenameLeavesEverythingAsItWas)
{
    TForm_EditCategory* form = Form_EditCategory;
    auto connection = SharedConnectionOf(CatalogueConnectionString());
    struct Injection {
        const char* where;
        const char* make;
        const char* undo;
    };
    // Three points of failure: the second book's update, after the first book has already changed;
    // the category row's update; and the commit. The third case relies on a deferred foreign key:
    // foreign keys are switched on, and the temporary trigger inserts 42 into a table whose anchor
    // table stays empty. Each write goes through, and the constraint fails only when the
    // transaction commits. The undo text drops the trigger and tables and switches the check off
    // again.
    const Injection injections[] = {
        {"the second book",
         "CREATE TRIGGER refuse BEFORE UPDATE ON Book WHEN old.Book_Title='Novel B' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         "DROP TRIGGER refuse;"},
        {"the category row",
         "CREATE TRIGGER refuse BEFORE UPDATE ON Category BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         "DROP TRIGGER refuse;"},
        // Every write goes through; the commit finds a broken constraint.
        {"the commit",
         "PRAGMA foreign_keys=ON;"
         "CREATE TEMP TABLE anchor(id INTEGER PRIMARY KEY);"
         "CREATE TEMP TABLE dangling(anchor_id INTEGER REFERENCES anchor(id) DEFERRABLE INITIALLY DEFERRED);"
         "CREATE TEMP TRIGGER refuse AFTER UPDATE ON main.Category BEGIN INSERT INTO dangling VALUES (42); END;",
         "DROP TRIGGER temp.refuse; DROP TABLE temp.dangling; DROP TABLE temp.anchor; PRAGMA foreign_keys=OFF;"},
    };
    clickCategory(fiction);
    // Four rows: fiction's two books plus the books of its sub-categories Inner and Crime.
    ASSERT_EQ(list()->rowCount(), 4);
    for (const Injection& injection : injections) {
        SCOPED_TRACE(injection.where);
        connection->exec(injection.make);
        Open(form);
        form->Edit_Category_NewName->setText(QStringLiteral("Renamed"));
        form->Button_Edit->click();
        EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 1u);
        // take() clears the prompts already recorded, so that each injection's check counts only
        // its own error.
        prompt.take();
        EXPECT_TRUE(form->isVisible());
        // After the failure no transaction may still be open on the shared connection.
        EXPECT_FALSE(connection->inTransaction());

        EXPECT_EQ(CategoryName(fiction), QStringLiteral("Fiction"));
        EXPECT_EQ(tree()->textOf(fiction), QStringLiteral("Fiction"));
        EXPECT_EQ(tree()->selectedKey(), fiction);
        EXPECT_EQ(Form_Main->Panel_Category->ADO_Category.fieldByName(QStringLiteral("Category_Name")).asString(),
                  QStringLiteral("Fiction"));
        EXPECT_TRUE(tree()->isReadOnly());
        for (qint64 book : {novelA, novelB}) {
            EXPECT_EQ(BookCategoryName(book), QStringLiteral("Fiction"));
            EXPECT_EQ(ListedCategory(book), QStringLiteral("Fiction"));
        }
        // The injection is undone and the form cancelled before the next case.
        connection->exec(injection.undo);
        form->Button_Cancel->click();
    }

    // Nothing was left half-done: the same rename goes through now.
    Open(form);
    form->Edit_Category_NewName->setText(QStringLiteral("Renamed"));
    form->Button_Edit->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(CategoryName(fiction), QStringLiteral("Renamed"));
    EXPECT_EQ(BookCategoryName(novelB), QStringLiteral("Renamed"));
    EXPECT_EQ(ListedCategory(novelA), QStringLiteral("Renamed"));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(CategoryEditorTest, TheOldNamePassesTheFocusOnAndNoCategoryMeansNoChange)
{
    TForm_EditCategory* form = Form_EditCategory;
    Open(form);
    // A mouse click on the read-only old name hands the focus on to the new name.
    form->Edit_Category_OldName->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit_Category_NewName);
    form->Button_Cancel->setFocus();
    // Tab from "Cancel" wraps round to the new name, skipping the old one.
    QTest::keyClick(form->Button_Cancel, Qt::Key_Tab); // round from the last button
    EXPECT_EQ(QApplication::focusWidget(), form->Edit_Category_NewName);
    QTest::keyClicks(form->Edit_Category_NewName, QStringLiteral(" "));
    // A single blank counts as a name and enables "Edit"; "Cancel" then leaves the root's name as
    // it was.
    EXPECT_TRUE(form->Button_Edit->isEnabled()); // a blank is a name
    form->Button_Cancel->click();
    EXPECT_EQ(CategoryName(1), QStringLiteral("All Category"));

    // Shown with no category selected: nothing to rename.
    tree()->selectionModel()->clear();
    Open(form);
    // With no selection the id is 0 and "Edit" stays disabled even after a name is typed.
    EXPECT_EQ(form->EditCategory_ID, 0);
    EXPECT_EQ(form->Edit_Category_OldName->text(), QString());
    QTest::keyClicks(form->Edit_Category_NewName, QStringLiteral("Nothing"));
    EXPECT_FALSE(form->Button_Edit->isEnabled());
    form->Button_Edit->click();
    EXPECT_TRUE(form->isVisible());
    form->Button_Cancel->click();
    EXPECT_EQ(CountRows(QStringLiteral("select * from Category where Category_Name=?1"), {QStringLiteral("Nothing")}),
              0);
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(CategoryEditorTest, TheMainWindowOpensBothForms)
{
    for (const char* command : {"ToolButton_Newcategory", "AddaCategory1", "NewCategory1"}) {
        SCOPED_TRACE(command);
        const QString name = QStringLiteral("From ") + QLatin1String(command);
        // The lambda is queued for the event loop, so it fills in and submits the form while
        // trigger() is showing it. The row check after trigger() depends on it having run.
        QTimer::singleShot(0, [name] {
            Form_NewCategory->Edit_Category->setText(name);
            Form_NewCategory->Button_Add->click();
        });
        action(command)->trigger();
        EXPECT_EQ(CountRows(QStringLiteral("select * from Category where Category_Name=?1"), {name}), 1);
    }
    for (const char* command : {"ToolButton_Editcategory", "EditaCategory1", "EditaCategory2"}) {
        SCOPED_TRACE(command);
        // Crime is selected on every pass, and each edit command must be enabled while it is.
        clickCategory(crime);
        ASSERT_TRUE(action(command)->isEnabled());
        const QString name = QStringLiteral("Crime from ") + QLatin1String(command);
        QTimer::singleShot(0, [name] {
            Form_EditCategory->Edit_Category_NewName->setText(name);
            Form_EditCategory->Button_Edit->click();
        });
        action(command)->trigger();
        EXPECT_EQ(CategoryName(crime), name);
        // Moving to poetry makes the next click on crime a fresh change of selection.
        clickCategory(poetry); // the next click on Crime is a new one
    }
    // "Cancel" writes nothing.
    QTimer::singleShot(0, [] {
        Form_NewCategory->Edit_Category->setText(QStringLiteral("Cancelled"));
        Form_NewCategory->Button_Cancel->click();
    });
    action("NewCategory1")->trigger();
    EXPECT_EQ(CountRows(QStringLiteral("select * from Category where Category_Name=?1"), {QStringLiteral("Cancelled")}),
              0);
    EXPECT_TRUE(prompt.shown().empty());
}

// ---------------------------------------------------------------- all five dialogs

TEST_F(CategoryEditorTest, EveryDialogShowsItsTextsWhole)
{
    ASSERT_TRUE(tree()->selectKey(fiction));
    // Each dialog is paired with the caption its header band must show.
    const std::pair<QDialog*, const char*> dialogs[] = {
        {Form_NewCategory, "New Category :"},
        {Form_EditCategory, "Edit a Category :"},
        {Form_Publisher, "Publisher :"},
        {Form_Author, "Author :"},
        {Form_Friend, "Friend :"},
    };
    for (const auto& [dialog, heading] : dialogs) {
        SCOPED_TRACE(heading);
        Open(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Tomekeep"));
        // The header band is found by its object name, "LMDFill1".
        const auto* band = dialog->findChild<HeaderBand*>(QStringLiteral("LMDFill1"));
        ASSERT_TRUE(band);
        EXPECT_EQ(band->caption(), QLatin1String(heading));
        // The band must be at least as wide as its size hint, so the caption is not cut off.
        EXPECT_GE(band->width(), band->sizeHint().width());
        // Fixed size: the layout gives every control at least what it asks for.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        ExpectNothingClipped(dialog);
        // reject() closes each dialog before the next one is shown.
        dialog->reject();
    }
    EXPECT_TRUE(prompt.shown().empty());
}
