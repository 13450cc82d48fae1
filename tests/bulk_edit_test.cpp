// Setting fields of many books at once: only the fields ticked, on every
// selected book, all of them or none; the list and the details panel follow.

#include "book_editor/category_chooser.h"
#include "bulk_edit/book_changes.h"
#include "bulk_edit/bulkeditform.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/vocabularies.h"
#include "main_window/book_list.h"
#include "main_window/category_tree.h"
#include "main_window_fixture.h"
#include "test_support.h"
#include "transfer/book_transfer.h"
#include "widgets/date_picker.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Tests add their books and categories before calling createForms, so the main window's first load
// already shows them.
class BulkEditTest : public MainWindowFixture {
protected:
    void SetUp() override { makeCatalogue(); }

    // Helpers and the code under test share one connection to the catalogue. A SQLite TEMP trigger
    // exists only on the connection that created it, so the refusing triggers below reach the
    // application's writes only through this shared connection.
    static std::shared_ptr<Connection> connection() { return SharedConnectionOf(CatalogueConnectionString()); }
    // One column of every book, in key order.
    static QStringList stored(const char* column)
    {
        QStringList all;
        Statement rows(*connection(),
                       QStringLiteral("SELECT %1 FROM Book ORDER BY Book_ID").arg(QLatin1String(column)));
        while (rows.step())
            all << (rows.columnKind(0) == Statement::Kind::Null ? QStringLiteral("<null>") : rows.columnString(0));
        return all;
    }
    static qint64 book(const QString& title, const QString& author)
    {
        // Files the book under the root category (key 1, "All Category") in the no-loan state,
        // with a fixed publisher that tests check was left alone, and returns the new book's key.
        return AddBook({{QStringLiteral("Book_Title"), title},
                        {QStringLiteral("Book_Author"), author},
                        {QStringLiteral("Book_Publisher"), QStringLiteral("Orbit")},
                        {QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
                        {QStringLiteral("Book_Category_Name"), QStringLiteral("All Category")},
                        {QStringLiteral("Book_Onloan"), QLatin1String(kLoanNone)}});
    }
    // Opens the form on the selected books through the list's menu, lets
    // `fill` work in it, and returns whether it was shown.
    bool edit(const std::function<void()>& fill)
    {
        bool shown = false;
        // The trigger below does not return until the form is closed, so the work is queued on a
        // zero-delay timer that fires inside the form's own event loop.
        QTimer::singleShot(0, [&] {
            shown = true;
            fill();
            // Closes the form if fill left it open, for instance after a refused OK, so that
            // trigger can return instead of waiting on a form nobody will close.
            if (Form_BulkEdit->isVisible())
                Form_BulkEdit->Button_BulkCancel->click();
        });
        // This is the list's context-menu command; the Edit menu's twin is EditSelectedBooks1.
        action("EditSelectedBooks2")->trigger();
        return shown;
    }
};

} // namespace

// Two of three books are selected. Each filled field lands on both of them; the middle book keeps
// its author and its NULL fields, unfilled columns stay as they were, and the list and filter see
// the new texts without a reload.
TEST_F(BulkEditTest, TheTickedFieldsAreSetOnEverySelectedBookAndTheListFollows)
{
    book(QStringLiteral("Alpha"), QStringLiteral("Ann"));
    book(QStringLiteral("Beta"), QStringLiteral("Bob"));
    book(QStringLiteral("Gamma"), QStringLiteral("Cid"));
    createForms();
    action("ToolButton_Details")->trigger();

    // Off with none or one book selected, on with two, in both menus.
    QAction* menuItem = action("EditSelectedBooks1");
    QAction* contextItem = action("EditSelectedBooks2");
    ASSERT_TRUE(Form_Main->PopupMenu_ListView_Book->actions().contains(contextItem));
    // With nothing selected the command starts disabled.
    EXPECT_FALSE(contextItem->isEnabled());
    clickRow(rowOfTitle(QStringLiteral("Alpha")));
    // One selected book is not enough for a bulk edit.
    EXPECT_FALSE(menuItem->isEnabled());
    clickRow(rowOfTitle(QStringLiteral("Gamma")), Qt::ControlModifier);
    ASSERT_TRUE(menuItem->isEnabled());
    ASSERT_TRUE(contextItem->isEnabled());

    QString said;
    bool okAtFirst = true;
    ASSERT_TRUE(edit([&] {
        // These are read before any typing: the count label and whether OK is enabled before any
        // field is ticked, which the test expects to be off.
        said = Form_BulkEdit->Label_BulkCount->text();
        okAtFirst = Form_BulkEdit->Button_BulkOk->isEnabled();
        // Typing into a field ticks it; a loan with its friend and day.
        TypeInto(Form_BulkEdit->BulkEdit_Author->lineEdit(), QStringLiteral("Ursula Le Guin"));
        // The stored value is compared with ReadingStateValues().at(1) below, not with a literal,
        // so this stays tied to the combo's list.
        Form_BulkEdit->BulkEdit_IsReaded->setCurrentIndex(1);
        TypeInto(Form_BulkEdit->BulkEdit_Onloan->lineEdit(), QLatin1String(kLoanOut));
        TypeInto(Form_BulkEdit->BulkEdit_Friend->lineEdit(), QStringLiteral("Zoë"));
        Form_BulkEdit->BulkEdit_OnloanDate->setDate(QDate(2026, 12, 3));
        Form_BulkEdit->Button_BulkOk->click();
    }));
    EXPECT_TRUE(said.contains(QStringLiteral(" 2 selected books"))) << said.toStdString();
    EXPECT_FALSE(okAtFirst);
    const QString readState = ReadingStateValues().at(1);
    // Rows are in key order (Alpha, Beta, Gamma), and only Alpha and Gamma were selected.
    EXPECT_EQ(stored("Book_Author"), QStringList({"Ursula Le Guin", "Bob", "Ursula Le Guin"}));
    // Beta's reading state stays NULL, not an empty text, since it was never written.
    EXPECT_EQ(stored("Book_IsReaded"), QStringList({readState, "<null>", readState}));
    EXPECT_EQ(stored("Book_Onloan"), QStringList({"Loan Out", "No Onloan", "Loan Out"}));
    EXPECT_EQ(stored("Book_Friend"), QStringList({"Zoë", "<null>", "Zoë"}));
    // Only the first ten characters, the date part, are compared, since the stored text may carry
    // more after them.
    EXPECT_EQ(stored("Book_OnloanDate")[0].left(10), QStringLiteral("2026-12-03"));
    // Fields not ticked stay.
    EXPECT_EQ(stored("Book_Publisher"), QStringList({"Orbit", "Orbit", "Orbit"}));
    EXPECT_EQ(stored("Book_Language"), QStringList({"<null>", "<null>", "<null>"}));
    // The list's rows, and the filter finds the books by the new friend.
    EXPECT_EQ(column(ColAuthor), QStringList({"Ursula Le Guin", "Bob", "Ursula Le Guin"}));
    EXPECT_EQ(column(ColOnloan), QStringList({"Loan Out", "No Onloan", "Loan Out"}));
    // The filter is typed in lower case and without the diaeresis, and it is expected to match the
    // friend name written with one.
    Form_Main->findChild<QLineEdit*>(QStringLiteral("Edit_Filter"))->setText(QStringLiteral("zoe"));
    EXPECT_EQ(column(ColTitle), QStringList({"Alpha", "Gamma"}));
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 0);
}

// Filling a field ticks it, and each case writes on top of the previous ones on the same two
// books, so each case checks only its own column and the author that no case touches.
TEST_F(BulkEditTest, EachFieldAloneIsSetAndAnEmptyChoiceIsAskedFor)
{
    const qint64 other = AddCategory(QStringLiteral("Novels"), 1);
    book(QStringLiteral("Alpha"), QStringLiteral("Ann"));
    book(QStringLiteral("Beta"), QStringLiteral("Bob"));
    createForms();
    action("ToolButton_Details")->trigger();
    struct Case {
        const char* column;
        std::function<void()> fill;
        QString expected;
    };
    // Language takes non-ASCII text. Category is picked by key and writes both the key and name
    // columns. Choosing the no-loan state is expected to leave Book_Friend NULL.
    const Case cases[] = {
        {"Book_Publisher", [] { TypeInto(Form_BulkEdit->BulkEdit_Publisher->lineEdit(), QStringLiteral("Tor")); },
         QStringLiteral("Tor")},
        {"Book_Language", [] { TypeInto(Form_BulkEdit->BulkEdit_Language->lineEdit(), QStringLiteral("Русский")); },
         QStringLiteral("Русский")},
        {"Book_Review", [] { Form_BulkEdit->BulkEdit_Review->setCurrentIndex(2); }, RatingValues().at(2)},
        {"Book_Category_Name", [other] { Form_BulkEdit->BulkEdit_Category->pick(other); }, QStringLiteral("Novels")},
        // A state of no loan leaves friend and date alone.
        {"Book_Onloan", [] { Form_BulkEdit->BulkEdit_Onloan->setCurrentIndex(0); }, LoanStateValues().at(0)},
    };
    for (const Case& field : cases) {
        // The selection is rebuilt for every case, so each one starts with exactly the first two
        // rows selected.
        list()->selectOnly(0);
        clickRow(1, Qt::ControlModifier);
        ASSERT_TRUE(edit([&] {
            field.fill();
            Form_BulkEdit->Button_BulkOk->click();
        })) << field.column;
        EXPECT_EQ(stored(field.column), QStringList({field.expected, field.expected})) << field.column;
        EXPECT_EQ(stored("Book_Author"), QStringList({"Ann", "Bob"})) << field.column;
    }
    // The category case wrote the key column as well as the name; it is checked once all cases
    // have run.
    EXPECT_EQ(stored("Book_Category_ID"), QStringList({QString::number(other), QString::number(other)}));
    EXPECT_EQ(stored("Book_Friend"), QStringList({"<null>", "<null>"}));

    // A category ticked but not picked, a loan with nobody: said, nothing written.
    list()->selectOnly(0);
    clickRow(1, Qt::ControlModifier);
    // There are two refusals in one form: a ticked category with nothing picked, then, once that
    // is unticked, a lent-in state with no friend. Each OK shows its message, keeps the form open
    // and writes nothing.
    ASSERT_TRUE(edit([&] {
        Form_BulkEdit->CheckBox_BulkCategory->setChecked(true);
        Form_BulkEdit->Button_BulkOk->click();
        Form_BulkEdit->CheckBox_BulkCategory->setChecked(false);
        Form_BulkEdit->BulkEdit_Onloan->setCurrentIndex(LoanStateValues().indexOf(QLatin1String(kLoanIn)));
        Form_BulkEdit->Button_BulkOk->click();
    }));
    EXPECT_EQ(prompt.texts(QStringLiteral("message")),
              QStringList(
                  {"Pick the category to move the books to.", "Type or pick the friend the books are borrowed from."}));
    // The books are still in the no-loan state, since the refused lent-in choice reached neither
    // book.
    EXPECT_EQ(stored("Book_Onloan"), QStringList({"No Onloan", "No Onloan"}));
}

// The trigger refuses updates of the second book only, yet the first book's move and author must
// not stay either. The edit is all or nothing, and the list keeps showing all three rows.
TEST_F(BulkEditTest, BooksMovedOutOfTheListedCategoryLeaveTheListAndAFailureChangesNone)
{
    const qint64 shelf = AddCategory(QStringLiteral("Shelf"), 1);
    const qint64 attic = AddCategory(QStringLiteral("Attic"), 1);
    AddBookIn(QStringLiteral("One"), shelf, QStringLiteral("Shelf"));
    const qint64 two = AddBookIn(QStringLiteral("Two"), shelf, QStringLiteral("Shelf"));
    AddBookIn(QStringLiteral("Three"), shelf, QStringLiteral("Shelf"));
    createForms();
    action("ToolButton_Details")->trigger();
    clickCategory(shelf);
    ASSERT_EQ(column(ColTitle), QStringList({"One", "Two", "Three"}));

    // The engine refuses the second book: neither moves, and it is said.
    connection()->exec(("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON Book WHEN OLD.Book_ID = " +
                        QByteArray::number(two) + " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                           .constData());
    // Selects One and Two and moves them to Attic with a new author in the same edit. It is used
    // twice: once refused, once allowed.
    auto move = [&] {
        list()->selectOnly(rowOfTitle(QStringLiteral("One")));
        clickRow(rowOfTitle(QStringLiteral("Two")), Qt::ControlModifier);
        return edit([&] {
            Form_BulkEdit->BulkEdit_Category->pick(attic);
            TypeInto(Form_BulkEdit->BulkEdit_Author->lineEdit(), QStringLiteral("Moved"));
            Form_BulkEdit->Button_BulkOk->click();
        });
    };
    ASSERT_TRUE(move());
    // The refused edit gives a single error message.
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    EXPECT_EQ(stored("Book_Category_Name"), QStringList({"Shelf", "Shelf", "Shelf"}));
    EXPECT_EQ(stored("Book_Author"), QStringList({"<null>", "<null>", "<null>"}));
    EXPECT_EQ(column(ColTitle), QStringList({"One", "Two", "Three"}));
    connection()->exec("DROP TRIGGER refuse");

    ASSERT_TRUE(move());
    EXPECT_EQ(stored("Book_Category_Name"), QStringList({"Attic", "Attic", "Shelf"}));
    EXPECT_EQ(stored("Book_Category_ID"),
              QStringList({QString::number(attic), QString::number(attic), QString::number(shelf)}));
    // Shelf is the listed category, so the two moved books leave the list at once, without a click
    // on the tree.
    EXPECT_EQ(column(ColTitle), QStringList{"Three"});
    clickCategory(attic);
    EXPECT_EQ(column(ColTitle), QStringList({"One", "Two"}));
    EXPECT_EQ(column(ColAuthor), QStringList({"Moved", "Moved"}));
}

// Calls SetBookColumns directly. It throws DatabaseError for a column name it does not know and
// for a column named twice, and writes nothing. A missing key and a repeated key are passed over.
// change.before holds, for each book changed, its old values with their kinds, so NULL is kept
// apart from text.
TEST_F(BulkEditTest, TheChangeKeepsWhatEachBookHeldAndRefusesAFieldOfItsOwn)
{
    const qint64 empty = book(QStringLiteral("Alpha"), QString());
    const qint64 named = book(QStringLiteral("Beta"), QStringLiteral("Bob"));
    {
        Statement nulled(*connection(), QStringLiteral("UPDATE Book SET Book_Author=NULL WHERE Book_ID=?1"));
        nulled.bindInt64(1, empty);
        nulled.step();
    }
    // Unknown columns never reach the statement; nothing is written.
    EXPECT_THROW(SetBookColumns(connection(), {named}, {{QStringLiteral("Book_Title=''--"), QStringLiteral("x")}}),
                 DatabaseError);
    EXPECT_THROW(SetBookColumns(connection(), {named},
                                {{QStringLiteral("Book_Author"), QStringLiteral("x")},
                                 {QStringLiteral("Book_Author"), QStringLiteral("y")}}),
                 DatabaseError);
    // Both refused calls left the authors as they were.
    EXPECT_EQ(stored("Book_Author"), QStringList({"<null>", "Bob"}));

    // A book that is gone is passed over; the others keep what they held.
    const BooksChange change = SetBookColumns(connection(), {named, 999, empty, named},
                                              {{QStringLiteral("Book_Author"), QStringLiteral("Ann")}});
    EXPECT_EQ(stored("Book_Author"), QStringList({"Ann", "Ann"}));
    ASSERT_EQ(change.before.size(), 2u);
    // The book created first, which has the smaller key, comes first, although the other key was
    // passed first.
    EXPECT_EQ(change.before[0].book, empty);
    // values[0] is the old value of the first and only column set.
    EXPECT_EQ(change.before[0].values[0].kind, StoredValue::Kind::Null);
    EXPECT_EQ(change.before[1].book, named);
    EXPECT_EQ(change.before[1].values[0].kind, StoredValue::Kind::Text);
    EXPECT_EQ(change.before[1].values[0].bytes, QByteArray("Bob"));
}

TEST_F(BulkEditTest, BooksDraggedOntoACategoryMoveThereButNotOntoTheRootOrWhereTheyAre)
{
    const qint64 shelf = AddCategory(QStringLiteral("Shelf"), 1);
    const qint64 attic = AddCategory(QStringLiteral("Attic"), 1);
    AddBookIn(QStringLiteral("One"), shelf, QStringLiteral("Shelf"));
    AddBookIn(QStringLiteral("Two"), shelf, QStringLiteral("Shelf"));
    AddBookIn(QStringLiteral("Three"), shelf, QStringLiteral("Shelf"));
    createForms();
    action("ToolButton_Details")->trigger();
    clickCategory(shelf);
    list()->selectOnly(rowOfTitle(QStringLiteral("One")));
    clickRow(rowOfTitle(QStringLiteral("Three")), Qt::ControlModifier);

    // What the list hands a drag: the selected books' keys.
    const std::unique_ptr<QMimeData> data(
        list()->model()->mimeData(list()->currentView()->selectionModel()->selectedIndexes()));
    ASSERT_TRUE(data);
    EXPECT_EQ(BookKeysOf(data.get()).size(), 2u);
    CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
    // Over the node, then dropped there; whether the node took the drag.
    auto dragOnto = [&](qint64 key) {
        const QPoint at = tree->visualRect(tree->indexOfKey(key)).center();
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &drop);
        // The move comes once the drag has ended.
        QApplication::processEvents();
        return move.isAccepted();
    };
    // Key 1 is the root category, and the tree is expected to ignore a drag over it.
    EXPECT_FALSE(dragOnto(1));
    EXPECT_TRUE(dragOnto(shelf));
    // Dropped onto the category the books are already in: the drop is accepted, yet nothing is
    // stored, the list keeps its rows and no status message appears.
    EXPECT_EQ(stored("Book_Category_Name"), QStringList({"Shelf", "Shelf", "Shelf"}));
    EXPECT_EQ(column(ColTitle), QStringList({"One", "Two", "Three"}));
    EXPECT_TRUE(Form_Main->statusBar()->currentMessage().isEmpty());

    EXPECT_TRUE(dragOnto(attic));
    EXPECT_EQ(stored("Book_Category_Name"), QStringList({"Attic", "Shelf", "Attic"}));
    EXPECT_EQ(stored("Book_Category_ID"),
              QStringList({QString::number(attic), QString::number(shelf), QString::number(attic)}));
    // Only Two is still listed under Shelf.
    EXPECT_EQ(column(ColTitle), QStringList{"Two"});
    EXPECT_EQ(Form_Main->statusBar()->currentMessage(), QStringLiteral("2 books moved to \"Attic\"."));
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 0);
}

// A move is recorded for undo, then its source category is deleted. Taking the move back files the
// book under the root category (key 1), says so in the status bar, and asks nothing.
TEST_F(BulkEditTest, AMoveTakenBackAfterItsCategoryWasDeletedFilesTheBookAtTheTop)
{
    const qint64 children = AddCategory(QStringLiteral("Children"), 1);
    const qint64 history = AddCategory(QStringLiteral("History"), 1);
    AddBookIn(QStringLiteral("Otto and the Paper Boat"), children, QStringLiteral("Children"));
    AddBookIn(QStringLiteral("Rome"), history, QStringLiteral("History"));
    createForms();
    action("ToolButton_Details")->trigger();
    CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;

    // Dragged from Children to History.
    clickCategory(children);
    list()->selectOnly(rowOfTitle(QStringLiteral("Otto and the Paper Boat")));
    const std::unique_ptr<QMimeData> data(
        list()->model()->mimeData(list()->currentView()->selectionModel()->selectedIndexes()));
    ASSERT_TRUE(data);
    // The same enter, move and drop sequence as a user's drop onto History.
    const QPoint at = tree->visualRect(tree->indexOfKey(history)).center();
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    QApplication::processEvents();
    ASSERT_EQ(stored("Book_Category_ID"), QStringList({QString::number(history), QString::number(history)}));

    // Children, empty now, deleted.
    clickCategory(history);
    clickCategory(children);
    prompt.questionAnswers = {true};
    action("ToolButton_Delcategory")->trigger();
    ASSERT_FALSE(tree->hasNode(children));
    prompt.take();

    // Taken back: at the top, as a deletion taken back files such books, and said.
    QAction* undo = action("Undo1");
    // Undo still offers the move; the category deletion did not take its place.
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    // Rome was not part of the move and keeps History.
    EXPECT_EQ(stored("Book_Category_ID"), QStringList({"1", QString::number(history)}));
    EXPECT_EQ(stored("Book_Category_Name"), QStringList({"All Category", "History"}));
    EXPECT_EQ(Form_Main->statusBar()->currentMessage(),
              QStringLiteral("The move of 1 book was taken back. 1 book filed under \"All Category\": "
                             "their category was deleted since."));
    // The undo showed no prompt of any kind.
    EXPECT_TRUE(prompt.shown().empty());
    clickCategory(1);
    EXPECT_TRUE(column(ColTitle).contains(QStringLiteral("Otto and the Paper Boat")));
}

// UndoBooksChange first checks each book against what the change wrote. If one book differs, it
// throws DatabaseError naming that book's title and restores none. A book deleted since is
// skipped, and the others get back their exact old values, NULL as NULL.
TEST_F(BulkEditTest, AChangeIsTakenBackWholeUnlessABookWasChangedSince)
{
    const qint64 first = book(QStringLiteral("Alpha"), QStringLiteral("Ann"));
    const qint64 second = book(QStringLiteral("Beta"), QString());
    const qint64 third = book(QStringLiteral("Gamma"), QStringLiteral("Cid"));
    {
        Statement nulled(*connection(), QStringLiteral("UPDATE Book SET Book_Author=NULL WHERE Book_ID=?1"));
        nulled.bindInt64(1, second);
        nulled.step();
    }
    // Book_Review is set to an empty QString. Setting the third book back to '' below makes it
    // match again, which shows the change stored an empty text there.
    const std::vector<ColumnText> set = {{QStringLiteral("Book_Author"), QStringLiteral("Ursula")},
                                         {QStringLiteral("Book_Review"), QString()}};
    const BooksChange change = SetBookColumns(connection(), {first, second, third}, set);
    ASSERT_EQ(stored("Book_Author"), QStringList({"Ursula", "Ursula", "Ursula"}));

    // One book changed since: refused, naming it, and nothing is taken back.
    {
        // A review the change did not write, so the third book no longer matches.
        Statement edit(*connection(), QStringLiteral("UPDATE Book SET Book_Review='5' WHERE Book_ID=?1"));
        edit.bindInt64(1, third);
        edit.step();
    }
    try {
        UndoBooksChange(connection(), change);
        // Reached only when no exception was thrown.
        ADD_FAILURE() << "an undo over a changed book went through";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("\"Gamma\" was changed since")))
            << error.what();
    }
    // Not even the two unchanged books were restored.
    EXPECT_EQ(stored("Book_Author"), QStringList({"Ursula", "Ursula", "Ursula"}));

    // Set back as the change left it, and a book deleted since: the others
    // get again exactly what they held, an empty field as empty.
    {
        // The third book matches again, and deleting the first leaves one book for the undo to
        // skip.
        Statement edit(*connection(), QStringLiteral("UPDATE Book SET Book_Review='' WHERE Book_ID=?1"));
        edit.bindInt64(1, third);
        edit.step();
        Statement gone(*connection(), QStringLiteral("DELETE FROM Book WHERE Book_ID=?1"));
        gone.bindInt64(1, first);
        gone.step();
    }
    UndoBooksChange(connection(), change);
    // Two books remain, in key order: the second back to NULL and the third back to its own
    // author.
    EXPECT_EQ(stored("Book_Author"), QStringList({"<null>", "Cid"}));
    EXPECT_EQ(stored("Book_Review"), QStringList({"<null>", "<null>"}));
}

// Undo holds only the latest change. Its text names the kind of change and the book count, a newer
// move replaces an earlier edit, a refused undo keeps the change, and a successful undo disables
// the action and resets its text.
TEST_F(BulkEditTest, EditUndoNamesTheLastChangeAndTakesItBackOnce)
{
    const qint64 shelf = AddCategory(QStringLiteral("Shelf"), 1);
    const qint64 attic = AddCategory(QStringLiteral("Attic"), 1);
    AddBookIn(QStringLiteral("One"), shelf, QStringLiteral("Shelf"));
    AddBookIn(QStringLiteral("Two"), shelf, QStringLiteral("Shelf"));
    AddBookIn(QStringLiteral("Three"), shelf, QStringLiteral("Shelf"));
    createForms();
    action("ToolButton_Details")->trigger();
    QAction* undo = action("Undo1");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));

    clickCategory(shelf);
    list()->selectOnly(0);
    clickRow(1, Qt::ControlModifier);
    ASSERT_TRUE(edit([&] {
        TypeInto(Form_BulkEdit->BulkEdit_Author->lineEdit(), QStringLiteral("Ursula"));
        Form_BulkEdit->Button_BulkOk->click();
    }));
    ASSERT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo edit of 2 books"));

    // A move replaces it as the change to take back.
    Form_Main->TreeView_CategoryDragDrop(attic,
                                         {list()->text(rowOfTitle(QStringLiteral("Three")), ColId).toLongLong()});
    // Calling the drop handler directly records the move as the change to take back, in place of
    // the edit.
    EXPECT_EQ(undo->text(), QStringLiteral("Undo move of 1 book"));
    EXPECT_EQ(stored("Book_Category_Name"), QStringList({"Shelf", "Shelf", "Attic"}));

    // The book changed since: refused and said; the change stays to take back.
    Statement moved(*connection(),
                    QStringLiteral("UPDATE Book SET Book_Category_Name='Cellar' WHERE Book_Title='Three'"));
    // The book's category name no longer matches what the move wrote, so the next undo is refused.
    moved.step();
    undo->trigger();
    ASSERT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(prompt.texts(QStringLiteral("error"))[0].contains(QStringLiteral("\"Three\" was changed since")));
    EXPECT_TRUE(undo->isEnabled());
    Statement back(*connection(),
                   QStringLiteral("UPDATE Book SET Book_Category_Name='Attic' WHERE Book_Title='Three'"));
    back.step();

    undo->trigger();
    // Only the move is undone; the earlier edit's authors stay, since the move replaced it.
    EXPECT_EQ(stored("Book_Category_Name"), QStringList({"Shelf", "Shelf", "Shelf"}));
    EXPECT_EQ(stored("Book_Author"), QStringList({"Ursula", "Ursula", "<null>"}));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_EQ(Form_Main->statusBar()->currentMessage(), QStringLiteral("The move of 1 book was taken back."));
    // qWaitFor processes events until the list shows all three rows again or it times out.
    ASSERT_TRUE(QTest::qWaitFor([this] { return column(ColTitle).size() == 3; }));

    // An edit taken back: every row shows its own text again, where it stands.
    list()->selectOnly(rowOfTitle(QStringLiteral("Two")));
    clickRow(rowOfTitle(QStringLiteral("Three")), Qt::ControlModifier);
    ASSERT_TRUE(edit([&] {
        TypeInto(Form_BulkEdit->BulkEdit_Author->lineEdit(), QStringLiteral("Le Guin"));
        Form_BulkEdit->Button_BulkOk->click();
    }));
    ASSERT_EQ(column(ColAuthor), QStringList({"Ursula", "Le Guin", "Le Guin"}));
    undo->trigger();
    EXPECT_EQ(stored("Book_Author"), QStringList({"Ursula", "Ursula", "<null>"}));
    // The author column shows an empty text where the database holds NULL.
    EXPECT_EQ(column(ColAuthor), QStringList({"Ursula", "Ursula", ""}));

    // The books deleted meanwhile: nothing changes, so nothing is offered
    // to take back.
    list()->selectOnly(rowOfTitle(QStringLiteral("One")));
    clickRow(rowOfTitle(QStringLiteral("Two")), Qt::ControlModifier);
    // The books are deleted behind the list's back after being selected, so the edit finds no row
    // to change.
    Statement gone(*connection(), QStringLiteral("DELETE FROM Book WHERE Book_Title IN ('One', 'Two')"));
    gone.step();
    ASSERT_TRUE(edit([&] {
        TypeInto(Form_BulkEdit->BulkEdit_Author->lineEdit(), QStringLiteral("Nobody"));
        Form_BulkEdit->Button_BulkOk->click();
    }));
    // Since no book changed, no change is recorded and Undo stays disabled.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
}

TEST_F(BulkEditTest, AfterCtrlZTheCommandsFollowTheRowsStillSelected)
{
    // Twenty books selected with the mouse, edited at once from the Edit
    // menu, the edit taken back with Ctrl+Z from elsewhere in the window:
    // the rows stay selected, the list has the keyboard again, and the
    // commands follow the selection, the Delete key included.
    for (int i = 0; i < 20; ++i)
        book(QStringLiteral("Book %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Ann"));
    createForms();
    action("ToolButton_Details")->trigger();
    clickRow(0);
    // A click followed by a Shift-click selects the whole range of 20 rows.
    clickRow(19, Qt::ShiftModifier);
    ASSERT_EQ(list()->selectedRows().size(), 20u);
    bool shown = false;
    // The timer here only reads the form's visibility and submits. OK must close the form by
    // itself, or trigger would not return.
    QTimer::singleShot(0, [&] {
        shown = Form_BulkEdit->isVisible();
        TypeInto(Form_BulkEdit->BulkEdit_Author->lineEdit(), QStringLiteral("Ursula"));
        Form_BulkEdit->Button_BulkOk->click();
    });
    action("EditSelectedBooks1")->trigger();
    ASSERT_TRUE(shown);
    ASSERT_EQ(stored("Book_Author"), QStringList(20, QStringLiteral("Ursula")));
    // The desktop gives the window back its activation once the form is
    // gone; the user has gone on to the tree before taking the edit back.
    QApplication::setActiveWindow(Form_Main);
    // Waits until the window system reports the main window active before moving focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form_Main));
    CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
    tree->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tree->hasFocus());

    // Ctrl+Z goes to the tree, not the list, so the shortcut has to work from elsewhere in the
    // window.
    QTest::keyClick(tree, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored("Book_Author"), QStringList(20, QStringLiteral("Ann")));
    // The 20 rows are still selected after the undo, and the status label counts them.
    EXPECT_EQ(list()->selectedRows().size(), 20u);
    EXPECT_TRUE(Form_Main->findChild<QLabel*>(QStringLiteral("StatusBar_Main_Count"))
                    ->text()
                    .contains(QStringLiteral("20 selected")));
    for (const char* command : {"EditSelectedBooks1", "EditSelectedBooks2", "Delete1", "Delete2",
                                "ToolButton_Deletebook"})
        EXPECT_TRUE(action(command)->isEnabled()) << command;
    // Commands for a single book stay off while many books are selected.
    for (const char* command : {"EditaBook1", "LendBook1"})
        EXPECT_FALSE(action(command)->isEnabled()) << command;
    // The undo gives keyboard focus back to the list, which is why the Delete key below reaches
    // it.
    EXPECT_TRUE(list()->currentView()->hasFocus());
    prompt.questionAnswers.push_back(false); // the books stay
    QTest::keyClick(list()->currentView(), Qt::Key_Delete);
    // The question names all 20 books.
    EXPECT_EQ(prompt.texts(QStringLiteral("question")), QStringList({DeleteBooksQuestion(20)}));
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book")), 20);
}

// A friend typed into the bulk form joins the Friend table only if no entry matches it, ignoring
// case and surrounding blanks. The books store the text trimmed, in the case it was typed.
TEST_F(BulkEditTest, AFriendGivenToTheBooksJoinsTheFriendListOnceAndUndoTakesItBack)
{
    book(QStringLiteral("Alpha"), QStringLiteral("Ann"));
    book(QStringLiteral("Beta"), QStringLiteral("Bob"));
    {
        Statement add(*connection(), QStringLiteral("INSERT INTO Friend (Friend_Name) VALUES ('Priya')"));
        add.step();
    }
    createForms();
    action("ToolButton_Details")->trigger();
    // Reads friend names in key order, so a new name is expected at the end.
    const auto friends = [] {
        QStringList names;
        Statement rows(*connection(), QStringLiteral("SELECT Friend_Name FROM Friend ORDER BY Friend_ID"));
        while (rows.step())
            names << rows.columnString(0);
        return names;
    };
    const auto lendTo = [this](const QString& name) {
        list()->selectOnly(rowOfTitle(QStringLiteral("Alpha")));
        clickRow(rowOfTitle(QStringLiteral("Beta")), Qt::ControlModifier);
        return edit([&] {
            TypeInto(Form_BulkEdit->BulkEdit_Onloan->lineEdit(), QLatin1String(kLoanOut));
            TypeInto(Form_BulkEdit->BulkEdit_Friend->lineEdit(), name);
            Form_BulkEdit->Button_BulkOk->click();
        });
    };
    ASSERT_TRUE(lendTo(QStringLiteral("Anna Schmidt")));
    EXPECT_EQ(stored("Book_Friend"), QStringList({"Anna Schmidt", "Anna Schmidt"}));
    // The new friend is appended after the existing one.
    EXPECT_EQ(friends(), QStringList({"Priya", "Anna Schmidt"}));
    // The list's names are matched without regard to case and blanks around them.
    ASSERT_TRUE(lendTo(QStringLiteral("priya ")));
    EXPECT_EQ(friends(), QStringList({"Priya", "Anna Schmidt"}));
    // Undo takes back the change; the friend it added goes when no book gives it.
    ASSERT_TRUE(lendTo(QStringLiteral("Carl")));
    EXPECT_EQ(friends(), QStringList({"Priya", "Anna Schmidt", "Carl"}));
    action("Undo1")->trigger();
    // Undoing the last lend restores the previous lend's text: trimmed but in the case typed, not
    // the list's "Priya".
    EXPECT_EQ(stored("Book_Friend"), QStringList({"priya", "priya"}));
    EXPECT_EQ(friends(), QStringList({"Priya", "Anna Schmidt"}));
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 0);
}

// Control characters in a pasted or typed value are not stored. The line break between two words
// ends up as one blank, the trailing tab goes, and the CSV export contains none of them.
TEST_F(BulkEditTest, ControlCharactersPastedIntoAFieldAreNotStoredNorExported)
{
    book(QStringLiteral("Alpha"), QStringLiteral("Ann"));
    book(QStringLiteral("Beta"), QStringLiteral("Bob"));
    createForms();
    action("ToolButton_Details")->trigger();
    list()->selectOnly(rowOfTitle(QStringLiteral("Alpha")));
    clickRow(rowOfTitle(QStringLiteral("Beta")), Qt::ControlModifier);
    const QString pasted = QStringLiteral("Ursula") + QChar(0) + QStringLiteral("\a Le\r\nGuin");
    ASSERT_TRUE(edit([&] {
        QLineEdit* author = Form_BulkEdit->BulkEdit_Author->lineEdit();
        QApplication::clipboard()->setText(pasted);
        author->setFocus();
        QTest::keyClick(author, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(author->text(), pasted); // the box holds what was pasted
        TypeInto(Form_BulkEdit->BulkEdit_Publisher->lineEdit(), QStringLiteral("Tor\t"));
        Form_BulkEdit->Button_BulkOk->click();
    }));
    EXPECT_EQ(stored("Book_Author"), QStringList({"Ursula Le Guin", "Ursula Le Guin"}));
    EXPECT_EQ(stored("Book_Publisher"), QStringList({"Tor", "Tor"}));
    EXPECT_EQ(column(ColAuthor), QStringList({"Ursula Le Guin", "Ursula Le Guin"}));

    // The export writes no control character either.
    ExportRequest request;
    // The export is written into the test's own temporary folder.
    request.csvPath = folder.path(QStringLiteral("books.csv"));
    ExportBooks(CatalogueConnectionString(), request);
    const QByteArray bytes = ReadWholeFile(request.csvPath);
    EXPECT_TRUE(bytes.contains("Ursula Le Guin"));
    // The char overload of contains looks for a single zero byte.
    EXPECT_FALSE(bytes.contains('\0'));
    EXPECT_FALSE(bytes.contains('\a'));
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 0);
}
