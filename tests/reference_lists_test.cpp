/*
 * Exercises the Publisher, Author and Friend list forms by clicking and typing into them, then
 * compares what they show with what the catalogue store holds. The forms share one base type, so
 * most tests loop over `kFamily` and differ only in the table, names and columns each entry
 * carries. The helpers read and write the store through their own `Dataset`, outside the forms, to
 * seed rows and to check results. `SetUp` builds the catalogue, and each test calls `createForms`
 * after seeding and before `open`. The fixture's `prompt` gives scripted answers to questions and
 * records every question and error shown. SQL triggers on the shared connection make chosen
 * inserts, updates or deletes fail, so the tests can check that a failed write leaves every row
 * and record as it was.
 */
#include "book_editor/editbookform.h"
#include "book_editor/newbookform.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "main_window_fixture.h"
#include "reference_lists/authorform.h"
#include "reference_lists/friendform.h"
#include "reference_lists/publisherform.h"
#include "widgets/header_band.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

// One form of the family and what tells it apart.
struct Family {
    // The family's table name, which also prefixes its column names, as `Column` shows.
    const char* table;
    // A function rather than a pointer, because `kFamily` is built before `createForms` sets the
    // global forms; each call returns whatever the global holds at that moment.
    std::function<ReferenceListForm*()> form;
    const char* listName;              // the list's object name
    const char* openers[2];            // toolbar button and menu item
    const char* bookColumn;            // the book column its names feed
    // The Friend entry holds -1, and `expectListed` then checks nothing in the main list for it.
    int listColumn;                    // the main window's list column showing it (-1: none)
    // A pointer to member, applied as `Form_Main->Panel_ViewBook->*family.detail` to reach the
    // family's field in the details panel.
    QLineEdit* ViewBookPanel::*detail; // the details panel's field showing it
};

// The order is relied on: index 0 is Publisher, 1 is Author and 2 is Friend. Tests that pick one
// entry name its table in trigger SQL and its column in `column(ColPublisher)` or
// `column(ColAuthor)`.
const Family kFamily[] = {
    {"Publisher",
     [] { return static_cast<ReferenceListForm*>(Form_Publisher); },
     "ListView_Publisher",
     {"ToolButton_Publisher", "Publisher1"},
     "Book_Publisher",
     ColPublisher,
     &ViewBookPanel::Edit_ViewBook_Publisher},
    {"Author",
     [] { return static_cast<ReferenceListForm*>(Form_Author); },
     "ListView_Author",
     {"ToolButton_Author", "Author1"},
     "Book_Author",
     ColAuthor,
     &ViewBookPanel::Edit_ViewBook_Author},
    {"Friend",
     [] { return static_cast<ReferenceListForm*>(Form_Friend); },
     "ListView_Friend",
     {"ToolButton_Friend", "Friend1"},
     "Book_Friend",
     -1,
     &ViewBookPanel::Edit_ViewBook_Friend},
};

QString Table(const Family& family)
{
    // The result is the table name as a `QString`, used in SQL text and in the titles the forms
    // are expected to show.
    return QLatin1String(family.table);
}

QString Column(const Family& family, const char* role)
{
    // Joins the table and the role with an underscore; for example, the Author family with "ID"
    // gives "Author_ID".
    return Table(family) + QLatin1Char('_') + QLatin1String(role);
}

// Appends an entry straight into the table; its key.
qint64 AddEntry(const Family& family, const QString& name, const QString& memo = QString())
{
    // Uses a fresh dataset on the catalogue connection, so a form that is already showing does not
    // see this row until it reads the table again.
    Dataset rows(CatalogueConnectionString());
    rows.setCommandText(QStringLiteral("select * from ") + Table(family));
    rows.open();
    rows.append();
    rows.fieldByName(Column(family, "Name")).setAsString(name);
    rows.fieldByName(Column(family, "Memo")).setAsString(memo);
    // `post` writes the appended row. If the write fails, this returns no key that the tests
    // check.
    rows.post();
    // Reads the key from the current row after `post`, which relies on the posted row carrying the
    // key the store assigned. The text is converted to a number, so the key can be compared with
    // `%1` arguments later.
    return rows.fieldByName(Column(family, "ID")).asString().toLongLong();
}

// The table's rows in store order, as "key:name:memo".
QStringList Entries(const Family& family)
{
    Dataset rows(CatalogueConnectionString());
    rows.setCommandText(QStringLiteral("select * from ") + Table(family));
    rows.open();
    QStringList entries;
    // There is no "order by", so rows come in the order the store returns them. Tests index into
    // the result by position, for example entries 2 to 4 being the three added names.
    for (; !rows.eof(); rows.next())
        entries << rows.fieldByName(Column(family, "ID")).asString() + QLatin1Char(':') +
                       rows.fieldByName(Column(family, "Name")).asString() + QLatin1Char(':') +
                       rows.fieldByName(Column(family, "Memo")).asString();
    return entries;
}

// How many books hold exactly this name in the family's book column.
int BooksNamed(const Family& family, const QString& name)
{
    // The name is bound as `?1` and compared with `=`, so "ann" and "Ann " do not count as "Ann".
    // The rename test relies on this.
    return CountRows(QStringLiteral("select * from Book where %1=?1").arg(QLatin1String(family.bookColumn)), {name});
}

// `count` books titled "<title> 1", "<title> 2"... naming `name` in the
// family's book column, written at once.
void AddBooksNaming(const Family& family, const QString& name, int count, const QString& title)
{
    // Numbering starts at 1. For example, `count` 2 with title "Publisher Ann" gives "Publisher
    // Ann 1" and "Publisher Ann 2", the titles `rowOfTitle` later looks up.
    for (int i = 1; i <= count; ++i)
        AddBook({{QStringLiteral("Book_Title"), QStringLiteral("%1 %2").arg(title).arg(i)},
                 {QLatin1String(family.bookColumn), name}});
}

class ReferenceListTest : public MainWindowFixture {
protected:
    // Only the catalogue is built here, not the forms, so a test can add rows that the forms read
    // when they are first created.
    void SetUp() override { makeCatalogue(); }

    // Shows the form as the program does (its show step runs), not modally.
    ReferenceListForm* open(const Family& family)
    {
        ReferenceListForm* form = family.form();
        form->show();
        // The form must be the active window, or key clicks and focus changes would go elsewhere.
        // `EXPECT_TRUE` is used because an `ASSERT` cannot return a value from this helper.
        QApplication::setActiveWindow(form);
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        return form;
    }

    // The list's rows as "name:key", in list order.
    static QStringList Rows(const ReferenceListForm* form)
    {
        QStringList rows;
        // Column 0 holds the name and column 1 the key. This is the reverse of `Entries`, which
        // puts the key first, and the tests build expected strings to match each.
        for (int i = 0; i < form->List->topLevelItemCount(); ++i)
            rows << form->List->topLevelItem(i)->text(0) + QLatin1Char(':') + form->List->topLevelItem(i)->text(1);
        return rows;
    }
    static QStringList Selected(const ReferenceListForm* form)
    {
        QStringList names;
        // Returns the selected rows' names only, in the order `selectedRows` gives them.
        for (QTreeWidgetItem* row : form->List->selectedRows())
            names << row->text(0);
        return names;
    }

    // A mouse click on a row of the list (with modifiers, e.g. Ctrl), or on
    // the empty part below the rows when row is -1.
    static void Click(ReferenceListForm* form, int row, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* viewport = form->List->viewport();
        // For -1 the point is 20 pixels in and 5 above the viewport's bottom edge. That point is
        // empty only while the rows do not reach that far, which holds for the few rows these
        // tests use.
        const QPoint at = row < 0 ? QPoint(20, viewport->height() - 5)
                                  : form->List->visualItemRect(form->List->topLevelItem(row)).center();
        QTest::mouseClick(viewport, Qt::LeftButton, modifiers, at);
    }

    // An empty key from `loadedKey` means no record is loaded on the Edit page.
    static bool Loaded(const ReferenceListForm* form) { return !form->loadedKey().isEmpty(); }

    // Loads a row, gives it a new name and presses "Update", with `answer`
    // ready for the question that comes; what was shown.
    std::vector<ScriptedPrompt::Shown> rename(ReferenceListForm* form, int row, const QString& name, bool answer)
    {
        // The click loads the row. `setText` then changes the name without key events, unlike
        // `keyClicks`.
        Click(form, row);
        form->Edit_Edit_Name->setText(name);
        // A single answer is queued. It is only used if the form asks; a name no book uses asks
        // nothing.
        prompt.questionAnswers = {answer};
        form->Button_Edit_Update->click();
        // `take` hands back what was shown and also clears it, as the later
        // `prompt.shown().empty()` checks rely on.
        return prompt.take();
    }
    static QString Question(const std::vector<ScriptedPrompt::Shown>& shown)
    {
        // Returns the first question's text and ignores errors. If no question came, it returns an
        // empty string.
        for (const ScriptedPrompt::Shown& item : shown)
            if (item.kind == QLatin1String("question"))
                return item.text;
        return QString();
    }
};

} // namespace

// Checks the captions and titles of all three forms as first opened, and that Delete and Update
// start disabled.
TEST_F(ReferenceListTest, EachFormStartsEmptyOnTheEditPageWithItsOwnNames)
{
    // The forms are created once for the whole test and opened one after another.
    createForms();
    for (const Family& family : kFamily) {
        SCOPED_TRACE(family.table);
        ReferenceListForm* form = open(family);
        EXPECT_EQ(form->objectName(), QStringLiteral("Form_") + Table(family));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Tomekeep"));
        EXPECT_EQ(form->findChild<QWidget*>(QLatin1String(family.listName)), form->List);
        // The caption carries a space and a colon after the table name.
        EXPECT_EQ(form->LMDFill1->caption(), Table(family) + QStringLiteral(" :"));
        EXPECT_EQ(form->List->topLevelItemCount(), 0);
        EXPECT_EQ(form->PageControl_Action->currentWidget(), form->TabSheet_Edit);
        EXPECT_EQ(form->GroupBox_Details->title(), Table(family) + QStringLiteral(" Details"));
        // The trailing spaces are part of the expected button texts.
        EXPECT_EQ(form->Button_Add->text(), QStringLiteral("New    "));
        EXPECT_EQ(form->Button_Close->text(), QStringLiteral("Close  "));
        EXPECT_EQ(form->Button_Add_Add->text(), QStringLiteral("Add  "));
        EXPECT_FALSE(form->Button_Delete->isEnabled());
        EXPECT_FALSE(form->Button_Edit_Update->isEnabled());

        // Nothing is loaded: a typed name does not open "Update".
        QTest::keyClicks(form->Edit_Edit_Name, QStringLiteral("typed"));
        EXPECT_FALSE(form->Button_Edit_Update->isEnabled());
        form->Button_Close->click();
        // "Close" hides the form rather than only deactivating it.
        EXPECT_FALSE(form->isVisible());
    }
    EXPECT_TRUE(prompt.shown().empty());
}

// Adds three names through the Add page and checks how they are stored and listed.
TEST_F(ReferenceListTest, AddedEntriesGoLastUnselectedEachWithItsOwnKeyAsTyped)
{
    const Family& family = kFamily[0];
    AddEntry(family, QStringLiteral("Zed"));
    AddEntry(family, QStringLiteral("Amy"));
    createForms();
    ReferenceListForm* form = open(family);
    ASSERT_EQ(Rows(form).size(), 2);
    // "Zed" was stored before "Amy" and is listed first, so the list keeps store order.
    EXPECT_TRUE(Rows(form)[0].startsWith(QStringLiteral("Zed:"))); // store order, not sorted

    // Rows selected before "New    " stay selected; "Delete" closes.
    Click(form, 0);
    ASSERT_TRUE(form->Button_Delete->isEnabled());

    // A padded name twice and a blank-only name: they are stored exactly as typed, with no
    // trimming, and the duplicate is not refused.
    const QStringList names = {QStringLiteral(" Dup "), QStringLiteral(" Dup "), QStringLiteral("   ")};
    for (const QString& name : names) {
        form->Button_Add->click();
        EXPECT_EQ(form->PageControl_Action->currentWidget(), form->TabSheet_Add);
        EXPECT_EQ(form->GroupBox_Details->title(), QStringLiteral("Add a New Publisher"));
        EXPECT_EQ(form->Edit_Add_Name->text(), QString());
        EXPECT_FALSE(form->Button_Add_Add->isEnabled());
        EXPECT_FALSE(form->Button_Delete->isEnabled());
        QTest::keyClicks(form->Edit_Add_Name, name);
        // Even three spaces are enough to enable "Add  ".
        EXPECT_TRUE(form->Button_Add_Add->isEnabled());
        form->Memo_Add_Memo->setPlainText(QStringLiteral("first line\nsecond line"));
        form->Button_Add_Add->click();

        EXPECT_EQ(form->PageControl_Action->currentWidget(), form->TabSheet_Edit);
        EXPECT_EQ(form->GroupBox_Details->title(), QStringLiteral("Publisher Details"));
        EXPECT_EQ(form->Edit_Edit_Name->text(), QString());
        EXPECT_EQ(form->Memo_Edit_Memo->toPlainText(), QString());
        EXPECT_FALSE(form->Button_Delete->isEnabled());
        EXPECT_FALSE(form->Button_Edit_Update->isEnabled());
        // While the Edit page shows, the Add page still holds the last name typed; the next "New
        // " empties it, as the check above shows.
        EXPECT_EQ(form->Edit_Add_Name->text(), name); // the Add page keeps it until the next "New    "
    }
    const QStringList entries = Entries(family);
    // Two seeded entries plus three added ones make five.
    ASSERT_EQ(entries.size(), 5);
    const QStringList rows = Rows(form);
    ASSERT_EQ(rows.size(), 5);
    // Stored rows 2 to 4 pair with `names` 0 to 2, so `i - 2` picks the name typed for each. The
    // memo's line break is kept in the store.
    for (int i = 2; i < 5; ++i) {
        const QString key = entries[i].section(QLatin1Char(':'), 0, 0);
        EXPECT_EQ(entries[i], key + QLatin1Char(':') + names[i - 2] + QStringLiteral(":first line\nsecond line"));
        EXPECT_EQ(rows[i], names[i - 2] + QLatin1Char(':') + key);
    }
    EXPECT_NE(rows[2], rows[3]); // the same name twice: two keys
    // The row selected before the three adds is still the only one selected.
    EXPECT_EQ(Selected(form), QStringList{QStringLiteral("Zed")});

    // The new row loads with its key, and changes alone.
    Click(form, 3);
    EXPECT_EQ(form->loadedKey(), entries[3].section(QLatin1Char(':'), 0, 0));
    form->Edit_Edit_Name->setText(QStringLiteral("Second"));
    form->Button_Edit_Update->click();
    EXPECT_EQ(Entries(family)[2].section(QLatin1Char(':'), 1, 1), QStringLiteral(" Dup "));
    EXPECT_EQ(Entries(family)[3].section(QLatin1Char(':'), 1, 1), QStringLiteral("Second"));
    EXPECT_TRUE(prompt.shown().empty());
}

// Runs for each family and checks which record Update writes when the selection and the loaded
// record differ.
TEST_F(ReferenceListTest, AClickLoadsTheRowAndUpdateWritesOnlyTheLoadedRecord)
{
    for (const Family& family : kFamily) {
        SCOPED_TRACE(family.table);
        const qint64 first = AddEntry(family, QStringLiteral("First"), QStringLiteral("memo one"));
        const qint64 second = AddEntry(family, QStringLiteral("Second"), QStringLiteral("memo two"));
        AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Named")},
                 {QLatin1String(family.bookColumn), QStringLiteral("First")}});
        // The forms are created on the first pass only, and later passes reuse them. Books from
        // earlier passes stay in the store but name other columns.
        if (!Form_Main)
            createForms();
        ReferenceListForm* form = open(family);
        // The name shown comes from the row, the memo from the record.
        {
            // Renames the first record in the store while the form is open. The name the form
            // shows still comes from its list row, and the memo comes from the record.
            Dataset rows(CatalogueConnectionString());
            rows.setCommandText(
                QStringLiteral("select * from %1 where %2=%3").arg(Table(family), Column(family, "ID")).arg(first));
            rows.open();
            rows.edit();
            rows.fieldByName(Column(family, "Name")).setAsString(QStringLiteral("Renamed behind"));
            rows.post();
        }
        Click(form, 0);
        EXPECT_EQ(form->Edit_Edit_Name->text(), QStringLiteral("First"));
        EXPECT_EQ(form->Memo_Edit_Memo->toPlainText(), QStringLiteral("memo one"));
        EXPECT_TRUE(form->Button_Delete->isEnabled());
        EXPECT_TRUE(form->Button_Edit_Update->isEnabled());
        // An empty name disables Update, while a single space enables it again.
        form->Edit_Edit_Name->clear();
        EXPECT_FALSE(form->Button_Edit_Update->isEnabled());
        QTest::keyClicks(form->Edit_Edit_Name, QStringLiteral(" "));
        EXPECT_TRUE(form->Button_Edit_Update->isEnabled()); // a blank is a name

        // The keyboard moves the selection to the second row without a
        // click: "Update" still writes the loaded record, and its row.
        form->List->setFocus();
        QTest::keyClick(form->List, Qt::Key_Down);
        ASSERT_EQ(Selected(form), QStringList{QStringLiteral("Second")});
        form->Edit_Edit_Name->setText(QStringLiteral("First, changed"));
        form->Memo_Edit_Memo->setPlainText(QStringLiteral("new memo"));
        form->Button_Edit_Update->click();
        // The first record gets the new name and memo, even though the second row is selected.
        EXPECT_EQ(Entries(family), (QStringList{QStringLiteral("%1:First, changed:new memo").arg(first),
                                                QStringLiteral("%1:Second:memo two").arg(second)}));
        EXPECT_EQ(Rows(form), (QStringList{QStringLiteral("First, changed:%1").arg(first),
                                           QStringLiteral("Second:%1").arg(second)}));
        // After Update the Edit page is emptied and Delete and Update are disabled, but the record
        // stays loaded.
        EXPECT_EQ(form->Edit_Edit_Name->text(), QString());
        EXPECT_EQ(form->Memo_Edit_Memo->toPlainText(), QString());
        EXPECT_FALSE(form->Button_Delete->isEnabled());
        EXPECT_FALSE(form->Button_Edit_Update->isEnabled());

        // The record just written stays loaded: a new name writes it again.
        QTest::keyClicks(form->Edit_Edit_Name, QStringLiteral("Once more"));
        ASSERT_TRUE(form->Button_Edit_Update->isEnabled());
        form->Button_Edit_Update->click();
        // The memo box was emptied after the last update, so this second write stores an empty
        // memo.
        EXPECT_EQ(Entries(family)[0], QStringLiteral("%1:Once more:").arg(first));

        // The book keeps the name it stored.
        EXPECT_EQ(CountRows(QStringLiteral("select * from Book where %1=?1").arg(QLatin1String(family.bookColumn)),
                            {QStringLiteral("First")}),
                  1);
        form->Button_Close->click();
    }
    EXPECT_TRUE(prompt.shown().empty());
}

// Checks that clicking the empty part of the list clears the selection but keeps the loaded
// record.
TEST_F(ReferenceListTest, AClickBesideTheRowsClosesDeleteAndKeepsTheEditPage)
{
    const Family& family = kFamily[1];
    AddEntry(family, QStringLiteral("Only"), QStringLiteral("kept memo"));
    createForms();
    ReferenceListForm* form = open(family);
    Click(form, 0);
    ASSERT_TRUE(form->Button_Delete->isEnabled());
    // Clicking below the rows clears the selection and disables Delete, but the Edit page keeps
    // the name, the memo and Update.
    Click(form, -1);
    EXPECT_TRUE(Selected(form).isEmpty());
    EXPECT_FALSE(form->Button_Delete->isEnabled());
    EXPECT_EQ(form->Edit_Edit_Name->text(), QStringLiteral("Only"));
    EXPECT_EQ(form->Memo_Edit_Memo->toPlainText(), QStringLiteral("kept memo"));
    EXPECT_TRUE(form->Button_Edit_Update->isEnabled());

    // Nothing selected, the loaded record is written all the same; its row follows.
    form->Edit_Edit_Name->setText(QStringLiteral("Only, renamed"));
    form->Button_Edit_Update->click();
    // The row of the loaded record takes the new name, even with nothing selected.
    EXPECT_EQ(Rows(form)[0].section(QLatin1Char(':'), 0, 0), QStringLiteral("Only, renamed"));
    EXPECT_EQ(Entries(family)[0].section(QLatin1Char(':'), 1), QStringLiteral("Only, renamed:kept memo"));

    // A click beside the rows from the Add page only closes "Delete".
    form->Button_Add->click();
    Click(form, -1);
    EXPECT_EQ(form->PageControl_Action->currentWidget(), form->TabSheet_Add);
    EXPECT_TRUE(prompt.shown().empty());
}

// Friend family: four names, one of them used by a book.
TEST_F(ReferenceListTest, DeleteRemovesEverySelectedRowTopFirstAndUnloadsTheEditPage)
{
    const Family& family = kFamily[2];
    QStringList keys;
    for (const char* name : {"A", "B", "C", "D"})
        keys << QString::number(AddEntry(family, QLatin1String(name)));
    AddBook(
        {{QStringLiteral("Book_Title"), QStringLiteral("Lent")}, {QStringLiteral("Book_Friend"), QStringLiteral("C")}});
    createForms();
    ReferenceListForm* form = open(family);
    // Row 2 ("C") is clicked, then row 0 ("A") is added with Ctrl, giving a selection of two with
    // "A" loaded.
    Click(form, 2);
    Click(form, 0, Qt::ControlModifier); // the first selected row is loaded
    ASSERT_EQ(Selected(form), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(form->Edit_Edit_Name->text(), QStringLiteral("A"));
    // One answer is enough, because only "C" is used by a book and the question covers the whole
    // selection.
    prompt.questionAnswers = {true}; // a book names C
    form->Button_Delete->click();
    // The question names only the used name with its book count, then asks about all selected
    // names at once.
    EXPECT_EQ(prompt.texts(QStringLiteral("question")),
              QStringList{QStringLiteral("\"C\" is used by 1 book.\n\n"
                                         "Delete the 2 selected names all the same? The books keep their names.")});

    EXPECT_EQ(Rows(form), (QStringList{QStringLiteral("B:") + keys[1], QStringLiteral("D:") + keys[3]}));
    EXPECT_EQ(Entries(family), (QStringList{keys[1] + QStringLiteral(":B:"), keys[3] + QStringLiteral(":D:")}));
    EXPECT_TRUE(Selected(form).isEmpty());
    EXPECT_FALSE(form->Button_Delete->isEnabled());
    EXPECT_EQ(form->Edit_Edit_Name->text(), QString());
    // After the delete nothing is loaded, so typing a name cannot enable Update and no record can
    // be written or created.
    EXPECT_FALSE(Loaded(form));
    QTest::keyClicks(form->Edit_Edit_Name, QStringLiteral("no record"));
    EXPECT_FALSE(form->Button_Edit_Update->isEnabled()); // nothing is written, nothing created
    EXPECT_EQ(Entries(family).size(), 2);
    // Books keep the name of a deleted friend.
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Friend=?1"), {QStringLiteral("C")}), 1);
}

// Publisher family, with a delete trigger that refuses only the row named 'B'.
TEST_F(ReferenceListTest, AFailedDeleteLeavesEveryRowAndRecord)
{
    const Family& family = kFamily[0];
    for (const char* name : {"A", "B", "C"})
        AddEntry(family, QLatin1String(name));
    createForms();
    SharedConnectionOf(CatalogueConnectionString())
        ->exec("CREATE TRIGGER refuse BEFORE DELETE ON Publisher WHEN old.Publisher_Name='B' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ReferenceListForm* form = open(family);
    Click(form, 0);
    // Shift-click from row 0 to row 2 selects all three rows.
    Click(form, 2, Qt::ShiftModifier);
    ASSERT_EQ(Selected(form).size(), 3);
    form->Button_Delete->click();
    // The refusal reaches the user as exactly one error, and its text carries the trigger's
    // message.
    ASSERT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(prompt.texts(QStringLiteral("error"))[0].contains(QStringLiteral("refused")));
    // The deletes go together or not at all: A, deleted before B failed, is back.
    EXPECT_EQ(Entries(family).size(), 3);
    QStringList names;
    for (const QString& row : Rows(form))
        names << row.section(QLatin1Char(':'), 0, 0);
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The rows, the selection and the loaded record are all back as they were before the press.
    EXPECT_EQ(Selected(form), names);
    EXPECT_TRUE(Loaded(form)); // A is still loaded

    // Once the store allows it, the same press finishes the job.
    SharedConnectionOf(CatalogueConnectionString())->exec("DROP TRIGGER refuse;");
    // With the trigger dropped, the selection still held from before makes the same button delete
    // all three.
    form->Button_Delete->click();
    EXPECT_EQ(form->List->topLevelItemCount(), 0);
    EXPECT_TRUE(Entries(family).isEmpty());
}

// Author family, with an insert trigger that refuses every insert.
TEST_F(ReferenceListTest, AFailedAddLeavesNoRowAndKeepsWhatWasTyped)
{
    const Family& family = kFamily[1];
    createForms();
    SharedConnectionOf(CatalogueConnectionString())
        ->exec("CREATE TRIGGER refuse BEFORE INSERT ON Author BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ReferenceListForm* form = open(family);
    form->Button_Add->click();
    QTest::keyClicks(form->Edit_Add_Name, QStringLiteral("Refused"));
    form->Button_Add_Add->click();
    ASSERT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    EXPECT_EQ(form->List->topLevelItemCount(), 0);
    // The form stays on the Add page with the typed name, so pressing "Add  " again retries it.
    EXPECT_EQ(form->PageControl_Action->currentWidget(), form->TabSheet_Add);
    EXPECT_EQ(form->Edit_Add_Name->text(), QStringLiteral("Refused"));
    SharedConnectionOf(CatalogueConnectionString())->exec("DROP TRIGGER refuse;");
    // No new "New    " press is needed: the second press adds the kept name.
    form->Button_Add_Add->click();
    EXPECT_EQ(Entries(family).size(), 1);
    EXPECT_EQ(form->List->topLevelItemCount(), 1);
}

// Opens each form through its toolbar button and its menu item in turn.
TEST_F(ReferenceListTest, TheMainWindowOpensEachFormAndEachShowingReadsTheTableAgain)
{
    createForms();
    for (const Family& family : kFamily) {
        for (const char* opener : family.openers) {
            SCOPED_TRACE(opener);
            const QString name = QStringLiteral("via ") + QLatin1String(opener);
            // A fresh entry is added before each opening, so the new last row shows that the table
            // was read again.
            AddEntry(family, name);
            QStringList shown;
            // `trigger()` returns only after the form closes. The zero-delay timer fires inside
            // the form's own event loop, records the rows and closes it. If the form never ran its
            // loop, `shown` would stay empty and the `ASSERT` would stop the test.
            QTimer::singleShot(0, [&family, &shown] {
                ReferenceListForm* form = family.form();
                shown = Rows(form);
                form->Button_Close->click();
            });
            action(opener)->trigger();
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_TRUE(shown.back().startsWith(name + QLatin1Char(':')));
            // The list shows every stored row: one after the first opener and two after the
            // second.
            EXPECT_EQ(shown.size(), Entries(family).size());
        }
    }
    EXPECT_TRUE(prompt.shown().empty());
}

// Checks that the book forms list the names as they are now, and that a book keeps its stored
// names.
TEST_F(ReferenceListTest, TheBookFormsOfferTheListsAsTheyAreNowAndBooksKeepTheirNames)
{
    for (const Family& family : kFamily) {
        // Per family, "Kept" is row 0 and "Leaving" is row 1.
        AddEntry(family, QStringLiteral("Kept"));
        AddEntry(family, QStringLiteral("Leaving"));
    }
    // The book names "Leaving" in all three columns.
    const qint64 book = AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Stored names")},
                                 {QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
                                 {QStringLiteral("Book_Category_Name"), QStringLiteral("All Category")},
                                 {QStringLiteral("Book_Author"), QStringLiteral("Leaving")},
                                 {QStringLiteral("Book_Publisher"), QStringLiteral("Leaving")},
                                 {QStringLiteral("Book_Friend"), QStringLiteral("Leaving")},
                                 {QStringLiteral("Book_Onloan"), QStringLiteral("Loan Out")}});
    createForms();

    // Through each list form: "Leaving" goes (though the book names it), "Arrived" comes.
    for (const Family& family : kFamily) {
        ReferenceListForm* form = open(family);
        Click(form, 1);
        // The book uses "Leaving", so each delete asks once, and the answer is yes.
        prompt.questionAnswers = {true};
        form->Button_Delete->click();
        EXPECT_EQ(prompt.take().size(), 1u);
        form->Button_Add->click();
        QTest::keyClicks(form->Edit_Add_Name, QStringLiteral("Arrived"));
        form->Button_Add_Add->click();
        form->Button_Close->click();
    }
    auto items = [](const QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    };
    // "Leaving" has gone and "Arrived" was added last, in store order.
    const QStringList now = {QStringLiteral("Kept"), QStringLiteral("Arrived")};

    Form_NewBook->show();
    EXPECT_EQ(items(Form_NewBook->NewBook_Author), now);
    EXPECT_EQ(items(Form_NewBook->NewBook_Publisher), now);
    EXPECT_EQ(items(Form_NewBook->NewBook_Friend), now);
    Form_NewBook->Button_Cancel->click();

    // The edit form offers the same and shows, and stores back, the book's own names.
    list()->selectionModel()->clearSelection();
    list()->selectRow(0);
    Form_EditBook->show();
    for (QComboBox* box :
         {Form_EditBook->EditBook_Author, Form_EditBook->EditBook_Publisher, Form_EditBook->EditBook_Friend}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_EQ(items(box), now);
        // "Leaving" is shown even though it is no longer offered in the list.
        EXPECT_EQ(box->currentText(), QStringLiteral("Leaving"));
    }
    // Saving the book stores "Leaving" back in each column rather than replacing it with an
    // offered name.
    Form_EditBook->Button_Edit->click();
    for (const Family& family : kFamily) {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(book));
        rows.open();
        EXPECT_EQ(rows.fieldByName(QLatin1String(family.bookColumn)).asString(), QStringLiteral("Leaving"));
    }

    // Changed again: the next showing offers the change.
    AddEntry(kFamily[1], QStringLiteral("Latest"));
    Form_NewBook->show();
    EXPECT_EQ(items(Form_NewBook->NewBook_Author), now + QStringList{QStringLiteral("Latest")});
    Form_NewBook->Button_Cancel->click();
    EXPECT_TRUE(prompt.shown().empty());
}

// ---------------------------------------------------------------- names that books use

TEST_F(ReferenceListTest, UpdateOffersToRenameTheBooksThatUseTheNameAndTheMainWindowFollows)
{
    // Per family, two books name "Ann" exactly, one names "ann", one names "Ann " and one names
    // "Bob".
    for (const Family& family : kFamily) {
        const QString table = Table(family);
        AddEntry(family, QStringLiteral("Ann"), QStringLiteral("memo"));
        AddEntry(family, QStringLiteral("Bob"));
        AddBooksNaming(family, QStringLiteral("Ann"), 2, table + QStringLiteral(" Ann"));
        // Other texts than hers: not counted, not renamed.
        AddBooksNaming(family, QStringLiteral("ann"), 1, table + QStringLiteral(" lower"));
        AddBooksNaming(family, QStringLiteral("Ann "), 1, table + QStringLiteral(" blank"));
        AddBooksNaming(family, QStringLiteral("Bob"), 1, table + QStringLiteral(" Bob"));
    }
    createForms();
    // `EXPECT_GE` is used because a lambda returning a value cannot `ASSERT`. The lambda returns
    // an empty string for a family with no list column or for a title not found.
    auto listed = [this](const Family& family, const QString& title) {
        const int row = rowOfTitle(title);
        EXPECT_GE(row, 0) << title.toStdString();
        return family.listColumn < 0 || row < 0 ? QString() : list()->text(row, family.listColumn);
    };
    // Checks nothing for the Friend family, since the main list has no column for it.
    auto expectListed = [&](const Family& family, const QString& title, const QString& name) {
        if (family.listColumn >= 0) {
            EXPECT_EQ(listed(family, title), name) << title.toStdString();
        }
    };

    for (const Family& family : kFamily) {
        SCOPED_TRACE(family.table);
        const QString table = Table(family);
        // The details panel shows one of Ann's books.
        list()->selectionModel()->clearSelection();
        clickRow(rowOfTitle(table + QStringLiteral(" Ann 2")));
        ASSERT_EQ((Form_Main->Panel_ViewBook->*family.detail)->text(), QStringLiteral("Ann"));
        ReferenceListForm* form = open(family);

        // A new memo alone asks nothing.
        Click(form, 0);
        form->Memo_Edit_Memo->setPlainText(QStringLiteral("new memo"));
        form->Button_Edit_Update->click();
        EXPECT_TRUE(prompt.shown().empty());

        // Ann becomes Anne, in her two books too.
        const std::vector<ScriptedPrompt::Shown> asked = rename(form, 0, QStringLiteral("Anne"), true);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, QStringLiteral("question"));
        EXPECT_EQ(asked[0].text, QStringLiteral("Also rename it in the 2 books that use it?"));
        // The rename question defaults to Yes. It counts only the exact "Ann" books, which is why
        // it says 2.
        EXPECT_EQ(asked[0].byDefault, Prompt::Default::Yes);
        EXPECT_EQ(Rows(form)[0].section(QLatin1Char(':'), 0, 0), QStringLiteral("Anne"));
        EXPECT_EQ(Entries(family)[0].section(QLatin1Char(':'), 1), QStringLiteral("Anne:new memo"));
        EXPECT_EQ(BooksNamed(family, QStringLiteral("Anne")), 2);
        EXPECT_EQ(BooksNamed(family, QStringLiteral("Ann")), 0);
        EXPECT_EQ(BooksNamed(family, QStringLiteral("ann")), 1);
        EXPECT_EQ(BooksNamed(family, QStringLiteral("Ann ")), 1);
        for (const char* title : {" Ann 1", " Ann 2"})
            expectListed(family, table + QLatin1String(title), QStringLiteral("Anne"));
        expectListed(family, table + QStringLiteral(" lower 1"), QStringLiteral("ann"));
        expectListed(family, table + QStringLiteral(" blank 1"), QStringLiteral("Ann "));
        // The details panel shows the book's new name without being clicked again.
        EXPECT_EQ((Form_Main->Panel_ViewBook->*family.detail)->text(), QStringLiteral("Anne"));

        // Bob becomes Robert in the list alone: his book keeps "Bob".
        EXPECT_EQ(Question(rename(form, 1, QStringLiteral("Robert"), false)),
                  QStringLiteral("Also rename it in the 1 book that uses it?"));
        EXPECT_EQ(Entries(family)[1].section(QLatin1Char(':'), 1, 1), QStringLiteral("Robert"));
        EXPECT_EQ(Rows(form)[1].section(QLatin1Char(':'), 0, 0), QStringLiteral("Robert"));
        EXPECT_EQ(BooksNamed(family, QStringLiteral("Bob")), 1);
        EXPECT_EQ(BooksNamed(family, QStringLiteral("Robert")), 0);
        expectListed(family, table + QStringLiteral(" Bob 1"), QStringLiteral("Bob"));
        // Bob's rename does not touch the panel, which still shows Anne's book.
        EXPECT_EQ((Form_Main->Panel_ViewBook->*family.detail)->text(), QStringLiteral("Anne"));
        form->Button_Close->click();
    }
}

// A Book update trigger refuses only "Ann's 3", the last of three books. The doubled quote escapes
// the apostrophe in SQL.
TEST_F(ReferenceListTest, ARenameThatFailsInOneBookLeavesTheEntryAndEveryBookAsTheyWere)
{
    const Family& family = kFamily[0];
    AddEntry(family, QStringLiteral("Ann"));
    AddBooksNaming(family, QStringLiteral("Ann"), 3, QStringLiteral("Ann's"));
    createForms();
    SharedConnectionOf(CatalogueConnectionString())
        ->exec("CREATE TRIGGER refuse BEFORE UPDATE ON Book WHEN old.Book_Title='Ann''s 3' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ReferenceListForm* form = open(family);
    const std::vector<ScriptedPrompt::Shown> shown = rename(form, 0, QStringLiteral("Anne"), true);
    // A question and then one error are shown, in that order.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, QStringLiteral("question"));
    EXPECT_EQ(shown[1].kind, QStringLiteral("error"));
    EXPECT_TRUE(shown[1].text.contains(QStringLiteral("refused"))) << shown[1].text.toStdString();
    // The entry and all three books keep "Ann", so the rename of the entry and of the books is
    // undone together.
    EXPECT_EQ(Entries(family)[0].section(QLatin1Char(':'), 1, 1), QStringLiteral("Ann"));
    EXPECT_EQ(Rows(form)[0].section(QLatin1Char(':'), 0, 0), QStringLiteral("Ann"));
    EXPECT_EQ(BooksNamed(family, QStringLiteral("Ann")), 3);
    // The main list's Publisher column also keeps "Ann" for all three books.
    EXPECT_EQ(column(ColPublisher), QStringList(3, QStringLiteral("Ann")));
    // What was typed stays, to press "Update" again.
    EXPECT_EQ(form->Edit_Edit_Name->text(), QStringLiteral("Anne"));

    SharedConnectionOf(CatalogueConnectionString())->exec("DROP TRIGGER refuse;");
    prompt.questionAnswers = {true};
    // The kept text and loaded record let the same press retry, and it asks again.
    form->Button_Edit_Update->click();
    EXPECT_EQ(prompt.texts(QStringLiteral("question")).size(), 1);
    EXPECT_EQ(BooksNamed(family, QStringLiteral("Anne")), 3);
    EXPECT_EQ(column(ColPublisher), QStringList(3, QStringLiteral("Anne")));
}

// Runs for each family: "Free" has no books, "Used" has 2 and "Also used" has 1.
TEST_F(ReferenceListTest, DeletingNamesThatBooksUseSaysHowManyAndAsksFirst)
{
    for (const Family& family : kFamily) {
        SCOPED_TRACE(family.table);
        const QString table = Table(family);
        for (const char* name : {"Free", "Used", "Also used"})
            AddEntry(family, QLatin1String(name));
        AddBooksNaming(family, QStringLiteral("Used"), 2, table + QStringLiteral(" used"));
        AddBooksNaming(family, QStringLiteral("Also used"), 1, table + QStringLiteral(" also"));
        // The forms are created on the first pass only.
        if (!Form_Main)
            createForms();
        ReferenceListForm* form = open(family);
        const QStringList rows = Rows(form);
        ASSERT_EQ(rows.size(), 3);

        // No (the default) keeps it.
        Click(form, 1);
        prompt.questionAnswers = {false};
        form->Button_Delete->click();
        std::vector<ScriptedPrompt::Shown> asked = prompt.take();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, QStringLiteral("question"));
        EXPECT_EQ(asked[0].text,
                  QStringLiteral("\"Used\" is used by 2 books.\n\nDelete it all the same? The books keep the name."));
        // The delete question defaults to No, and answering no keeps the row and the record.
        EXPECT_EQ(asked[0].byDefault, Prompt::Default::No);
        EXPECT_EQ(Rows(form), rows);
        EXPECT_EQ(Entries(family).size(), 3);

        // A name no book uses goes without a question.
        Click(form, 0);
        form->Button_Delete->click();
        EXPECT_TRUE(prompt.shown().empty());
        EXPECT_EQ(Rows(form), rows.mid(1));

        // Both others at once: one question; the books keep their text.
        Click(form, 0);
        Click(form, 1, Qt::ControlModifier);
        prompt.questionAnswers = {true};
        form->Button_Delete->click();
        // One question lists each used name with its own count, in row order.
        EXPECT_EQ(prompt.texts(QStringLiteral("question")),
                  QStringList{QStringLiteral("\"Used\" is used by 2 books.\n\"Also used\" is used by 1 book.\n\n"
                                             "Delete the 2 selected names all the same? The books keep their names.")});
        // Clears the record of shown prompts so it does not carry into the next family's checks.
        prompt.take();
        EXPECT_EQ(form->List->topLevelItemCount(), 0);
        EXPECT_TRUE(Entries(family).isEmpty());
        EXPECT_EQ(BooksNamed(family, QStringLiteral("Used")), 2);
        EXPECT_EQ(BooksNamed(family, QStringLiteral("Also used")), 1);
        form->Button_Close->click();
    }
}

// Checks that book counts in questions are formatted with the locale's group separator.
TEST_F(ReferenceListTest, TheQuestionsCountTheBooksWithTheUsersGroupSeparators)
{
    // Makes German the default locale for this test, where 1234 is written "1.234".
    const DefaultLocale german("de_DE");
    const Family& family = kFamily[1];
    AddEntry(family, QStringLiteral("Prolific"));
    // A recursive SQL query inserts 1234 books naming "Prolific" in one statement.
    SharedConnectionOf(CatalogueConnectionString())
        ->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1234) "
               "INSERT INTO Book (Book_Title, Book_Author) SELECT 'Volume ' || i, 'Prolific' FROM n;");
    createForms();
    ReferenceListForm* form = open(family);

    // The count in the question uses the German group separator.
    EXPECT_EQ(Question(rename(form, 0, QStringLiteral("Prolific, P."), true)),
              QStringLiteral("Also rename it in the 1.234 books that use it?"));
    EXPECT_EQ(BooksNamed(family, QStringLiteral("Prolific, P.")), 1234);
    // All 1234 rows of the main list's Author column show the new name.
    EXPECT_EQ(column(ColAuthor), QStringList(1234, QStringLiteral("Prolific, P.")));

    Click(form, 0);
    prompt.questionAnswers = {false};
    form->Button_Delete->click();
    EXPECT_EQ(prompt.texts(QStringLiteral("question")),
              QStringList{QStringLiteral(
                  "\"Prolific, P.\" is used by 1.234 books.\n\nDelete it all the same? The books keep the name.")});
    // The answer was no, so the entry stays.
    EXPECT_EQ(Entries(family).size(), 1);
}
