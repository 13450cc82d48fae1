// Taking back an import and a deletion of books with Edit > Undo: whole or
// not at all, never over a book changed since, and still there after another
// change failed.

#include "book_editor/category_chooser.h"
#include "bulk_edit/books_undo.h"
#include "bulk_edit/bulkeditform.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "import_export/importform.h"
#include "main_window/book_list.h"
#include "main_window/category_tree.h"
#include "main_window_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

class BooksUndoTest : public MainWindowFixture {
protected:
    void SetUp() override { makeCatalogue(); }

    static std::shared_ptr<Connection> connection() { return SharedConnectionOf(CatalogueConnectionString()); }
    static void run(const QString& sql)
    {
        Statement statement(*connection(), sql);
        statement.step();
    }
    // One column of a table's rows in key order; NULL as "<null>".
    static QStringList stored(const QString& table, const QString& column)
    {
        QStringList all;
        Statement rows(*connection(), QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(column, table));
        while (rows.step())
            all << (rows.columnKind(0) == Statement::Kind::Null ? QStringLiteral("<null>") : rows.columnString(0));
        return all;
    }
    static QStringList titles() { return stored(QStringLiteral("Book"), QStringLiteral("Book_Title")); }
    QStringList treeNames() const
    {
        const CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
        QStringList names;
        std::vector<qint64> walk = tree->topLevelKeys();
        for (std::size_t i = 0; i < walk.size(); ++i) {
            names << tree->textOf(walk[i]);
            for (const qint64 child : tree->childrenOf(walk[i]))
                walk.push_back(child);
        }
        return names;
    }
    QString statusText() const { return Form_Main->statusBar()->currentMessage(); }

    // Imports a file through the import form into the top category, with the
    // category column the file's "Shelf".
    void import(const QByteArray& csv)
    {
        const QString file = folder.path(QStringLiteral("books.csv"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(csv);
        out.close();
        prompt.fileAnswers.push_back(file);
        Form_Import->show();
        ASSERT_TRUE(Form_Import->isVisible());
        prompt.take();
        ASSERT_TRUE(Form_Import->Chooser_Category->pick(1));
        const int shelf = Form_Import->Combo_CategoryColumn->findText(QStringLiteral("Shelf"));
        ASSERT_GE(shelf, 0);
        Form_Import->Combo_CategoryColumn->setCurrentIndex(shelf);
        Form_Import->Button_Import->click();
        ASSERT_EQ(Form_Import->Pages->currentIndex(), 1);
        Form_Import->Button_Close->click();
    }
};

} // namespace

TEST_F(BooksUndoTest, AnImportIsTakenBackWithWhatItMadeUnlessABookWasChangedSince)
{
    const qint64 shelf = AddCategory(QStringLiteral("Shelf"), 1);
    AddBookIn(QStringLiteral("Kept"), shelf, QStringLiteral("Shelf"));
    run(QStringLiteral("INSERT INTO Author (Author_Name, Author_Memo) VALUES ('Homer', '')"));
    createForms();
    QAction* undo = action("Undo1");

    import("Title,Author,Publisher,Shelf\n"
           "War and Peace,Leo Tolstoy,Penguin,Russian > Classics\n"
           "Odyssey,homer ,Penguin,Greek\n"
           "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 \xD0\x9A\xD0\xB0\xD1\x80\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xBD\xD0\xB0,"
           "Astrid Lindgren,Rab\xC3\xA9n,Russian\n");
    ASSERT_EQ(titles().size(), 4);
    ASSERT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo import of 3 books"));
    ASSERT_EQ(stored(QStringLiteral("Category"), QStringLiteral("Category_Name")),
              QStringList({"All Category", "Shelf", "Russian", "Classics", "Greek"}));
    ASSERT_EQ(stored(QStringLiteral("Author"), QStringLiteral("Author_Name")),
              QStringList({"Homer", "Leo Tolstoy", "Astrid Lindgren"}));

    // A book changed since: refused, naming it, nothing taken back, and the
    // import stays to take back.
    run(QStringLiteral("UPDATE Book SET Book_Memo='signed' WHERE Book_Title='Odyssey'"));
    undo->trigger();
    ASSERT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(prompt.texts(QStringLiteral("error"))[0].contains(QStringLiteral("\"Odyssey\" was changed since")));
    prompt.take();
    EXPECT_EQ(titles().size(), 4);
    EXPECT_TRUE(undo->isEnabled());

    // Set back as imported; meanwhile the user filed a book of their own
    // under one of the new categories and wrote a memo on a new author.
    run(QStringLiteral("UPDATE Book SET Book_Memo='' WHERE Book_Title='Odyssey'"));
    const qint64 greek = stored(QStringLiteral("Category"), QStringLiteral("Category_ID"))[4].toLongLong();
    run(QStringLiteral("UPDATE Book SET Book_Category_ID='%1', Book_Category_Name='Greek' WHERE Book_Title='Kept'")
            .arg(greek));
    run(QStringLiteral("UPDATE Author SET Author_Memo='Pippi' WHERE Author_Name='Astrid Lindgren'"));

    // The filter holds some of the imported books back from the list.
    QLineEdit* filter = Form_Main->findChild<QLineEdit*>(QStringLiteral("Edit_Filter"));
    filter->setText(QStringLiteral("Odyssey"));
    ASSERT_EQ(column(ColTitle), QStringList{"Odyssey"});

    undo->trigger();
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
    EXPECT_EQ(titles(), QStringList{"Kept"});
    EXPECT_TRUE(column(ColTitle).isEmpty());
    filter->clear();
    EXPECT_EQ(column(ColTitle), QStringList{"Kept"});
    // What the import made goes, unless something holds on to it now.
    EXPECT_EQ(stored(QStringLiteral("Category"), QStringLiteral("Category_Name")),
              QStringList({"All Category", "Shelf", "Greek"}));
    EXPECT_EQ(stored(QStringLiteral("Author"), QStringLiteral("Author_Name")),
              QStringList({"Homer", "Astrid Lindgren"}));
    EXPECT_TRUE(stored(QStringLiteral("Publisher"), QStringLiteral("Publisher_Name")).isEmpty());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(statusText(), QStringLiteral("The import of 3 books was taken back."));
    EXPECT_FALSE(treeNames().contains(QStringLiteral("Russian")));
    EXPECT_TRUE(treeNames().contains(QStringLiteral("Greek")));
}

TEST_F(BooksUndoTest, DeletedBooksComeBackWholeEvenWhenTheirCategoryOrKeyIsGone)
{
    const qint64 shelf = AddCategory(QStringLiteral("Shelf"), 1);
    const qint64 attic = AddCategory(QStringLiteral("Attic"), 1);
    const qint64 one = AddBookIn(QStringLiteral("One"), shelf, QStringLiteral("Shelf"));
    const qint64 two = AddBookIn(QStringLiteral("Two \u0434\u0432\u0430"), attic, QStringLiteral("Attic"));
    AddBookIn(QStringLiteral("Three"), shelf, QStringLiteral("Shelf"));
    // A cover with a zero byte in it, an empty field and a missing one.
    QByteArray cover("\xFF\xD8\x00cover\xFF\xD9", 10);
    {
        Statement write(
            *connection(),
            QStringLiteral("UPDATE Book SET Book_Image=?1, Book_Memo='', Book_Review=NULL WHERE Book_ID=?2"));
        write.bindBlob(1, cover);
        write.bindInt64(2, one);
        write.step();
    }
    createForms();
    action("ToolButton_Details")->trigger();
    QAction* undo = action("Undo1");
    clickCategory(1);
    list()->selectOnly(rowOfTitle(QStringLiteral("One")));
    clickRow(rowOfTitle(QStringLiteral("Two \u0434\u0432\u0430")), Qt::ControlModifier);
    prompt.questionAnswers = {true};
    action("Delete1")->trigger();
    EXPECT_EQ(prompt.texts(QStringLiteral("question")), QStringList{DeleteBooksQuestion(2)});
    prompt.take();
    ASSERT_EQ(titles(), QStringList{"Three"});
    ASSERT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo deletion of 2 books"));

    // A change that fails leaves the deletion to take back: a bulk edit the
    // engine refuses.
    connection()->exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON Book BEGIN SELECT RAISE(ABORT, 'refused'); END");
    AddBookIn(QStringLiteral("Four"), shelf, QStringLiteral("Shelf"));
    clickCategory(shelf);
    list()->selectOnly(0);
    clickRow(1, Qt::ControlModifier);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = true;
        TypeInto(Form_BulkEdit->BulkEdit_Author->lineEdit(), QStringLiteral("Nobody"));
        Form_BulkEdit->Button_BulkOk->click();
        if (Form_BulkEdit->isVisible())
            Form_BulkEdit->Button_BulkCancel->click();
    });
    action("EditSelectedBooks1")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    prompt.take();
    connection()->exec("DROP TRIGGER refuse");
    EXPECT_EQ(undo->text(), QStringLiteral("Undo deletion of 2 books"));

    // An undo the engine refuses changes nothing and stays to take back.
    connection()->exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON Book WHEN NEW.Book_Title LIKE 'Two%' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    undo->trigger();
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    prompt.take();
    EXPECT_EQ(titles(), QStringList({"Three", "Four"}));
    EXPECT_TRUE(undo->isEnabled());
    connection()->exec("DROP TRIGGER refuse");

    // Meanwhile the emptied category went, and (in a catalogue that hands
    // keys out again) another book took the first one's key.
    run(QStringLiteral("DELETE FROM Category WHERE Category_ID=%1").arg(attic));
    run(QStringLiteral("INSERT INTO Book (Book_ID, Book_Title) VALUES (%1, 'Squatter')").arg(one));
    undo->trigger();
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(statusText(), QStringLiteral("The deletion of 2 books was taken back. 1 book filed under "
                                           "\"All Category\": their category was deleted since."));
    const QStringList after = titles();
    EXPECT_EQ(after.size(), 5);
    EXPECT_TRUE(after.contains(QStringLiteral("One")) && after.contains(QStringLiteral("Squatter")));

    // Every field as it was, the cover to the byte; the second book under its
    // own key at the top of the tree, the first under a new key.
    Statement first(*connection(), QStringLiteral("SELECT Book_ID, Book_Image, Book_Memo, Book_Review, "
                                                  "Book_Category_ID FROM Book WHERE Book_Title='One'"));
    ASSERT_TRUE(first.step());
    EXPECT_NE(first.columnInt64(0), one);
    EXPECT_EQ(first.columnKind(1), Statement::Kind::Blob);
    EXPECT_EQ(first.columnBytes(1), cover);
    EXPECT_EQ(first.columnKind(2), Statement::Kind::Text);
    EXPECT_EQ(first.columnKind(3), Statement::Kind::Null);
    EXPECT_EQ(first.columnString(4), QString::number(shelf));
    Statement second(
        *connection(),
        QStringLiteral("SELECT Book_Title, Book_Category_ID, Book_Category_Name FROM Book WHERE Book_ID=?1"));
    second.bindInt64(1, two);
    ASSERT_TRUE(second.step());
    EXPECT_EQ(second.columnString(0), QStringLiteral("Two \u0434\u0432\u0430"));
    EXPECT_EQ(second.columnString(1), QStringLiteral("1"));
    EXPECT_EQ(second.columnString(2), QStringLiteral("All Category"));
    // The listing shows them again.
    EXPECT_TRUE(column(ColTitle).contains(QStringLiteral("One")));
}
