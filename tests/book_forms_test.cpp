/*
 * Drives the new-book and edit-book forms through their widgets and the scripted prompt, and
 * checks what lands in the catalogue's Book table, in the main window's list and in its book
 * panel. BookFormTest builds a catalogue with a small category tree, three pick lists and two
 * books, then creates the forms, so every form loads what SetUp stored. Static helpers read a book
 * back through a fresh Dataset, so each check sees the stored text rather than what a form holds.
 * Answers for file dialogs and questions are queued on the prompt before the action that shows
 * them, and take() clears the record of what was shown. Later groups cover the ISBN hint, prices
 * and dates under other locales, very long texts and large covers.
 */
#include "book_editor/book_form.h"
#include "book_editor/category_chooser.h"
#include "book_editor/editbookform.h"
#include "book_editor/newbookform.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/date_text.h"
#include "database/file_ops.h"
#include "database/money.h"
#include "database/program_folder.h"
#include "main_window/category_tree.h"
#include "main_window_fixture.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"
#include "search_stats/searchform.h"
#include "widgets/calculator_edit.h"
#include "widgets/date_picker.h"
#include "widgets/elided_label.h"
#include "widgets/header_band.h"
#include "widgets/picture_box.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <functional>
#include <string_view>

// Readable texts and dates in failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
// Googletest prints failing QString and QDate values through these overloads, as quoted text and
// ISO dates, instead of raw bytes.
void PrintTo(const QDate& date, std::ostream* out)
{
    *out << date.toString(Qt::ISODate).toStdString();
}

namespace {

// A catalogue with a small tree, a few list entries and two books:
//   All Category (1)
//     Fiction
//       Crime: "Stored Crime" (with a cover)
//     Science: "Odd Book" (texts the forms cannot show: a date before the
//              pickers' range, a date and a page count that do not parse)
class BookFormTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // The catalogue exists before anything is stored in it; the root category has id 1.
        makeCatalogue();
        // Each id returned is kept for picks and checks: Crime hangs under Fiction, Fiction and
        // Science under the root.
        fiction = AddCategory(QStringLiteral("Fiction"), 1);
        crime = AddCategory(QStringLiteral("Crime"), fiction);
        science = AddCategory(QStringLiteral("Science"), 1);
        for (const char* table : {"Author", "Publisher", "Friend"}) {
            Dataset rows(CatalogueConnectionString());
            rows.setCommandText(QStringLiteral("select * from ") + QLatin1String(table));
            rows.open();
            // Zed is appended before Amy in each of the three tables, so a form that keeps table
            // order offers Zed first and has Amy at index 1.
            for (const char* name : {"Zed", "Amy"}) {
                rows.append();
                rows.fieldByName(QLatin1String(table) + QStringLiteral("_Name")).setAsString(QLatin1String(name));
                rows.post();
            }
        }
        // A plain red picture encoded as a cover; its bytes are kept to prove later that an
        // untouched cover goes back byte for byte.
        QImage red(300, 300, QImage::Format_RGB32);
        red.fill(Qt::red);
        coverBytes = EncodeCover(red);
        WriteWholeFile(folder.path(QStringLiteral("stored.jpg")), coverBytes);
        stored = AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Stored Crime")},
                          {QStringLiteral("Book_Category_ID"), QString::number(crime)},
                          {QStringLiteral("Book_Category_Name"), QStringLiteral("Crime")},
                          {QStringLiteral("Book_Onloan"), QStringLiteral("Loan In")},
                          {QStringLiteral("Book_Friend"), QStringLiteral("Amy")},
                          {QStringLiteral("Book_PubDate"), QStringLiteral("2005-03-05 14:30:00")},
                          {QStringLiteral("Book_Pages"), QStringLiteral("250")}});
        {
            Dataset rows(CatalogueConnectionString());
            rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(stored));
            rows.open();
            rows.edit();
            // The cover goes in through the blob field once the row exists, loaded from the file
            // just written.
            rows.fieldByName(QStringLiteral("Book_Image")).loadFromFile(folder.path(QStringLiteral("stored.jpg")));
            rows.post();
        }
        // Pages "about 300", a publication year of 950 below the pickers' lowest year, and a buy
        // date that is no date at all: three texts the forms cannot show.
        odd = AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Odd Book")},
                       {QStringLiteral("Book_Category_ID"), QString::number(science)},
                       {QStringLiteral("Book_Category_Name"), QStringLiteral("Science")},
                       {QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan")},
                       {QStringLiteral("Book_Pages"), QStringLiteral("about 300")},
                       {QStringLiteral("Book_PubDate"), QStringLiteral("0950-06-01")},
                       {QStringLiteral("Book_BuyDate"), QStringLiteral("sometime in spring")}});
        // Created last, so the forms and the list load the catalogue as it now stands.
        createForms();
    }

    // The stored text of one column of one book.
    static QString Stored(qint64 book, const char* column)
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(book));
        rows.open();
        return rows.fieldByName(QLatin1String(column)).asString();
    }
    // ASSERT_EQ inside a void helper returns from the helper only; the calling test goes on.
    static void DeleteBook(qint64 book)
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(book));
        rows.open();
        ASSERT_EQ(rows.recordCount(), 1);
        rows.deleteRecord();
    }
    // The newest book is taken to be the one with the highest Book_ID; an empty table gives 0.
    static qint64 LastBook()
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book"));
        rows.open();
        qint64 last = 0;
        for (; !rows.eof(); rows.next())
            last = std::max(last, rows.fieldByName(QStringLiteral("Book_ID")).asString().toLongLong());
        return last;
    }
    static qint64 ImageSize(qint64 book)
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(book));
        rows.open();
        // A size of 0 is what the tests take as a book with no cover.
        return rows.fieldByName(QStringLiteral("Book_Image")).blobSize();
    }

    // Answers the next cover dialog with a picture file of this colour.
    QString coverFile(const char* name, QColor colour)
    {
        // Only writes a 1000 by 500 JPEG at quality 90 and returns its path; callers queue that
        // path on prompt.fileAnswers themselves before clicking the cover button.
        QImage picture(1000, 500, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = folder.path(QLatin1String(name));
        EncodeJpegFile(picture, path, 90);
        return path;
    }

    void openNewBook()
    {
        Form_NewBook->show();
        ASSERT_TRUE(Form_NewBook->isVisible());
    }
    void selectOnly(qint64 book)
    {
        // Earlier selections are cleared first, so only the row whose ColId holds this id ends up
        // selected.
        list()->selectionModel()->clearSelection();
        for (int row = 0; row < list()->rowCount(); ++row)
            if (list()->text(row, ColId) == QString::number(book))
                list()->selectRow(row);
        ASSERT_EQ(list()->selectedRows().size(), 1u);
    }

    // Types over the whole text of a date picker as a user does: into the
    // box, Ctrl+A, the keys. What is typed is taken when the box is left.
    static void TypeOver(DatePicker* picker, const QString& text)
    {
        // The window must be active for key events to reach the focused picker; Ctrl+A selects the
        // whole text so the typed keys replace it.
        QApplication::setActiveWindow(picker->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker->window()));
        picker->setFocus();
        ASSERT_TRUE(picker->hasFocus());
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(picker, text);
    }

    // Filled by SetUp with the ids AddCategory and AddBook return.
    qint64 fiction = 0, crime = 0, science = 0, stored = 0, odd = 0;
    QByteArray coverBytes;
};

} // namespace

TEST_F(BookFormTest, NewBookStoresEveryColumnAndListsItUnderTheCurrentCategory)
{
    openNewBook();
    TForm_NewBook* form = Form_NewBook;
    // Add stays off until the title has text, and the friend box until the loan state is a loan.
    EXPECT_FALSE(form->Button_Add->isEnabled());
    EXPECT_FALSE(form->NewBook_Friend->isEnabled());
    EXPECT_EQ(form->NewBook_Language->currentText(), QStringLiteral("English"));
    EXPECT_EQ(form->NewBook_Author->count(), 2);
    EXPECT_EQ(form->NewBook_Author->itemText(0), QStringLiteral("Zed")); // table order, not sorted

    // Leading blanks and the tab are dropped when stored, trailing blanks kept, as the expected
    // "Tale  " shows.
    form->NewBook_Title->setText(QStringLiteral("  \tTale  "));
    EXPECT_TRUE(form->Button_Add->isEnabled());
    form->NewBook_Author->setEditText(QStringLiteral("Someone New"));
    // Index 1 is Amy, the second row appended to Publisher, which is what the publisher column
    // must hold.
    form->NewBook_Publisher->setCurrentIndex(1);
    form->NewBook_PubDate->setDate(QDate(1999, 12, 31));
    form->NewBook_Price->setText(QStringLiteral("12.5"));
    form->NewBook_BuyPrice->setText(QStringLiteral("10"));
    form->NewBook_Volume->setValue(2);
    form->NewBook_Edition->setValue(3);
    form->NewBook_Pages->setValue(412);
    form->NewBook_ISBN->setText(QStringLiteral("978-1"));
    form->NewBook_BuyDate->setDate(QDate(2020, 1, 2));
    form->NewBook_BuyAddress->setText(QStringLiteral("Harbour Books"));
    form->NewBook_IsReaded->setEditText(QStringLiteral("Reading"));
    form->NewBook_Review->setEditText(QStringLiteral("3 Star"));
    // Setting Loan Out opens the friend box and leaves the loan date on today until it is set.
    form->NewBook_Onloan->setEditText(QStringLiteral("Loan Out"));
    EXPECT_TRUE(form->NewBook_Friend->isEnabled());
    EXPECT_EQ(form->NewBook_OnloanDate->date(), QDate::currentDate());
    form->NewBook_Friend->setEditText(QStringLiteral("Amy"));
    form->NewBook_OnloanDate->setDate(QDate(2024, 6, 1));
    form->NewBook_Memo->setPlainText(QStringLiteral("two\nlines"));
    const int rows = list()->rowCount();
    form->Button_Add->click();
    // No error and no question was shown for the store.
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_FALSE(form->isVisible());

    const qint64 id = LastBook();
    // Every stored date carries this one time of day, whatever date was picked.
    const QTime time(10, 21, 25);
    // The category is the root, id 1 and "All Category", because the window listed the root when
    // the form opened.
    const std::pair<const char*, QString> expected[] = {
        {"Book_Title", QStringLiteral("Tale  ")},
        {"Book_Category_ID", QStringLiteral("1")},
        {"Book_Category_Name", QStringLiteral("All Category")},
        {"Book_Author", QStringLiteral("Someone New")},
        {"Book_Language", QStringLiteral("English")},
        {"Book_Publisher", QStringLiteral("Amy")},
        {"Book_PubDate", DateTimeToText(QDateTime(QDate(1999, 12, 31), time))},
        {"Book_Price", QStringLiteral("12.5")},
        {"Book_BuyPrice", QStringLiteral("10")},
        {"Book_Volume", QStringLiteral("2")},
        {"Book_Edition", QStringLiteral("3")},
        {"Book_Pages", QStringLiteral("412")},
        {"Book_ISBN", QStringLiteral("978-1")},
        {"Book_BuyDate", DateTimeToText(QDateTime(QDate(2020, 1, 2), time))},
        {"Book_BuyAddress", QStringLiteral("Harbour Books")},
        {"Book_IsReaded", QStringLiteral("Reading")},
        {"Book_Review", QStringLiteral("3 Star")},
        {"Book_Onloan", QStringLiteral("Loan Out")},
        {"Book_Friend", QStringLiteral("Amy")},
        {"Book_OnloanDate", DateTimeToText(QDateTime(QDate(2024, 6, 1), time))},
        {"Book_Memo", QStringLiteral("two\nlines")},
    };
    for (const auto& [column, text] : expected)
        EXPECT_EQ(Stored(id, column), text) << column;
    // No cover was loaded, so the image column stays empty.
    EXPECT_EQ(ImageSize(id), 0);
    // The author typed is stored on the book only; the Author table still holds its two fixture
    // rows.
    EXPECT_EQ(CountRows(QStringLiteral("select * from Author")), 2); // a typed author is not added to the list

    // The main window stands on the root, which is the chooser's first row: one row appended.
    ASSERT_EQ(list()->rowCount(), rows + 1);
    // The row's columns in list order: title, category, author, publisher, language, price, read
    // state, star rating, loan state and id.
    const QStringList row = {"Tale  ", "All Category", "Someone New", "Amy",      "English",
                             "12.5",   "Reading",      "3 Star",      "Loan Out", QString::number(id)};
    for (int c = 0; c < BookListColumnCount; ++c)
        EXPECT_EQ(list()->text(rows, c), row[c]) << c;
}

TEST_F(BookFormTest, ANewOrEditedBookIsListedWhereTheListShowsItsCategory)
{
    // Fiction's subtree is listed: Fiction and Crime, not Science.
    clickCategory(fiction);
    // Only Stored Crime is in Fiction's subtree; Odd Book is under Science.
    ASSERT_EQ(list()->rowCount(), 1); // Stored Crime, in a sub-category
    struct Case {
        qint64* category;
        bool listed;
    };
    // Crime and Fiction lie inside the listed subtree and Science does not, so each case expects
    // either one row more or a status message.
    for (const Case& c : {Case{&crime, true}, Case{&fiction, true}, Case{&science, false}}) {
        const QString name = Form_Main->Panel_Category->TreeView_Category->textOf(*c.category);
        SCOPED_TRACE(name.toStdString());
        // Cleared first, so an empty message afterwards proves nothing was said for this case.
        Form_Main->statusBar()->clearMessage();
        openNewBook();
        Form_NewBook->NewBook_Title->setText(QStringLiteral("Picked"));
        // Each book is filed through the form's chooser, not through the main window's tree.
        ASSERT_TRUE(Form_NewBook->NewBook_Category->pick(*c.category));
        const int rows = list()->rowCount();
        Form_NewBook->Button_Add->click();
        const qint64 id = LastBook();
        EXPECT_EQ(Stored(id, "Book_Category_ID"), QString::number(*c.category));
        EXPECT_EQ(Stored(id, "Book_Category_Name"), name);
        // The row count grows only when the picked category is inside the listing.
        EXPECT_EQ(list()->rowCount(), rows + (c.listed ? 1 : 0));
        EXPECT_EQ(Form_Main->statusBar()->currentMessage(),
                  c.listed
                      ? QString()
                      : QStringLiteral("\u201cPicked\u201d was added to \u201cScience\u201d, which is not listed."));
    }

    // Edited into a category the list shows, the row stays; into one it
    // does not, the row goes and the status bar says where the book went.
    selectOnly(stored);
    Form_EditBook->show();
    // Fiction is still inside the listed subtree, so the edited row stays.
    ASSERT_TRUE(Form_EditBook->EditBook_Category->pick(fiction));
    Form_EditBook->Button_Edit->click();
    EXPECT_GE(rowOfTitle(QStringLiteral("Stored Crime")), 0);
    selectOnly(stored);
    Form_EditBook->show();
    ASSERT_TRUE(Form_EditBook->EditBook_Category->pick(science));
    const int rows = list()->rowCount();
    Form_EditBook->Button_Edit->click();
    EXPECT_EQ(Stored(stored, "Book_Category_ID"), QString::number(science));
    // Moved to Science, outside the listed subtree: one row fewer, no selection, and the panel
    // shows no book.
    EXPECT_EQ(list()->rowCount(), rows - 1);
    EXPECT_LT(rowOfTitle(QStringLiteral("Stored Crime")), 0);
    EXPECT_TRUE(list()->selectedRows().empty());
    EXPECT_TRUE(Form_Main->ViewBookId().isEmpty());
    EXPECT_EQ(Form_Main->statusBar()->currentMessage(),
              QStringLiteral("\u201cStored Crime\u201d was moved to \u201cScience\u201d, which is not listed."));

    // With the whole catalogue listed, every category is in it.
    clickCategory(1);
    openNewBook();
    Form_NewBook->NewBook_Title->setText(QStringLiteral("Anywhere"));
    ASSERT_TRUE(Form_NewBook->NewBook_Category->pick(science));
    const int all = list()->rowCount();
    Form_NewBook->Button_Add->click();
    EXPECT_EQ(list()->rowCount(), all + 1);
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, TheChooserFilesACategoryUnderTheParentTheMainWindowShowsItUnder)
{
    // Parent keys as older catalogues may hold them: padded, or naming no category.
    const char* const parents[] = {" %1", "0%1", "%1 ", "\t%1\r\n", "+%1", "%1x", "", "none", "-%1"};
    // Of the nine keys, " %1", "0%1", "%1 ", "\t%1\r\n" and "+%1" still read as Fiction's id;
    // "%1x", the empty text, "none" and "-%1" name no category, so those get parent 0.
    constexpr std::size_t kPadded = 5; // the first five name Fiction
    std::vector<qint64> added;
    for (const char* parent : parents) {
        const QString written = QString::fromLatin1(parent).replace(QStringLiteral("%1"), QString::number(fiction));
        // Added under parent 0 first, then the parent text is overwritten with the padded key as
        // an older catalogue may hold it.
        added.push_back(AddCategory(QStringLiteral("Under ") + written, 0));
        SetParentText(added.back(), written);
    }
    CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
    // Reloaded so the tree reads the rewritten parent keys.
    tree->reload();
    openNewBook();
    CategoryChooser* chooser = Form_NewBook->NewBook_Category;
    // The chooser's own model, read on its own, must file each category under the same parent as
    // the main tree.
    const auto* chosen = qobject_cast<const CategoryTreeModel*>(chooser->treeView()->model());
    ASSERT_TRUE(chosen);

    // Crime first, then the five categories whose key names Fiction, in the order they were added.
    std::vector<qint64> underFiction{crime};
    underFiction.insert(underFiction.end(), added.begin(), added.begin() + kPadded);
    EXPECT_EQ(tree->childrenOf(fiction), underFiction);
    EXPECT_EQ(chosen->childrenOf(fiction), underFiction);
    for (std::size_t i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(parents[i]);
        EXPECT_EQ(chosen->parentOf(added[i]), tree->parentOf(added[i]));
        EXPECT_EQ(tree->parentOf(added[i]), i < kPadded ? fiction : 0);
    }

    // A book filed in a padded sub-category is among Fiction's books.
    Form_NewBook->NewBook_Title->setText(QStringLiteral("Filed below"));
    // added[3] is the category whose parent key was "\t%1\r\n".
    ASSERT_TRUE(chooser->pick(added[3]));
    Form_NewBook->Button_Add->click();
    EXPECT_EQ(Stored(LastBook(), "Book_Category_ID"), QString::number(added[3]));
    clickCategory(fiction);
    // Fiction's listing includes a book filed in a sub-category found only through a padded key.
    EXPECT_EQ(column(ColTitle), QStringList({"Stored Crime", "Filed below"}));
}

TEST_F(BookFormTest, EachOpeningStartsAfresh)
{
    openNewBook();
    TForm_NewBook* form = Form_NewBook;
    form->NewBook_Title->setText(QStringLiteral("Draft"));
    // Loan In opens the friend box, so Zed can be typed into it.
    form->NewBook_Onloan->setEditText(QStringLiteral("Loan In"));
    form->NewBook_Friend->setEditText(QStringLiteral("Zed"));
    // The queued path answers the cover dialog the click opens.
    prompt.fileAnswers.push_back(coverFile("blue.jpg", Qt::blue));
    form->Button_LoadCoverImage->click();
    EXPECT_EQ(prompt.texts(QStringLiteral("open")).size(), 1);
    ASSERT_TRUE(form->NewBook_Image->hasPicture());
    ASSERT_TRUE(form->NewBook_Category->pick(crime));
    form->Button_Cancel->click();
    EXPECT_FALSE(form->isVisible());
    // A category and a publisher added while the form is closed must appear at its next opening.
    AddCategory(QStringLiteral("unused"), 1);
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Publisher"));
        rows.open();
        rows.append();
        rows.fieldByName(QStringLiteral("Publisher_Name")).setAsString(QStringLiteral("Newcomer"));
        rows.post();
    }

    openNewBook();
    EXPECT_EQ(form->NewBook_Title->text(), QString());
    EXPECT_FALSE(form->Button_Add->isEnabled());
    EXPECT_FALSE(form->NewBook_Image->hasPicture());
    // The category listed (the whole catalogue), not the one picked before.
    EXPECT_EQ(form->NewBook_Category->text(), QStringLiteral("All Category"));
    EXPECT_EQ(form->NewBook_Onloan->currentText(), QStringLiteral("No Onloan"));
    EXPECT_EQ(form->NewBook_Friend->currentText(), QString());
    EXPECT_FALSE(form->NewBook_Friend->isEnabled());
    // Reloaded at opening: Zed, Amy and the new Newcomer, in table order.
    EXPECT_EQ(form->NewBook_Publisher->count(), 3);
    EXPECT_EQ(form->NewBook_Publisher->itemText(2), QStringLiteral("Newcomer"));
    // Only the fixture's two books: Cancel stored nothing.
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book")), 2); // the cancelled book was not stored
}

TEST_F(BookFormTest, LoanStateRuleAndTitleOfBlanks)
{
    openNewBook();
    TForm_NewBook* form = Form_NewBook;
    form->NewBook_Onloan->setEditText(QStringLiteral("Loan Out"));
    form->NewBook_Friend->setEditText(QStringLiteral("Zed"));
    form->NewBook_OnloanDate->setDate(QDate(2021, 2, 3));
    // Only "Loan In" and "Loan Out" as written open the loan fields; the same words in another
    // case close them.
    form->NewBook_Onloan->setEditText(QStringLiteral("loan in")); // another case: not a loan
    EXPECT_FALSE(form->NewBook_Friend->isEnabled());
    EXPECT_FALSE(form->NewBook_OnloanDate->isEnabled());
    // Closing the loan fields empties the friend but keeps the date already set.
    EXPECT_EQ(form->NewBook_Friend->currentText(), QString());
    EXPECT_EQ(form->NewBook_OnloanDate->date(), QDate(2021, 2, 3));

    // Blanks alone still enable Add, and trimming stores an empty title.
    form->NewBook_Title->setText(QStringLiteral("   "));
    EXPECT_TRUE(form->Button_Add->isEnabled());
    form->Button_Add->click();
    const qint64 id = LastBook();
    EXPECT_EQ(Stored(id, "Book_Title"), QString());
    EXPECT_EQ(Stored(id, "Book_Onloan"), QStringLiteral("loan in"));
    // The date set while the loan fields were open is stored although they are now closed, with
    // the fixed time of day.
    EXPECT_EQ(Stored(id, "Book_OnloanDate"), DateTimeToText(QDateTime(QDate(2021, 2, 3), QTime(10, 21, 25))));
}

TEST_F(BookFormTest, CoversAreStoredOnlyWhileTheBoxHoldsOne)
{
    // First the cover is cleared before Add, then it is kept.
    for (bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        openNewBook();
        Form_NewBook->NewBook_Title->setText(QStringLiteral("With cover"));
        prompt.fileAnswers.push_back(coverFile("green.jpg", Qt::green));
        Form_NewBook->Button_LoadCoverImage->click();
        EXPECT_EQ(prompt.take().size(), 1u); // the cover dialog
        ASSERT_TRUE(Form_NewBook->NewBook_Image->hasPicture());
        if (clear)
            Form_NewBook->Button_ClearCoverImage->click();
        Form_NewBook->Button_Add->click();
        const qint64 id = LastBook();
        if (clear) {
            EXPECT_EQ(ImageSize(id), 0);
        } else {
            Dataset rows(CatalogueConnectionString());
            rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(id));
            rows.open();
            rows.fieldByName(QStringLiteral("Book_Image")).saveToFile(folder.path(QStringLiteral("out.jpg")));
            EXPECT_EQ(ReadWholeFile(folder.path(QStringLiteral("out.jpg"))),
                      ReadWholeFile(ProgramPath(QStringLiteral("Temp.jpg"))));
            EXPECT_EQ(DecodeJpegFile(folder.path(QStringLiteral("out.jpg"))).size(), QSize(113, 138));
        }
    }
}

TEST_F(BookFormTest, AFailedStoreKeepsTheFormAndLeavesNoRow)
{
    // The trigger aborts every insert into Book, so Add fails inside the store.
    SharedConnectionOf(CatalogueConnectionString())
        ->exec("CREATE TRIGGER refuse BEFORE INSERT ON Book BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    openNewBook();
    Form_NewBook->NewBook_Title->setText(QStringLiteral("Refused"));
    const int rows = list()->rowCount();
    Form_NewBook->Button_Add->click();
    ASSERT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(prompt.texts(QStringLiteral("error"))[0].contains(QStringLiteral("refused")));
    EXPECT_TRUE(Form_NewBook->isVisible());
    // The title stays as typed, so the user can try again without retyping.
    EXPECT_EQ(Form_NewBook->NewBook_Title->text(), QStringLiteral("Refused"));
    EXPECT_EQ(list()->rowCount(), rows);
    SharedConnectionOf(CatalogueConnectionString())->exec("DROP TRIGGER refuse;");
    Form_NewBook->Button_Add->click(); // the pending row was discarded: one clean insert now
    // Exactly one row: the failed attempt left nothing behind to be posted a second time.
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Title=?1"), {QStringLiteral("Refused")}), 1);
}

TEST_F(BookFormTest, EditKeepsWhatItDoesNotTouch)
{
    selectOnly(stored);
    Form_EditBook->show();
    TForm_EditBook* form = Form_EditBook;
    EXPECT_EQ(form->EditBook_Title->text(), QStringLiteral("Stored Crime"));
    EXPECT_EQ(form->EditBook_Category->text(), QStringLiteral("Crime"));
    EXPECT_EQ(form->EditBook_Category->currentKeyText(), QString::number(crime));
    // The stored text with a time reads as its date; the time is not shown in the picker.
    EXPECT_EQ(form->EditBook_PubDate->date(), QDate(2005, 3, 5));
    EXPECT_EQ(form->EditBook_Pages->value(), 250);
    EXPECT_TRUE(form->EditBook_Friend->isEnabled()); // the loaded loan state opens the loan fields
    EXPECT_EQ(form->EditBook_Friend->currentText(), QStringLiteral("Amy"));
    EXPECT_TRUE(form->EditBook_Image->hasPicture());
    EXPECT_TRUE(form->Button_Edit->isEnabled());

    // Stored without the leading blanks.
    form->EditBook_Title->setText(QStringLiteral("  Renamed"));
    form->Button_Edit->click();
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(Stored(stored, "Book_Title"), QStringLiteral("Renamed"));
    EXPECT_EQ(Stored(stored, "Book_Category_ID"), QString::number(crime));
    EXPECT_EQ(Stored(stored, "Book_Category_Name"), QStringLiteral("Crime"));
    EXPECT_EQ(Stored(stored, "Book_Friend"), QStringLiteral("Amy"));
    EXPECT_EQ(Stored(stored, "Book_Pages"), QStringLiteral("250"));
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(stored));
        rows.open();
        rows.fieldByName(QStringLiteral("Book_Image")).saveToFile(folder.path(QStringLiteral("after.jpg")));
    }
    // The cover was not touched, so the stored bytes are the ones SetUp loaded, not a new
    // encoding.
    EXPECT_EQ(ReadWholeFile(folder.path(QStringLiteral("after.jpg"))), coverBytes);

    // The row is refreshed in place, still selected; the panel shows it.
    const int row = list()->selectedRows().front();
    // The list row and the panel show the title with its leading blanks, as typed, while the
    // catalogue holds it trimmed.
    EXPECT_EQ(list()->text(row, ColTitle), QStringLiteral("  Renamed"));
    EXPECT_EQ(list()->text(row, ColId), QString::number(stored));
    EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Title->text(), QStringLiteral("  Renamed"));
    EXPECT_TRUE(Form_Main->Panel_ViewBook->ViewBook_Image->hasPicture());

    // Texts it cannot show go back as they were.
    selectOnly(odd);
    form->show();
    // No Onloan keeps the loan fields closed, and with no stored cover the box shows its
    // placeholder.
    EXPECT_FALSE(form->EditBook_Friend->isEnabled());
    EXPECT_TRUE(form->EditBook_Image->showsPlaceholder());
    form->EditBook_Memo->setPlainText(QStringLiteral("noted"));
    form->Button_Edit->click();
    // The texts the form could not show go back unchanged while the memo change is stored.
    EXPECT_EQ(Stored(odd, "Book_Pages"), QStringLiteral("about 300"));
    EXPECT_EQ(Stored(odd, "Book_BuyDate"), QStringLiteral("sometime in spring"));
    EXPECT_EQ(Stored(odd, "Book_Memo"), QStringLiteral("noted"));
    EXPECT_EQ(ImageSize(odd), 0);
}

TEST_F(BookFormTest, EditMovesTheBookAndClearRemovesItsCover)
{
    selectOnly(stored);
    Form_EditBook->show();
    ASSERT_TRUE(Form_EditBook->EditBook_Category->pick(science));
    // Clear drops the loaded cover, so Edit empties the image column.
    Form_EditBook->Button_ClearCoverImage->click();
    Form_EditBook->Button_Edit->click();
    EXPECT_EQ(Stored(stored, "Book_Category_ID"), QString::number(science));
    EXPECT_EQ(Stored(stored, "Book_Category_Name"), QStringLiteral("Science"));
    EXPECT_EQ(ImageSize(stored), 0);
    // The row stays selected and its category column shows the new category.
    EXPECT_EQ(list()->text(list()->selectedRows().front(), ColCategory), QStringLiteral("Science"));
}

TEST_F(BookFormTest, TheMainWindowOpensTheForms)
{
    // Each command runs its dialog modally; it is answered from inside.
    for (const char* command : {"ToolButton_Newbook", "AddaBook1", "NewBook1"}) {
        SCOPED_TRACE(command);
        const QString title = QStringLiteral("From ") + QLatin1String(command);
        // The form runs modally, so the answer is posted on a zero-delay timer that fires inside
        // its event loop.
        QTimer::singleShot(0, [title] {
            Form_NewBook->NewBook_Title->setText(title);
            Form_NewBook->Button_Add->click();
        });
        action(command)->trigger();
        // Exactly one book has each command's title, so each command opened the form once.
        EXPECT_EQ(
            CountRows(QStringLiteral("select * from Book where Book_Title=?1"), {QStringLiteral("%1").arg(title)}), 1);
    }

    // The edit commands with one row selected.
    for (const char* command : {"ToolButton_Editbook", "EditaBook1", "Edit2"}) {
        SCOPED_TRACE(command);
        // With one row selected, each edit command must be enabled before it is triggered.
        selectOnly(odd);
        ASSERT_TRUE(action(command)->isEnabled());
        const QString title = QStringLiteral("Edited from ") + QLatin1String(command);
        QTimer::singleShot(0, [title] {
            Form_EditBook->EditBook_Title->setText(title);
            Form_EditBook->Button_Edit->click();
        });
        action(command)->trigger();
        EXPECT_EQ(Stored(odd, "Book_Title"), title);
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, CtrlNStartsInTheListedCategory)
{
    // Each listing, then Ctrl+N on the window; inside the form: Enter on the
    // empty title (nothing happens), then the title typed and Enter again.
    const auto listSearch = [] {
        // The search form lists the books whose title holds "Odd", the third kind of listing.
        Form_Search->show();
        Form_Search->CheckBox_Title->setChecked(true);
        QTest::keyClicks(Form_Search->Edit_SearchText, QStringLiteral("Odd"));
        QTest::mouseClick(Form_Search->Button_Search, Qt::LeftButton);
        ASSERT_FALSE(Form_Search->isVisible());
    };
    struct Case {
        const char* listing;
        std::function<void()> list;
        qint64 filedUnder;
        // The category text the form must show when it opens.
        QString shown;
    } cases[] = {
        {"a category", [this] { clickCategory(crime); }, crime, QStringLiteral("Crime")},
        {"the whole catalogue", [this] { clickCategory(1); }, 1, QStringLiteral("All Category")},
        {"a search", listSearch, 1, QStringLiteral("All Category")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        c.list();
        // The window reports a search listing only in the search case.
        ASSERT_EQ(Form_Main->SearchIsListed(), c.listing == std::string_view("a search"));
        const qint64 before = LastBook();
        const QString title = QStringLiteral("Keyed into ") + QLatin1String(c.listing);
        QString shown;
        // Filled inside the form's event loop and checked after Ctrl+N returns.
        bool openAfterEmptyEnter = false;
        qint64 storedByEmptyEnter = -1;
        bool addOpen = false;
        QTimer::singleShot(0, [&] {
            TForm_NewBook* form = Form_NewBook;
            // The form has the keyboard, as the desktop gives it to a new
            // window (else Enter would reach the list behind it).
            QApplication::setActiveWindow(form);
            shown = form->NewBook_Category->text();
            // Enter on an empty title must neither store nor close.
            QTest::keyClick(form->NewBook_Title, Qt::Key_Return);
            openAfterEmptyEnter = form->isVisible();
            storedByEmptyEnter = LastBook();
            QTest::keyClicks(form->NewBook_Title, title);
            addOpen = form->Button_Add->isEnabled();
            QTest::keyClick(form->NewBook_Title, Qt::Key_Return);
            // If the second Enter left the form open, Cancel ends its loop, so Ctrl+N returns and
            // the checks fail instead of hanging.
            if (form->isVisible())
                form->Button_Cancel->click();
        });
        QApplication::setActiveWindow(Form_Main);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form_Main));
        // Focus on the list view, so Ctrl+N reaches the window's shortcut from where a user would
        // be.
        list()->currentView()->setFocus();
        QTest::keyClick(Form_Main, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(openAfterEmptyEnter);
        EXPECT_EQ(storedByEmptyEnter, before);
        EXPECT_TRUE(addOpen);
        const qint64 added = LastBook();
        ASSERT_NE(added, before);
        EXPECT_EQ(Stored(added, "Book_Title"), title);
        // A search or the whole catalogue files the book under the root, id 1; a category listing
        // files it under that category.
        EXPECT_EQ(Stored(added, "Book_Category_ID"), QString::number(c.filedUnder));
        EXPECT_EQ(Stored(added, "Book_Category_Name"), c.shown);
        if (c.filedUnder == crime) {
            EXPECT_GE(rowOfTitle(title), 0); // listed where the user is looking
        }
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, EscapeAsksBeforeDroppingWhatWasTypedIntoTheNewBook)
{
    // Nothing typed: Escape closes the form at once.
    openNewBook();
    QTest::keyClick(Form_NewBook->NewBook_Title, Qt::Key_Escape);
    EXPECT_FALSE(Form_NewBook->isVisible());
    EXPECT_TRUE(prompt.shown().empty());

    const qint64 before = LastBook();
    // Three kinds of change: text in the title, text in the memo, and a category picked.
    const std::pair<const char*, std::function<void(TForm_NewBook*)>> typings[] = {
        {"title", [](TForm_NewBook* f) { QTest::keyClicks(f->NewBook_Title, QStringLiteral("Half a title")); }},
        {"memo",
         [](TForm_NewBook* f) {
             f->NewBook_Memo->setFocus();
             QTest::keyClicks(f->NewBook_Memo, QStringLiteral("a note"));
         }},
        {"category", [this](TForm_NewBook* f) { ASSERT_TRUE(f->NewBook_Category->pick(science)); }},
    };
    for (const auto& [where, type] : typings) {
        SCOPED_TRACE(where);
        openNewBook();
        TForm_NewBook* form = Form_NewBook;
        type(form);
        // Escape goes to whatever widget has the focus after the change, as a user's key would.
        QWidget* focus = form->focusWidget();
        ASSERT_TRUE(focus);
        // No keeps the form and what is in it; Yes drops it.
        prompt.questionAnswers = {false, true};
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_TRUE(form->isVisible());
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible());
        const std::vector<ScriptedPrompt::Shown> asked = prompt.take();
        ASSERT_EQ(asked.size(), 2u);
        for (const ScriptedPrompt::Shown& question : asked) {
            EXPECT_EQ(question.kind, QStringLiteral("question"));
            EXPECT_EQ(question.text, TForm_NewBook::DropTypedBookQuestion());
            // The question defaults to No, so Enter on it keeps the form and its contents.
            EXPECT_EQ(question.byDefault, Prompt::Default::No);
        }
    }
    // Cancel is the user's own choice to drop it: no question.
    openNewBook();
    QTest::keyClicks(Form_NewBook->NewBook_Title, QStringLiteral("Dropped"));
    Form_NewBook->Button_Cancel->click();
    EXPECT_FALSE(Form_NewBook->isVisible());
    EXPECT_TRUE(prompt.shown().empty());
    // No book was stored in any of the cases.
    EXPECT_EQ(LastBook(), before);
}

TEST_F(BookFormTest, EditOfABookWhoseCategoryIsGoneFilesItUnderTheRoot)
{
    // Category 77 does not exist in the catalogue.
    const qint64 lost = AddBookIn(QStringLiteral("Lost category"), 77, QStringLiteral("Gone"));
    // The row is appended by hand so selectOnly can find the book, which no listing would show.
    list()->model()->appendRow(ListView_BookInfo::fromTexts(
        {QStringLiteral("Lost category"), {}, {}, {}, {}, {}, {}, {}, {}, QString::number(lost)}));
    selectOnly(lost);
    Form_EditBook->show();
    // An unknown category falls back to the root, id 1, and Edit stores that.
    EXPECT_EQ(Form_EditBook->EditBook_Category->currentKeyText(), QStringLiteral("1"));
    EXPECT_EQ(Form_EditBook->EditBook_Category->text(), QStringLiteral("All Category"));
    Form_EditBook->Button_Edit->click();
    EXPECT_EQ(Stored(lost, "Book_Category_ID"), QStringLiteral("1"));
    EXPECT_EQ(Stored(lost, "Book_Category_Name"), QStringLiteral("All Category"));

    // Shown with no row selected, the form has nothing to load and closes.
    list()->selectionModel()->clearSelection();
    Form_EditBook->show();
    // The form closes some time after it is shown, so the test waits for it rather than checking
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([] { return !Form_EditBook->isVisible(); }));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, TypedTextIsStoredAsTypedAndEnterInABoxStoresNothing)
{
    openNewBook();
    TForm_NewBook* form = Form_NewBook;
    form->NewBook_Title->setText(QStringLiteral("Typed"));
    // Enter in a box but the title neither stores the book, nor closes the
    // form, nor opens the picture dialog; on a button it presses that button.
    form->NewBook_ISBN->setFocus();
    // Enter in the ISBN box does nothing visible: no store, no close, no prompt.
    QTest::keyClick(form->NewBook_ISBN, Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(prompt.shown().empty());
    form->Button_LoadCoverImage->setFocus();
    prompt.fileAnswers.push_back(std::nullopt); // the picture dialog is cancelled
    // Enter on the focused Load button presses it; the dialog opens and the queued cancel answers
    // it.
    QTest::keyClick(form->Button_LoadCoverImage, Qt::Key_Return);
    EXPECT_EQ(prompt.texts(QStringLiteral("open")).size(), 1);
    const qint64 before = LastBook();

    // A list item typed in other letters stays as typed, Enter or not; the
    // loan-state rule sees the typed text.
    const std::pair<QComboBox*, QString> typed[] = {
        {form->NewBook_Onloan, QStringLiteral("loan in")},
        {form->NewBook_Author, QStringLiteral("amy")},
        {form->NewBook_Language, QStringLiteral("french")},
    };
    for (const auto& [box, text] : typed) {
        SCOPED_TRACE(box->objectName().toStdString());
        // Cleared and focused first, so the keys go into the line edit and replace the old text.
        box->lineEdit()->clear();
        box->lineEdit()->setFocus(); // typing happens where the focus is
        QTest::keyClicks(box->lineEdit(), text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        // Enter does not swap the typed text for a list item that differs only in case.
        EXPECT_EQ(box->currentText(), text);
        EXPECT_TRUE(form->isVisible());
    }
    // Typed "loan in" is not a loan state, so the friend box stays closed.
    EXPECT_FALSE(form->NewBook_Friend->isEnabled());
    // None of the Enter presses stored a book.
    EXPECT_EQ(LastBook(), before);

    form->Button_Add->click();
    const qint64 id = LastBook();
    ASSERT_NE(id, before);
    EXPECT_EQ(Stored(id, "Book_Onloan"), QStringLiteral("loan in"));
    EXPECT_EQ(Stored(id, "Book_Author"), QStringLiteral("amy"));
    EXPECT_EQ(Stored(id, "Book_Language"), QStringLiteral("french"));
    // The loan date nobody touched is today's.
    EXPECT_EQ(Stored(id, "Book_OnloanDate"), DateTimeToText(QDateTime(QDate::currentDate(), QTime(10, 21, 25))));
}

TEST_F(BookFormTest, EditChangesTheCoverFromTheButtonAndTheBox)
{
    struct Trigger {
        const char* name;
        std::function<void()> run;
    };
    // The Change button and a double-click on the picture box must both open the cover dialog.
    const Trigger triggers[] = {
        {"Change", [] { Form_EditBook->Button_ChangeCoverImage->click(); }},
        {"double-click", [] { QTest::mouseDClick(Form_EditBook->EditBook_Image, Qt::LeftButton); }},
    };
    const QColor colours[] = {Qt::blue, Qt::green};
    for (std::size_t i = 0; i < std::size(triggers); ++i) {
        SCOPED_TRACE(triggers[i].name);
        selectOnly(stored);
        Form_EditBook->show();
        prompt.fileAnswers.push_back(coverFile(i == 0 ? "changed.jpg" : "double-clicked.jpg", colours[i]));
        triggers[i].run();
        // The queued answer was taken, so the dialog did open.
        EXPECT_TRUE(prompt.fileAnswers.empty());
        EXPECT_TRUE(Form_EditBook->EditBook_Image->hasPicture());
        Form_EditBook->Button_Edit->click();
        ASSERT_FALSE(Form_EditBook->isVisible());

        const QString out = folder.path(QStringLiteral("out.jpg"));
        {
            Dataset rows(CatalogueConnectionString());
            rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(stored));
            rows.open();
            rows.fieldByName(QStringLiteral("Book_Image")).saveToFile(out);
        }
        const QImage cover = DecodeJpegFile(out);
        // The stored cover is scaled to the cover size whatever the picked picture's size.
        EXPECT_EQ(cover.size(), QSize(kCoverWidth, kCoverHeight));
        const QColor centre = cover.pixelColor(cover.width() / 2, cover.height() / 2);
        // JPEG is lossy, so the centre colour is compared with a tolerance of 30 summed over the
        // three channels.
        EXPECT_LT(std::abs(centre.red() - colours[i].red()) + std::abs(centre.green() - colours[i].green()) +
                      std::abs(centre.blue() - colours[i].blue()),
                  30);
    }
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
}

TEST_F(BookFormTest, BothFormsOfferTheSameListsAndTexts)
{
    // Per form: its dialog, the prefix of its object names, its header, and the texts of its store
    // and load buttons.
    struct Form {
        QDialog* dialog;
        const char* prefix;
        const char* header;
        const char* store;
        const char* load;
    };
    const Form forms[] = {{Form_NewBook, "NewBook", "Add a New Book", "Add", "Load"},
                          {Form_EditBook, "EditBook", "Edit a Book", "Edit", "Change"}};
    // The item lists as each form offers them, item for item and in order.
    const std::pair<const char*, QStringList> lists[] = {
        {"Language",
         {"English", "French", "German", "Italian", "Spaish", "Dutch", "Danish", "Swedish", "Greek", "Chinese",
          "Japanese", "Korean"}},
        {"IsReaded", {"Readed", "Reading", "UnRead"}},
        {"Review", {"5 Star", "4 Star", "3 Star", "2 Star", "1 Star"}},
        {"Onloan", {"No Onloan", "Loan In", "Loan Out"}},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.prefix);
        const QString prefix = QLatin1String(f.prefix) + QLatin1Char('_');
        EXPECT_EQ(f.dialog->windowTitle(), QStringLiteral("Tomekeep"));
        // Both dialogs derive from BookFormBase, which gives the shared widgets their common
        // names.
        const auto* form = static_cast<BookFormBase*>(f.dialog);
        EXPECT_EQ(form->Header->caption(), QLatin1String(f.header));
        EXPECT_EQ(form->Button_Store->text(), QLatin1String(f.store));
        EXPECT_EQ(form->Button_LoadCoverImage->text(), QLatin1String(f.load));
        EXPECT_EQ(form->Button_ClearCoverImage->text(), QStringLiteral("Clear"));
        EXPECT_EQ(form->Button_Cancel->text(), QStringLiteral("Cancel"));
        for (const auto& [role, items] : lists) {
            // Boxes are found by object name, the form's prefix plus the role.
            const auto* box = f.dialog->findChild<QComboBox*>(prefix + QLatin1String(role));
            ASSERT_NE(box, nullptr) << role;
            QStringList offered;
            for (int i = 0; i < box->count(); ++i)
                offered << box->itemText(i);
            EXPECT_EQ(offered, items) << role;
        }
        QStringList groups;
        for (const QGroupBox* group : f.dialog->findChildren<QGroupBox*>())
            groups << group->title();
        // Sorted, so the check does not depend on the order findChildren returns.
        groups.sort();
        EXPECT_EQ(groups, QStringList({"Base Information", "Cover Image", "Memo", "Onloan", "Read And Review"}));
        // Each count box of both forms takes 0 to 1000000.
        for (const char* role : {"Volume", "Edition", "Pages"}) {
            const auto* spin = f.dialog->findChild<QSpinBox*>(prefix + QLatin1String(role));
            ASSERT_NE(spin, nullptr) << role;
            EXPECT_EQ(spin->minimum(), 0);
            EXPECT_EQ(spin->maximum(), 1000000);
        }
    }

    // The new-book form's defaults after show.
    openNewBook();
    const std::pair<QComboBox*, const char*> defaults[] = {{Form_NewBook->NewBook_Language, "English"},
                                                           {Form_NewBook->NewBook_IsReaded, "Readed"},
                                                           {Form_NewBook->NewBook_Review, "5 Star"},
                                                           {Form_NewBook->NewBook_Onloan, "No Onloan"}};
    for (const auto& [box, text] : defaults)
        EXPECT_EQ(box->currentText(), QLatin1String(text)) << box->objectName().toStdString();
}

TEST_F(BookFormTest, ABookThatCannotBeShownIsReportedAndTheFormCloses)
{
    selectOnly(stored);
    // The listed book is gone from the catalogue (deleted by another way in).
    ASSERT_EQ(CountRows(QStringLiteral("select * from Book where Book_ID=") + QString::number(stored)), 1);
    // Deleted behind the list's back, so the selected row still names the book.
    DeleteBook(stored);
    Form_EditBook->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return !Form_EditBook->isVisible(); }));
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    // After the failed load the form's dataset is closed, and the book stays gone.
    EXPECT_FALSE(Form_EditBook->ADO_EditBook.active());
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_ID=") + QString::number(stored)), 0);
}

// After "Edit" the row stays selected, and the panel shows its book as it
// is stored now, read afresh.
TEST_F(BookFormTest, AfterAnEditThePanelShowsTheBookAsStored)
{
    list()->setViewStyle(BookListView::ViewStyle::Report);
    // Clicking the row shows the book on the panel, checked here to compare with after the edit.
    clickRow(rowOfTitle(QStringLiteral("Stored Crime")));
    ASSERT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Title->text(), QStringLiteral("Stored Crime"));
    ASSERT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Onloan->text(), QStringLiteral("Loan In"));

    Form_EditBook->show();
    TForm_EditBook* form = Form_EditBook;
    form->EditBook_Title->setText(QStringLiteral("Crime Again"));
    form->EditBook_Author->setEditText(QStringLiteral("Zed"));
    form->EditBook_ISBN->setText(QStringLiteral("978-1"));
    form->EditBook_Memo->setPlainText(QStringLiteral("read twice"));
    // Back to No Onloan, so the panel must show the loan date empty.
    form->EditBook_Onloan->setEditText(QStringLiteral("No Onloan")); // back home
    form->Button_Edit->click();
    ASSERT_FALSE(form->isVisible());
    EXPECT_TRUE(prompt.shown().empty());

    EXPECT_EQ(selectedTitles(), QStringList({"Crime Again"}));
    // The panel still shows the same book after the edit.
    EXPECT_EQ(Form_Main->ViewBookId(), QString::number(stored));
    // Category, pages and publication date were not touched and show as stored; the loan date is
    // empty once the book is not on loan.
    const std::pair<const char*, const char*> shown[] = {
        {"Edit_ViewBook_Title", "Crime Again"}, {"Edit_ViewBook_Category", "Crime"},
        {"Edit_ViewBook_Author", "Zed"},        {"Edit_ViewBook_ISBN", "978-1"},
        {"Edit_ViewBook_Pages", "250"},         {"Edit_ViewBook_PubDate", "2005-03-05"},
        {"Edit_ViewBook_Onloan", "No Onloan"},  {"Edit_ViewBook_OnloanDate", ""},
    };
    for (const auto& [name, text] : shown)
        EXPECT_EQ(Form_Main->findChild<QLineEdit*>(QLatin1String(name))->text(), QString::fromUtf8(text)) << name;
    EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Memo->toPlainText(), QStringLiteral("read twice"));
    EXPECT_TRUE(Form_Main->Panel_ViewBook->ViewBook_Image->hasPicture());
}

// An edit that leaves the title as it was leaves the list in the title order
// the user chose: the header keeps its arrow and a letter jump keeps the order.
TEST_F(BookFormTest, AnEditKeepsTheOrderTheUserChose)
{
    list()->setViewStyle(BookListView::ViewStyle::Report);
    QHeaderView* header = list()->reportView()->header();
    // One click on the title header sorts Z to A, the descending order the header must still show
    // after the edit.
    clickColumn(ColTitle); // titles Z to A
    const QStringList sorted = column(ColTitle);
    ASSERT_EQ(sorted, QStringList({"Stored Crime", "Odd Book"}));
    clickRow(rowOfTitle(QStringLiteral("Odd Book")));
    Form_EditBook->show();
    // Only the author changes, so the title order has no reason to move.
    Form_EditBook->EditBook_Author->setEditText(QStringLiteral("Zed"));
    Form_EditBook->Button_Edit->click();
    ASSERT_FALSE(Form_EditBook->isVisible());
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), ColTitle);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // After this action the titles are still in the order chosen before, and Stored Crime is the
    // selected book.
    Form_Main->findChild<QAction*>(QStringLiteral("S1"))->trigger();
    EXPECT_EQ(column(ColTitle), sorted);
    EXPECT_EQ(selectedTitles(), QStringList({"Stored Crime"}));
}

TEST_F(BookFormTest, DatesOnEitherSideOfDayZeroSurviveTheFormsAndThePanel)
{
    // Both forms' three pickers share the range from year 1000 to year 9999.
    for (BookFormBase* form : {static_cast<BookFormBase*>(Form_NewBook), static_cast<BookFormBase*>(Form_EditBook)}) {
        for (const QDateEdit* picker : {form->PubDate, form->BuyDate, form->OnloanDate}) {
            EXPECT_EQ(picker->minimumDate(), QDate(1000, 1, 1)) << picker->objectName().toStdString();
            EXPECT_EQ(picker->maximumDate(), QDate(9999, 12, 31)) << picker->objectName().toStdString();
        }
    }
    // The pickers' lowest date, then days on either side of day zero, one after another.
    const QDate dates[] = {QDate(1000, 1, 1),   QDate(1850, 3, 5),   QDate(1899, 12, 29),
                           QDate(1899, 12, 30), QDate(1899, 12, 31), QDate(1900, 1, 1)};
    const std::pair<const char*, const char*> columns[] = {{"Book_PubDate", "Edit_ViewBook_PubDate"},
                                                           {"Book_BuyDate", "Edit_ViewBook_BuyDate"},
                                                           {"Book_OnloanDate", "Edit_ViewBook_OnloanDate"}};
    for (const QDate& date : dates) {
        const QString iso = date.toString(QStringLiteral("yyyy-MM-dd"));
        SCOPED_TRACE(iso.toStdString());
        openNewBook();
        Form_NewBook->NewBook_Title->setText(iso);
        // Loan Out, so the panel shows the loan date as well.
        Form_NewBook->NewBook_Onloan->setEditText(QStringLiteral("Loan Out")); // the panel shows its loan date
        for (QDateEdit* picker :
             {Form_NewBook->NewBook_PubDate, Form_NewBook->NewBook_BuyDate, Form_NewBook->NewBook_OnloanDate}) {
            picker->setDate(date);
            ASSERT_EQ(picker->date(), date);
        }
        Form_NewBook->Button_Add->click();
        ASSERT_FALSE(Form_NewBook->isVisible());

        // Stored with its own year, shown by the panel as it was picked.
        const qint64 id = LastBook();
        QStringList texts;
        for (const auto& [column, field] : columns) {
            const QString text = Stored(id, column);
            // The stored text must hold the four-digit year, so no year is written short or
            // shifted.
            EXPECT_TRUE(text.contains(date.toString(QStringLiteral("yyyy")))) << column << " " << text.toStdString();
            texts << text;
        }
        selectOnly(id);
        for (const auto& [column, field] : columns)
            EXPECT_EQ(Form_Main->findChild<QLineEdit*>(QLatin1String(field))->text(), iso) << field;

        // The edit form shows the same dates and, untouched, writes the same texts back.
        Form_EditBook->show();
        for (const QDateEdit* picker :
             {Form_EditBook->EditBook_PubDate, Form_EditBook->EditBook_BuyDate, Form_EditBook->EditBook_OnloanDate})
            EXPECT_EQ(picker->date(), date) << picker->objectName().toStdString();
        Form_EditBook->Button_Edit->click();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Stored(id, columns[i].first), texts[i]) << columns[i].first;
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, TextsTheEditFormCannotShowAreMarkedNotSet)
{
    TForm_EditBook* form = Form_EditBook;
    // The book shown before fills the controls with dates and numbers.
    selectOnly(stored);
    // Shown first on a book whose values parse, so the later "(not set)" cannot be left over from
    // an empty form.
    form->show();
    EXPECT_EQ(form->EditBook_PubDate->date(), QDate(2005, 3, 5));
    EXPECT_EQ(form->EditBook_Pages->text(), QStringLiteral("250"));
    form->Button_Cancel->click();

    selectOnly(odd);
    form->show();
    // Each control whose stored text does not parse, or is empty as the volume is, shows "(not
    // set)".
    for (const QAbstractSpinBox* control : std::initializer_list<const QAbstractSpinBox*>{
             form->EditBook_PubDate, form->EditBook_BuyDate, form->EditBook_Pages, form->EditBook_Volume})
        EXPECT_EQ(control->text(), QStringLiteral("(not set)")) << control->objectName().toStdString();

    // The calendar of a date that is not set opens on today's month.
    {
        QDateEdit* picker = form->EditBook_BuyDate;
        // The arrow's rectangle comes from the style, so the click lands on the drop-down part
        // whatever the style draws.
        QStyleOptionComboBox option;
        option.initFrom(picker);
        option.editable = true;
        option.subControls = QStyle::SC_All;
        const QRect arrow =
            picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, picker);
        QTest::mouseClick(picker, Qt::LeftButton, {}, arrow.center());
    }
    QCalendarWidget* calendar = form->EditBook_BuyDate->calendarWidget();
    ASSERT_TRUE(QTest::qWaitFor([calendar] { return calendar->isVisible(); }));
    EXPECT_EQ(calendar->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    calendar->window()->hide();

    // What the user sets is stored; what stays not set goes back as it was.
    form->EditBook_BuyDate->setDate(QDate(2001, 2, 3));
    form->EditBook_Pages->setValue(12);
    // Setting a value keeps the picker's range and the spin box's minimum.
    EXPECT_EQ(form->EditBook_BuyDate->minimumDate(), QDate(1000, 1, 1));
    EXPECT_EQ(form->EditBook_Pages->minimum(), 0);
    EXPECT_EQ(form->EditBook_Pages->text(), QStringLiteral("12"));
    form->Button_Edit->click();
    // A date set in the edit form is stored with the pickers' fixed time.
    EXPECT_EQ(Stored(odd, "Book_BuyDate"), PickedDateToText(QDate(2001, 2, 3), BookFormBase::PickerTime()));
    EXPECT_EQ(Stored(odd, "Book_Pages"), QStringLiteral("12"));
    // Left not set: the year-950 text goes back as it was, and the empty volume stays empty.
    EXPECT_EQ(Stored(odd, "Book_PubDate"), QStringLiteral("0950-06-01"));
    EXPECT_EQ(Stored(odd, "Book_Volume"), QString());

    // Shown again, the controls that now hold values show them.
    form->show();
    EXPECT_EQ(form->EditBook_BuyDate->date(), QDate(2001, 2, 3));
    EXPECT_EQ(form->EditBook_Pages->text(), QStringLiteral("12"));
    EXPECT_EQ(form->EditBook_PubDate->text(), QStringLiteral("(not set)"));
    form->Button_Cancel->click();
    selectOnly(stored);
    form->show();
    // The next book's picker shows its own date, with no "(not set)" carried over.
    EXPECT_EQ(form->EditBook_PubDate->date(), QDate(2005, 3, 5));
    EXPECT_EQ(form->EditBook_PubDate->minimumDate(), QDate(1000, 1, 1));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, ANewBookStartsWithoutAPublicationDateWhichIsStoredEmpty)
{
    openNewBook();
    TForm_NewBook* form = Form_NewBook;
    const QDate today = QDate::currentDate();
    // The publication date starts not set, while the buy and loan dates start on today.
    EXPECT_TRUE(form->NewBook_PubDate->isNotSet());
    EXPECT_EQ(form->NewBook_PubDate->text(), QStringLiteral("(not set)"));
    EXPECT_FALSE(form->NewBook_BuyDate->isNotSet());
    EXPECT_EQ(form->NewBook_BuyDate->date(), today);
    EXPECT_EQ(form->NewBook_OnloanDate->date(), today);
    // Publication and buy dates can be cleared, the loan date cannot.
    const std::pair<const char*, bool> clearButtons[] = {
        {"NewBook_PubDate_Clear", false}, {"NewBook_BuyDate_Clear", true}, {"NewBook_OnloanDate_Clear", false}};
    // Visibility is read after show, when hidden buttons report false.
    for (const auto& [name, shown] : clearButtons) {
        const auto* button = form->findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->isVisible(), shown) << name;
    }

    form->NewBook_Title->setText(QStringLiteral("Undated"));
    form->Button_Add->click();
    ASSERT_FALSE(form->isVisible());
    const qint64 id = LastBook();
    // Not set is stored as an empty text, and the panel shows it empty.
    EXPECT_EQ(Stored(id, "Book_PubDate"), QString());
    EXPECT_EQ(Stored(id, "Book_BuyDate"), PickedDateToText(today, BookFormBase::PickerTime()));
    selectOnly(id);
    EXPECT_EQ(Form_Main->findChild<QLineEdit*>(QStringLiteral("Edit_ViewBook_PubDate"))->text(), QString());

    // The edit form shows it unset and, untouched, writes it back empty; the
    // buy date cleared there is stored empty too.
    Form_EditBook->show();
    EXPECT_TRUE(Form_EditBook->EditBook_PubDate->isNotSet());
    EXPECT_EQ(Form_EditBook->EditBook_PubDate->text(), QStringLiteral("(not set)"));
    // The buy date is cleared with its own button in the edit form.
    QTest::mouseClick(Form_EditBook->findChild<QToolButton*>(QStringLiteral("EditBook_BuyDate_Clear")), Qt::LeftButton);
    EXPECT_TRUE(Form_EditBook->EditBook_BuyDate->isNotSet());
    Form_EditBook->Button_Edit->click();
    EXPECT_EQ(Stored(id, "Book_PubDate"), QString());
    EXPECT_EQ(Stored(id, "Book_BuyDate"), QString());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, DatesTypedIntoTheFormsAreStoredAsTheDatesTheyName)
{
    openNewBook();
    TForm_NewBook* form = Form_NewBook;
    form->NewBook_Title->setText(QStringLiteral("Typed dates"));
    // Taken as the box is left for the button, or by the button itself.
    TypeOver(form->NewBook_PubDate, QStringLiteral("1 Nov 1924"));
    // A mouse click moves the focus to the button, so the picker is left and takes the typed date.
    QTest::mouseClick(form->Button_Add, Qt::LeftButton);
    ASSERT_FALSE(form->isVisible());
    qint64 id = LastBook();
    // Day, month name and year read as that day.
    EXPECT_EQ(Stored(id, "Book_PubDate"), PickedDateToText(QDate(1924, 11, 1), BookFormBase::PickerTime()));

    openNewBook();
    form->NewBook_Title->setText(QStringLiteral("Typed, then Add"));
    TypeOver(form->NewBook_BuyDate, QStringLiteral("1999-12-31"));
    // click() moves no focus, so the store itself must take the text still in the picker.
    form->Button_Add->click();
    ASSERT_FALSE(form->isVisible());
    id = LastBook();
    EXPECT_EQ(Stored(id, "Book_BuyDate"), PickedDateToText(QDate(1999, 12, 31), BookFormBase::PickerTime()));
    // The untouched publication date stays not set and is stored empty.
    EXPECT_EQ(Stored(id, "Book_PubDate"), QString());

    // The edit form takes typed dates the same way.
    selectOnly(stored);
    Form_EditBook->show();
    TypeOver(Form_EditBook->EditBook_PubDate, QStringLiteral("Nov 1924"));
    Form_EditBook->Button_Edit->click();
    // A month and year with no day is stored as the month's first day, as the expected value
    // shows.
    EXPECT_EQ(Stored(stored, "Book_PubDate"), PickedDateToText(QDate(1924, 11, 1), BookFormBase::PickerTime()));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, ATypedTextThatIsNoDateStopsTheStoreOnceAndIsSaid)
{
    const QDate today = QDate::currentDate();
    // The store is tried by a real mouse click and by click() in code, which differ in whether the
    // focus leaves the box.
    struct Finish {
        const char* how;
        std::function<void(TForm_NewBook*)> add;
    } const finishes[] = {
        {"the button clicked", [](TForm_NewBook* form) { QTest::mouseClick(form->Button_Add, Qt::LeftButton); }},
        {"the button pressed by the program", [](TForm_NewBook* form) { form->Button_Add->click(); }},
    };
    for (const Finish& finish : finishes) {
        SCOPED_TRACE(finish.how);
        openNewBook();
        TForm_NewBook* form = Form_NewBook;
        form->NewBook_Title->setText(QString::fromUtf8(finish.how));
        const qint64 before = LastBook();
        // A text no date reading takes.
        TypeOver(form->NewBook_BuyDate, QStringLiteral("last spring"));
        finish.add(form);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(LastBook(), before);
        // After the refusal the box goes back to the date it held, today, in the short format, and
        // the tooltip quotes what was typed.
        EXPECT_EQ(form->NewBook_BuyDate->date(), today);
        EXPECT_EQ(form->NewBook_BuyDate->text(), QLocale().toString(today, ShortDateFormat()));
        EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("last spring"))) << QToolTip::text().toStdString();
        QToolTip::hideText();

        // Asked again, the form stores the date the box went back to.
        finish.add(form);
        EXPECT_FALSE(form->isVisible());
        // The second try stores a book with today's date.
        ASSERT_NE(LastBook(), before);
        EXPECT_EQ(Stored(LastBook(), "Book_BuyDate"), PickedDateToText(today, BookFormBase::PickerTime()));
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, AStoredTextThatIsNoDateIsKeptUntilTheUserClearsIt)
{
    selectOnly(odd);
    TForm_EditBook* form = Form_EditBook;
    form->show();
    EXPECT_EQ(form->EditBook_BuyDate->text(), QStringLiteral("(not set)"));
    // The tooltip keeps the stored text, so the user can see what "(not set)" is hiding.
    EXPECT_TRUE(form->EditBook_BuyDate->toolTip().contains(QStringLiteral("sometime in spring")));
    auto* clear = form->findChild<QToolButton*>(QStringLiteral("EditBook_BuyDate_Clear"));
    ASSERT_NE(clear, nullptr);
    // The clear button shows while the box holds a stored text and hides once it is cleared.
    EXPECT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_FALSE(clear->isVisible());
    form->Button_Edit->click();
    EXPECT_EQ(Stored(odd, "Book_BuyDate"), QString());
    EXPECT_EQ(Stored(odd, "Book_PubDate"), QStringLiteral("0950-06-01")); // untouched: as it was

    // The same with an emptied text, once the box is left.
    form->show();
    ASSERT_TRUE(form->EditBook_PubDate->isNotSet());
    // Typing nothing over the selection, then Delete, empties the text; moving the focus to the
    // title leaves the box so it takes the empty text.
    TypeOver(form->EditBook_PubDate, QString());
    QTest::keyClick(form->EditBook_PubDate, Qt::Key_Delete);
    form->EditBook_Title->setFocus();
    form->Button_Edit->click();
    EXPECT_EQ(Stored(odd, "Book_PubDate"), QString());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, ALoadErrorClosesTheEditFormWhileTheReportRunsAnEventLoop)
{
    // The scripted error report then runs an event loop, as a real message box does while it is
    // up.
    prompt.errorReportRunsEventLoop = true;
    selectOnly(stored);
    DeleteBook(stored); // the listed book is gone from the catalogue

    // A dialog loop left waiting for a form that has already closed would
    // never return: this ends it, so that the test fails instead of hanging.
    bool stuck = false;
    // Fires on every pass of the event loop; once the form is hidden, no report is running, and
    // trigger() has still not returned, the form's loop is stuck, and showing and rejecting the
    // form ends it.
    QTimer rescue;
    rescue.setInterval(0);
    QObject::connect(&rescue, &QTimer::timeout, [this, &stuck, &rescue] {
        if (Form_EditBook->isVisible() || prompt.inErrorReport())
            return;
        stuck = true;
        rescue.stop();
        Form_EditBook->show();
        Form_EditBook->reject();
    });
    rescue.start();
    action("ToolButton_Editbook")->trigger();
    rescue.stop();
    EXPECT_FALSE(stuck) << "the edit form's dialog loop did not end";
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    EXPECT_FALSE(Form_EditBook->isVisible());
    // The dataset is closed after the failed load.
    EXPECT_FALSE(Form_EditBook->ADO_EditBook.active());

    // The next "Edit" opens the form as ever.
    selectOnly(odd);
    // Runs inside the form's loop, since the next Edit opens it modally.
    QTimer::singleShot(0, [] {
        Form_EditBook->EditBook_Title->setText(QStringLiteral("Edited after the error"));
        Form_EditBook->Button_Edit->click();
    });
    action("ToolButton_Editbook")->trigger();
    EXPECT_EQ(Stored(odd, "Book_Title"), QStringLiteral("Edited after the error"));
    EXPECT_FALSE(Form_EditBook->isVisible());
}

TEST_F(BookFormTest, AFailedAddKeepsTheFormOpenWhileTheReportRunsAnEventLoop)
{
    prompt.errorReportRunsEventLoop = true;
    SharedConnectionOf(CatalogueConnectionString())
        ->exec("CREATE TRIGGER refuse BEFORE INSERT ON Book BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    bool openAfterReport = false;
    // Runs inside the modal form: Add fails on the trigger, the report runs its loop, and the form
    // must still be open after it.
    QTimer::singleShot(0, [&openAfterReport] {
        Form_NewBook->NewBook_Title->setText(QStringLiteral("Refused"));
        Form_NewBook->Button_Add->click();
        openAfterReport = Form_NewBook->isVisible();
        // Cancel ends the form's loop, so trigger() returns.
        Form_NewBook->Button_Cancel->click();
    });
    action("ToolButton_Newbook")->trigger();
    EXPECT_TRUE(openAfterReport);
    ASSERT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    EXPECT_FALSE(Form_NewBook->isVisible());
    // No Refused row after the failed add and the cancel.
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Title=?1"), {QStringLiteral("Refused")}), 0);
}

// ---------------------------------------------------------------- the ISBN hint

namespace {

// Rewrites one book's ISBN through a fresh dataset, so forms opened afterwards see it.
void SetIsbn(qint64 book, const QString& isbn)
{
    Dataset rows(CatalogueConnectionString());
    rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(book));
    rows.open();
    rows.edit();
    rows.fieldByName(QStringLiteral("Book_ISBN")).setAsString(isbn);
    rows.post();
}

} // namespace

TEST_F(BookFormTest, TheIsbnHintSaysWhatIsWrongAndWhichOtherBookHasTheNumber)
{
    // "Stored Crime" and a later copy share one number, in its two forms;
    // "Odd Book" has an ISBN-10 ending in X.
    SetIsbn(stored, QStringLiteral("978-0-306-40615-7"));
    // 0306406152 is the ISBN-10 form of the same number: its nine shared digits weighted 10 down
    // to 2 sum to 130, 130 mod 11 is 9, and 11 minus 9 gives the check digit 2.
    const qint64 copy = AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Copy of Crime")},
                                 {QStringLiteral("Book_ISBN"), QStringLiteral("0306406152")}});
    // Its nine digits weighted 10 down to 2 sum to 199, which leaves 1 mod 11, so the check value
    // is 10, written X.
    SetIsbn(odd, QStringLiteral("0-8044-2957-X"));
    // Reloaded so the list and the forms know the new numbers.
    Form_Main->LoadAllBooks();

    struct Case {
        const char* typed;
        const char* inNewForm;
        // The edit form leaves out the book it is editing, so it names only Copy of Crime.
        const char* editingStored; // the edit form on "Stored Crime"
    };
    // For the ISBN-13 form, 978030640615 weighted 1 and 3 in turn sums to 93, so the check digit
    // is 10 minus 3, 7; "and 1 more" counts the matches after the one named, and the letter O in
    // the last case makes it no number.
    const Case cases[] = {
        {"", "", ""},
        {"978-0-306-40615-7", "ISBN: also in \u201cStored Crime\u201d and 1 more",
         "ISBN: also in \u201cCopy of Crime\u201d"},
        {"0 306 40615 2", "ISBN: also in \u201cStored Crime\u201d and 1 more",
         "ISBN: also in \u201cCopy of Crime\u201d"},
        {"080442957x", "ISBN: also in \u201cOdd Book\u201d", "ISBN: also in \u201cOdd Book\u201d"},
        {"978-0-14-044793-4", "", ""},
        {"978-0-306-40615-3", "ISBN: check digit should be 7", "ISBN: check digit should be 7"},
        {"0-8044-2957-1", "ISBN: check digit should be X", "ISBN: check digit should be X"},
        {"12345", "ISBN: not an ISBN (10 or 13 digits expected)", "ISBN: not an ISBN (10 or 13 digits expected)"},
        {"978-0-306-4O615-7", "ISBN: not an ISBN (10 or 13 digits expected)",
         "ISBN: not an ISBN (10 or 13 digits expected)"},
    };
    openNewBook();
    selectOnly(stored);
    Form_EditBook->show();
    ASSERT_TRUE(Form_EditBook->isVisible());
    // Each form starts with the hint of what it shows.
    EXPECT_EQ(Form_NewBook->NewBook_ISBNHint->fullText(), QString());
    // Opened on Stored Crime, the edit form's hint is worked out at once from its ISBN.
    EXPECT_EQ(Form_EditBook->EditBook_ISBNHint->fullText(), QStringLiteral("ISBN: also in \u201cCopy of Crime\u201d"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Typed key by key, as the user does.
        Form_NewBook->NewBook_ISBN->clear();
        // Typed one key at a time, so the hint must follow every change, not only the last.
        QTest::keyClicks(Form_NewBook->NewBook_ISBN, QString::fromUtf8(c.typed));
        EXPECT_EQ(Form_NewBook->NewBook_ISBNHint->fullText(), QString::fromUtf8(c.inNewForm));
        Form_EditBook->EditBook_ISBN->clear();
        QTest::keyClicks(Form_EditBook->EditBook_ISBN, QString::fromUtf8(c.typed));
        EXPECT_EQ(Form_EditBook->EditBook_ISBNHint->fullText(), QString::fromUtf8(c.editingStored));
        // Shown whole while it fits.
        EXPECT_EQ(Form_NewBook->NewBook_ISBNHint->text(), QString::fromUtf8(c.inNewForm));
    }
    Form_EditBook->reject();

    // A book stored since the form opened is found at its next opening.
    Form_NewBook->NewBook_Title->setText(QStringLiteral("Third Crime"));
    Form_NewBook->NewBook_ISBN->setText(QStringLiteral("9780306406157"));
    // A third book with the number, in ISBN-13 form without hyphens.
    Form_NewBook->Button_Add->click();
    openNewBook();
    Form_NewBook->NewBook_ISBN->setText(QStringLiteral("0-306-40615-2"));
    // Stored Crime is named first and the two other books are counted.
    EXPECT_EQ(Form_NewBook->NewBook_ISBNHint->fullText(),
              QStringLiteral("ISBN: also in \u201cStored Crime\u201d and 2 more"));
    Form_NewBook->reject();
    // The hint never changes what is stored.
    EXPECT_EQ(Stored(copy, "Book_ISBN"), QStringLiteral("0306406152"));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, AWrongOrOddIsbnNeverBlocksTheStoreAndIsStoredAsTyped)
{
    // A wrong check digit, no number at all, and a valid ISBN-10.
    const char* const typed[] = {"978-0-306-40615-3", "not a number", "0-306-40615-2"};
    for (const char* isbn : typed) {
        SCOPED_TRACE(isbn);
        openNewBook();
        Form_NewBook->NewBook_Title->setText(QStringLiteral("With ") + QLatin1String(isbn));
        QTest::keyClicks(Form_NewBook->NewBook_ISBN, QLatin1String(isbn));
        EXPECT_TRUE(Form_NewBook->Button_Add->isEnabled());
        Form_NewBook->Button_Add->click();
        EXPECT_FALSE(Form_NewBook->isVisible());
        EXPECT_EQ(Stored(LastBook(), "Book_ISBN"), QLatin1String(isbn));
    }
    // The edit form likewise.
    selectOnly(odd);
    Form_EditBook->show();
    QTest::keyClicks(Form_EditBook->EditBook_ISBN, QStringLiteral("0-8044-2957-1"));
    // The edit form shows a hint for the wrong X check digit and still stores.
    EXPECT_FALSE(Form_EditBook->EditBook_ISBNHint->fullText().isEmpty());
    EXPECT_TRUE(Form_EditBook->Button_Edit->isEnabled());
    Form_EditBook->Button_Edit->click();
    EXPECT_EQ(Stored(odd, "Book_ISBN"), QStringLiteral("0-8044-2957-1"));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, BothFormsShowTheirTextsWholeAndALongHintEndsInAnEllipsis)
{
    const QString longTitle =
        QStringLiteral("The Remarkably Long and Winding Title of a Book That Nobody Could Ever Fit Into One Line");
    SetIsbn(stored, QStringLiteral("978-0-306-40615-7"));
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book where Book_ID=") + QString::number(stored));
        rows.open();
        rows.edit();
        rows.fieldByName(QStringLiteral("Book_Title")).setAsString(longTitle);
        rows.post();
    }
    Form_Main->LoadAllBooks();
    selectOnly(odd);
    for (BookFormBase* form : {static_cast<BookFormBase*>(Form_NewBook), static_cast<BookFormBase*>(Form_EditBook)}) {
        SCOPED_TRACE(form->objectName().toStdString());
        form->show();
        ASSERT_TRUE(form->isVisible());
        // Taken before the hint is set, to prove the long hint does not grow the form.
        const QSize before = form->size();
        form->ISBN->setText(QStringLiteral("978-0-306-40615-7"));
        const QString hint = QStringLiteral("ISBN: also in \u201c") + longTitle + QStringLiteral("\u201d");
        EXPECT_EQ(form->ISBNHint->fullText(), hint);
        // Elided with an ellipsis, while fullText() and the tooltip keep the whole hint.
        EXPECT_TRUE(form->ISBNHint->text().endsWith(QStringLiteral("\u2026"))) << form->ISBNHint->text().toStdString();
        EXPECT_EQ(form->ISBNHint->toolTip(), hint);
        EXPECT_EQ(form->size(), before); // the form keeps its size
        // Minimum equals maximum, so the form has one fixed size.
        EXPECT_EQ(form->minimumSize(), form->maximumSize());
        ExpectNothingClipped(form);
        form->reject();
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, ThePriceBoxesOfBothFormsTakeTheOtherDecimalMarkAsTheirOwn)
{
    // Under a locale that writes "24.90", "24,90" typed is that amount, never 2490.
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral("."));
    openNewBook();
    TForm_NewBook* added = Form_NewBook;
    added->NewBook_Title->setText(QStringLiteral("Priced"));
    // Typed key by key after focusing each price box.
    for (const auto& [box, keys] :
         {std::pair{added->NewBook_Price, "24,90"}, std::pair{added->NewBook_BuyPrice, "3,5"}}) {
        box->setFocus();
        QTest::keyClicks(box, QLatin1String(keys));
    }
    added->Button_Add->click();
    EXPECT_TRUE(prompt.shown().empty());
    const qint64 id = LastBook();
    // The comma is taken as the locale's point and stored with ".", keeping the typed digits.
    EXPECT_EQ(Stored(id, "Book_Price"), QStringLiteral("24.90"));
    EXPECT_EQ(Stored(id, "Book_BuyPrice"), QStringLiteral("3.5"));

    selectOnly(id);
    Form_EditBook->show();
    TForm_EditBook* edited = Form_EditBook;
    for (const auto& [box, keys] :
         {std::pair{edited->EditBook_Price, "19,99"}, std::pair{edited->EditBook_BuyPrice, "0,5"}}) {
        box->clear();
        box->setFocus();
        QTest::keyClicks(box, QLatin1String(keys));
    }
    edited->Button_Edit->click();
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(Stored(id, "Book_Price"), QStringLiteral("19.99"));
    EXPECT_EQ(Stored(id, "Book_BuyPrice"), QStringLiteral("0.5"));
}

// ---------------------------------------------------------------- a catalogue from another language setting

namespace {

// Declares no SetUp of its own; its test makes the catalogue, stores an older book, sets a locale,
// and only then creates the forms.
class OlderCatalogueTest : public MainWindowFixture {
protected:
    // Every text of every book, in key order.
    static QStringList AllBookTexts()
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book"));
        rows.open();
        QStringList texts;
        for (; !rows.eof(); rows.next())
            for (const char* column :
                 {"Book_Title", "Book_Price", "Book_BuyPrice", "Book_PubDate", "Book_BuyDate", "Book_OnloanDate"})
                texts << rows.fieldByName(QLatin1String(column)).asString();
        return texts;
    }
};

// Sets the default locale for its lifetime and puts the earlier one back when destroyed.
struct DefaultLocaleScope {
    explicit DefaultLocaleScope(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~DefaultLocaleScope() { QLocale::setDefault(saved); }
    // Members are built before the constructor body, so this holds the earlier default before
    // setDefault changes it.
    QLocale saved;
};

} // namespace

TEST_F(BookFormTest, UnderGermanThePriceBoxesOfBothFormsReadThePointAsGroupingAndNeverStoreAnotherNumber)
{
    DefaultLocaleScope german("de_DE");
    // -1 marks a text PriceValue cannot read, which no expected amount equals.
    const auto amount = [](qint64 book, const char* column) {
        const std::optional<double> value = PriceValue(Stored(book, column));
        return value ? *value : -1.0;
    };
    const auto typeInto = [](CalculatorEdit* box, const char* keys) {
        QApplication::setActiveWindow(box->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(box->window()));
        box->clear();
        box->setFocus();
        QTest::keyClicks(box, QString::fromUtf8(keys));
        // Every key must stay in the box as typed, so any refusal comes from the store and not
        // from typing.
        ASSERT_EQ(box->text(), QString::fromUtf8(keys)); // every key taken, as typed
    };
    openNewBook();
    TForm_NewBook* added = Form_NewBook;
    QTest::keyClicks(added->NewBook_Title, QStringLiteral("Preis"));
    typeInto(added->NewBook_Price, "1.234,56");
    typeInto(added->NewBook_BuyPrice, "1.234.5"); // a group not typed to its end
    const qint64 before = LastBook();
    added->Button_Add->click();
    // Refused with the box's tip: nothing stored, the form open, the box to finish.
    EXPECT_EQ(LastBook(), before);
    EXPECT_TRUE(added->isVisible());
    // The store is refused with the focus on the unfinished box and the box's own tip shown.
    EXPECT_TRUE(added->NewBook_BuyPrice->hasFocus());
    EXPECT_EQ(QToolTip::text(), CalculatorEdit::rejectedInputText());
    QToolTip::hideText();
    // Typing 67 finishes the group to "1.234.567", read as 1234567.
    QTest::keyClicks(added->NewBook_BuyPrice, QStringLiteral("67"));
    added->Button_Add->click();
    EXPECT_FALSE(added->isVisible());
    const qint64 id = LastBook();
    ASSERT_NE(id, before);
    // In "1.234,56" the point groups and the comma is the decimal mark.
    EXPECT_DOUBLE_EQ(amount(id, "Book_Price"), 1234.56);
    EXPECT_DOUBLE_EQ(amount(id, "Book_BuyPrice"), 1234567.0);

    selectOnly(id);
    Form_EditBook->show();
    TForm_EditBook* edited = Form_EditBook;
    // Shown German style, with the comma and no group separator.
    EXPECT_EQ(edited->EditBook_Price->text(), QStringLiteral("1234,56"));
    typeInto(edited->EditBook_Price, "1.234");
    typeInto(edited->EditBook_BuyPrice, "12.50"); // a point that cannot be grouping
    edited->Button_Edit->click();
    EXPECT_FALSE(edited->isVisible());
    // "1.234" is one full group, so 1234.
    EXPECT_DOUBLE_EQ(amount(id, "Book_Price"), 1234.0);
    EXPECT_DOUBLE_EQ(amount(id, "Book_BuyPrice"), 12.5);
    // The list shows the price with no group separator.
    EXPECT_EQ(list()->text(list()->selectedRows().front(), ColPrice), QStringLiteral("1234"));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, ControlCharactersPastedIntoTheFormsAreNotStored)
{
    openNewBook();
    TForm_NewBook* added = Form_NewBook;
    // Control characters are dropped and a CR LF pair becomes one space, as "Ann\r\nBell" stored
    // as "Ann Bell" shows.
    added->NewBook_Title->setText(QStringLiteral("\aTitle\r\n"));
    added->NewBook_Author->setEditText(QString(QChar(0)) + QStringLiteral("Ann\r\nBell\a"));
    // A tab in a one-line box becomes a space.
    added->NewBook_BuyAddress->setText(QStringLiteral("Shop\tStreet"));
    // The memo keeps its newline and tab but loses the NUL and the escape.
    added->NewBook_Memo->setPlainText(QString(QChar(0)) + QStringLiteral("line one\nline\ttwo\x1b"));
    added->Button_Add->click();
    EXPECT_FALSE(added->isVisible());
    const qint64 id = LastBook();
    EXPECT_EQ(Stored(id, "Book_Title"), QStringLiteral("Title "));
    EXPECT_EQ(Stored(id, "Book_Author"), QStringLiteral("Ann Bell"));
    EXPECT_EQ(Stored(id, "Book_BuyAddress"), QStringLiteral("Shop Street"));
    EXPECT_EQ(Stored(id, "Book_Memo"), QStringLiteral("line one\nline\ttwo"));

    selectOnly(id);
    Form_EditBook->show();
    // The edit form filters its texts the same way.
    Form_EditBook->EditBook_Publisher->setEditText(QStringLiteral("Press\x07"));
    Form_EditBook->Button_Edit->click();
    EXPECT_FALSE(Form_EditBook->isVisible());
    EXPECT_EQ(Stored(id, "Book_Publisher"), QStringLiteral("Press"));
    // The list shows what was stored.
    const int row = static_cast<int>(list()->selectedRows().front());
    EXPECT_EQ(list()->text(row, ColAuthor), QStringLiteral("Ann Bell"));
    EXPECT_EQ(list()->text(row, ColPublisher), QStringLiteral("Press"));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(OlderCatalogueTest, AMonthFirstCatalogueOpenedUnderGermanReadsTheSameAndKeepsItsForms)
{
    // Written by an older version under en_US: month first, a point in prices.
    makeCatalogue();
    // The en_US form writes dates month first with an AM/PM time, as the check of before.at(3)
    // shows.
    const DateForm us = DateForm::OfLocale(QLocale(QStringLiteral("en_US")));
    const QTime time = DatePickerTime();
    const qint64 older = AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Older")},
                                  {QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
                                  {QStringLiteral("Book_Category_Name"), QStringLiteral("All Category")},
                                  {QStringLiteral("Book_Price"), QStringLiteral("18.50")},
                                  {QStringLiteral("Book_BuyPrice"), QStringLiteral("24.90")},
                                  {QStringLiteral("Book_PubDate"), us.write(QDateTime(QDate(1937, 9, 21), time))},
                                  {QStringLiteral("Book_BuyDate"), us.write(QDateTime(QDate(2003, 2, 1), time))},
                                  {QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan")}});
    const QStringList before = AllBookTexts();
    EXPECT_EQ(before.at(3), QStringLiteral("9/21/1937 10:21:25 AM"));

    // The German default is set only after the older book is stored, and the forms are created
    // under it.
    DefaultLocaleScope german("de_DE");
    createForms();
    EXPECT_EQ(AllBookTexts(), before); // opening rewrites nothing
    clickRow(rowOfTitle(QStringLiteral("Older")));
    ASSERT_EQ(list()->selectedRows().size(), 1u);
    ASSERT_EQ(list()->text(list()->selectedRows().front(), ColId), QString::number(older));
    // The panel shows ISO dates and German prices with a comma, read from the month-first texts.
    EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_PubDate->text(), QStringLiteral("1937-09-21"));
    EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_BuyDate->text(), QStringLiteral("2003-02-01"));
    EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_Price->text(), QStringLiteral("18,50"));
    EXPECT_EQ(Form_Main->Panel_ViewBook->Edit_ViewBook_BuyPrice->text(), QStringLiteral("24,90"));
    const int row = rowOfTitle(QStringLiteral("Older"));
    EXPECT_EQ(list()->model()->data(list()->model()->index(row, ColPrice), Qt::DisplayRole).toString(),
              QStringLiteral("18,50"));

    // The edit form shows the days and the prices in German, and an edit of
    // another field writes them back as they were.
    Form_EditBook->show();
    EXPECT_EQ(Form_EditBook->EditBook_PubDate->date(), QDate(1937, 9, 21));
    EXPECT_EQ(Form_EditBook->EditBook_BuyDate->date(), QDate(2003, 2, 1));
    EXPECT_EQ(Form_EditBook->EditBook_Price->text(), QStringLiteral("18,50"));
    Form_EditBook->EditBook_Title->setText(QStringLiteral("Older, renamed"));
    Form_EditBook->Button_Edit->click();
    EXPECT_TRUE(prompt.shown().empty());
    QStringList renamed = before;
    renamed[0] = QStringLiteral("Older, renamed");
    // Only the title changed; every date and price text stays in its month-first, point-decimal
    // form.
    EXPECT_EQ(AllBookTexts(), renamed);

    // A new book typed in German goes in the catalogue's own forms.
    Form_NewBook->show();
    QTest::keyClicks(Form_NewBook->NewBook_Title, QStringLiteral("Neu"));
    QTest::keyClicks(Form_NewBook->NewBook_Price, QStringLiteral("12,50"));
    Form_NewBook->NewBook_BuyDate->setDate(QDate(2026, 12, 13));
    Form_NewBook->Button_Add->click();
    EXPECT_TRUE(prompt.shown().empty());
    const QStringList after = AllBookTexts();
    // Two books of six texts: indices 6 to 11 belong to the new book, 7 its price and 10 its buy
    // date.
    ASSERT_EQ(after.size(), 12);
    // "12,50" typed under German is stored with a point, as the catalogue's older prices are.
    EXPECT_EQ(after.at(7), QStringLiteral("12.50"));
    EXPECT_EQ(after.at(10), us.writeDateAndTime(QDate(2026, 12, 13), time));
    EXPECT_EQ(after.at(10), QStringLiteral("12/13/2026 10:21:25 AM"));
}

TEST_F(BookFormTest, HugeTextsOpenWithinTheScreenAndAreStoredBackWhole)
{
    // A megabyte of one line, mixed scripts, in every free text a user may
    // paste into, and as long a name in each pick list.
    QString huge;
    // Each pass adds Latin, Cyrillic and CJK text and a character outside the Basic Multilingual
    // Plane, which takes two UTF-16 units, until a megabyte of units.
    while (huge.size() < 1024 * 1024)
        huge += QStringLiteral("A very long title \u0414\u043e\u0441\u0442\u043e\u0435\u0432\u0441\u043a\u0438\u0439 "
                               "\u6771\u4eac\u90fd \U0001F4DA ");
    const char* const columns[] = {"Book_Title",  "Book_Memo", "Book_BuyAddress", "Book_Author", "Book_Publisher",
                                   "Book_Friend", "Book_ISBN", "Book_Language",   "Book_Review"};
    {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book where Book_ID=?1"));
        rows.setParameter(1, QString::number(stored));
        rows.open();
        rows.edit();
        for (const char* column : columns)
            rows.fieldByName(QLatin1String(column)).setAsString(huge);
        rows.post();
        // Each pick list gets an entry just as long.
        for (const char* table : {"Author", "Publisher", "Friend"}) {
            Dataset list(CatalogueConnectionString());
            list.setCommandText(QStringLiteral("select * from ") + QLatin1String(table));
            list.open();
            list.append();
            list.fieldByName(QLatin1String(table) + QStringLiteral("_Name")).setAsString(huge);
            list.post();
        }
    }
    // Reloaded so the list holds the huge title.
    Form_Main->LoadAllBooks();
    // Compared without printing a megabyte when they differ.
    auto same = [](const QString& a, const QString& b) { return a.size() == b.size() && a == b; };

    for (BookFormBase* form : {static_cast<BookFormBase*>(Form_NewBook), static_cast<BookFormBase*>(Form_EditBook)}) {
        SCOPED_TRACE(form->objectName().toStdString());
        selectOnly(stored);
        form->show();
        ASSERT_TRUE(form->isVisible());
        // Lets the layout settle before the frame is measured.
        QCoreApplication::processEvents();
        const QRect screen = form->screen()->availableGeometry();
        EXPECT_LE(form->frameGeometry().width(), screen.width());
        EXPECT_LE(form->frameGeometry().height(), screen.height());
        ExpectNothingClipped(form);
        // Only the edit form, which loads the book, shows the long-text hint.
        EXPECT_EQ(form->LongTextHint->isVisible(), form == Form_EditBook);
        form->reject();
    }

    // Left as they are, the boxes store their whole texts back.
    selectOnly(stored);
    Form_EditBook->show();
    TForm_EditBook* edit = Form_EditBook;
    // The beginning, cut before a character rather than inside one.
    EXPECT_GE(edit->EditBook_Title->text().size(), 32766);
    EXPECT_LE(edit->EditBook_Title->text().size(), 32767);
    EXPECT_TRUE(huge.startsWith(edit->EditBook_Title->text()));
    EXPECT_EQ(edit->EditBook_BuyAddress->cursorPosition(), 0); // its beginning in sight
    EXPECT_TRUE(huge.startsWith(edit->EditBook_Memo->toPlainText()));
    EXPECT_FALSE(edit->EditBook_Title->toolTip().isEmpty());
    edit->Button_Edit->click();
    ASSERT_FALSE(edit->isVisible());
    // Untouched boxes store the full texts, not the beginnings they showed.
    for (const char* column : columns)
        EXPECT_TRUE(same(Stored(stored, column), huge)) << column;
    EXPECT_TRUE(same(list()->text(list()->selectedRows().front(), ColTitle), huge));

    // A box the user changes stores what it shows; the others stay whole.
    selectOnly(stored);
    edit->show();
    QApplication::setActiveWindow(edit);
    edit->EditBook_Author->lineEdit()->setFocus();
    QTest::keyClick(edit->EditBook_Author->lineEdit(), Qt::Key_End);
    // End, then one key, so the box counts as changed.
    QTest::keyClick(edit->EditBook_Author->lineEdit(), Qt::Key_X);
    const QString typed = edit->EditBook_Author->currentText();
    EXPECT_TRUE(typed.endsWith(QLatin1Char('x')));
    // At most one character more than the 32767 the line edit can show.
    EXPECT_LE(typed.size(), 32768);
    edit->Button_Edit->click();
    ASSERT_FALSE(edit->isVisible());
    // The changed author is stored as shown, cut; title and memo stay whole.
    EXPECT_TRUE(same(Stored(stored, "Book_Author"), typed));
    EXPECT_TRUE(same(Stored(stored, "Book_Title"), huge));
    EXPECT_TRUE(same(Stored(stored, "Book_Memo"), huge));

    // A title that fits is shown whole with no hint, and the next book shows
    // no hint left over from this one.
    selectOnly(odd);
    edit->show();
    EXPECT_EQ(edit->EditBook_Title->text(), QStringLiteral("Odd Book"));
    EXPECT_FALSE(edit->LongTextHint->isVisible());
    // A short title gets no tooltip.
    EXPECT_TRUE(edit->EditBook_Title->toolTip().isEmpty());
    edit->reject();
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BookFormTest, CoversShowAndStoreWhereTempJpgCannotBeWritten)
{
    // A folder holds the name "Temp.jpg", as where the program folder cannot
    // be written: covers are shown and stored all the same.
    QFile::remove(folder.path(QStringLiteral("Temp.jpg")));
    // A folder at that path makes writing Temp.jpg there fail.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Temp.jpg")));
    // A summed channel difference under 30 at the centre counts as that colour, allowing for JPEG
    // loss.
    auto near = [](const QImage& picture, QColor colour) {
        const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        return std::abs(centre.red() - colour.red()) + std::abs(centre.green() - colour.green()) +
                   std::abs(centre.blue() - colour.blue()) <
               30;
    };
    // Decodes the stored blob in memory, with no file written.
    auto storedCover = [](qint64 book) {
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book where Book_ID=?1"));
        rows.setParameter(1, QString::number(book));
        rows.open();
        return DecodeJpeg(rows.fieldByName(QStringLiteral("Book_Image")).asBytes());
    };

    // The edit form shows the stored (red) cover, and an edit that does not
    // touch it keeps it.
    selectOnly(stored);
    Form_EditBook->show();
    ASSERT_TRUE(Form_EditBook->isVisible());
    ASSERT_TRUE(Form_EditBook->EditBook_Image->hasPicture());
    EXPECT_TRUE(near(Form_EditBook->EditBook_Image->picture(), Qt::red));
    Form_EditBook->Button_Edit->click();
    ASSERT_FALSE(Form_EditBook->isVisible());
    EXPECT_TRUE(near(storedCover(stored), Qt::red));

    // A changed cover, and a new book's cover, are stored.
    selectOnly(stored);
    Form_EditBook->show();
    prompt.fileAnswers.push_back(coverFile("blue.jpg", Qt::blue));
    Form_EditBook->Button_ChangeCoverImage->click();
    EXPECT_TRUE(near(Form_EditBook->EditBook_Image->picture(), Qt::blue));
    Form_EditBook->Button_Edit->click();
    ASSERT_FALSE(Form_EditBook->isVisible());
    EXPECT_TRUE(near(storedCover(stored), Qt::blue));

    openNewBook();
    Form_NewBook->NewBook_Title->setText(QStringLiteral("New with cover"));
    prompt.fileAnswers.push_back(coverFile("green.jpg", Qt::green));
    Form_NewBook->Button_LoadCoverImage->click();
    Form_NewBook->Button_Add->click();
    ASSERT_FALSE(Form_NewBook->isVisible());
    EXPECT_TRUE(near(storedCover(LastBook()), Qt::green));

    EXPECT_EQ(prompt.take().size(), 2u); // the two cover dialogs, no error
    // The folder is still in place; nothing put a file there.
    EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("Temp.jpg"))).isDir());
}

TEST_F(BookFormTest, ALargeStoredCoverIsDecodedScaledAndAPictureOfTooManyScansIsRefused)
{
    // A stored picture far larger than the box (an old catalogue's, an
    // import's): the edit form decodes it scaled down, and writes the stored
    // bytes back untouched.
    QImage picture(2400, 1600, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    const QByteArray large = EncodeJpeg(picture, 80);
    // Written straight into the column as an SQL blob literal, so no form has touched the bytes.
    SharedConnectionOf(CatalogueConnectionString())
        ->exec(QStringLiteral("UPDATE Book SET Book_Image=X'%1' WHERE Book_ID=%2")
                   .arg(QString::fromLatin1(large.toHex()), QString::number(stored))
                   .toUtf8()
                   .constData());
    selectOnly(stored);
    Form_EditBook->show();
    ASSERT_TRUE(Form_EditBook->EditBook_Image->hasPicture());
    // 1/8 of the picture, libjpeg's smallest scale, still covers the box.
    EXPECT_EQ(Form_EditBook->EditBook_Image->picture().size(), QSize(300, 200));
    Form_EditBook->Button_Edit->click();
    ASSERT_FALSE(Form_EditBook->isVisible());
    Dataset rows(CatalogueConnectionString());
    rows.setCommandText(QStringLiteral("select * from Book where Book_ID=?1"));
    rows.setParameter(1, QString::number(stored));
    rows.open();
    // Byte for byte the same: the edit did not re-encode the cover.
    EXPECT_EQ(rows.fieldByName(QStringLiteral("Book_Image")).asBytes(), large);
    rows.close();

    // A file of more scans than the decoder reads is refused with the reason,
    // as any picture that cannot be read; nothing is loaded.
    const QString hostile = folder.path(QStringLiteral("scans.jpg"));
    // One scan more than kMaxJpegScans, the decoder's limit.
    WriteWholeFile(hostile, JpegOfScans(64, 48, kMaxJpegScans + 1));
    openNewBook();
    prompt.fileAnswers.push_back(hostile);
    Form_NewBook->Button_LoadCoverImage->click();
    const QStringList errors = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Picture too complex to open: more than 500 scans")))
        << errors[0].toStdString();
    // The refused file leaves the box empty.
    EXPECT_FALSE(Form_NewBook->NewBook_Image->hasPicture());
    EXPECT_EQ(prompt.take().size(), 2u); // the cover dialog and the report
}
