// Figures of the book forms on a book whose free texts are huge (a pasted
// web page in the title, the memo, the buy address, the author, ...) and
// whose pick lists hold names as long:
//   - the edit form opened on it, until it is laid out and painted, next to
//     the same form opened on a book of ordinary texts;
//   - the new-book form opened with the same pick lists;
//   - the details panel showing the book;
//   - the size the edit form takes, next to the screen.
//
// bench_book_forms [characters] [picture.png]
//   characters: the length of each huge text (default 1048576: a megabyte)
//   picture.png: also saves a picture of the edit form on the huge book

#include "app/forms.h"
#include "bench_support.h"
#include "book_editor/editbookform.h"
#include "book_editor/newbookform.h"
#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/program_folder.h"
#include "main_window/book_list.h"
#include "main_window/book_list_panel.h"
#include "main_window/category_panel.h"
#include "main_window/mainform.h"
#include "main_window/view_book_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString HugeText(qsizetype length)
{
    const QString piece =
        QStringLiteral("A long pasted text \u0414\u043e\u0441\u0442\u043e\u0435\u0432\u0441\u043a\u0438\u0439 "
                       "\u6771\u4eac\u90fd \u03a8\u03c5\u03c7\u03ae ");
    QString text;
    text.reserve(length + piece.size());
    while (text.size() < length)
        text += piece;
    return text;
}

qint64 AddBook(const QString& title, const QString& others)
{
    Dataset book(CatalogueConnectionString());
    book.setCommandText(QStringLiteral("select * from Book"));
    book.open();
    book.append();
    book.fieldByName(QStringLiteral("Book_Title")).setAsString(title);
    book.fieldByName(QStringLiteral("Book_Category_ID")).setAsString(QStringLiteral("1"));
    book.fieldByName(QStringLiteral("Book_Category_Name")).setAsString(QStringLiteral("All Category"));
    for (const char* column : {"Book_Memo", "Book_BuyAddress", "Book_Author", "Book_Publisher", "Book_Friend",
                               "Book_ISBN", "Book_Language", "Book_IsReaded", "Book_Review"})
        book.fieldByName(QLatin1String(column)).setAsString(others);
    book.fieldByName(QStringLiteral("Book_Onloan")).setAsString(QStringLiteral("Loan Out"));
    book.post();
    return book.fieldByName(QStringLiteral("Book_ID")).asString().toLongLong();
}

void AddListNames(const QString& name)
{
    for (const char* table : {"Author", "Publisher", "Friend"}) {
        Dataset list(CatalogueConnectionString());
        list.setCommandText(QStringLiteral("select * from ") + QLatin1String(table));
        list.open();
        for (const QString& text : {QStringLiteral("Short"), name}) {
            list.append();
            list.fieldByName(QLatin1String(table) + QStringLiteral("_Name")).setAsString(text);
            list.post();
        }
    }
}

void SelectBook(qint64 id)
{
    BookListView* list = Form_Main->Panel_Book->ListView_Book;
    list->selectionModel()->clearSelection();
    for (int row = 0; row < list->rowCount(); ++row)
        if (list->text(row, ColId) == QString::number(id))
            list->selectRow(row);
}

// Shows a form and waits until it is laid out and painted; returns the time.
template <typename Form>
double Open(Form* form)
{
    QElapsedTimer timer;
    timer.start();
    form->show();
    QApplication::processEvents();
    form->repaint();
    return Ms(timer);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const qsizetype length = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1024 * 1024;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    CreateCatalogueFile(dir.filePath(QStringLiteral("vellix.mdb")), QString::fromLatin1(kDatabasePassword));
    const QString huge = HugeText(length);
    const qint64 plain = AddBook(QStringLiteral("An ordinary book"), QStringLiteral("Ordinary"));
    const qint64 big = AddBook(huge, huge);
    AddListNames(huge);

    if (!CreateForms())
        return 1;
    Form_Main->resize(1000, 700);
    Form_Main->show();
    Form_Main->LoadAllBooks();
    QApplication::processEvents();

    QElapsedTimer timer;
    SelectBook(plain);
    const double plainEdit = Open(Form_EditBook);
    Form_EditBook->reject();
    timer.start();
    SelectBook(big);
    QApplication::processEvents();
    Form_Main->repaint();
    const double panel = Ms(timer);
    const double hugeEdit = Open(Form_EditBook);
    const QSize editSize = Form_EditBook->frameGeometry().size();
    if (argc > 2)
        Form_EditBook->grab().save(QString::fromLocal8Bit(argv[2]));
    timer.restart();
    Form_EditBook->Button_Edit->click();
    const double store = Ms(timer);
    const double newForm = Open(Form_NewBook);
    Form_NewBook->reject();

    const QRect screen = Form_Main->screen()->availableGeometry();
    std::printf("texts of %lld characters in eight fields and three pick lists\n", static_cast<long long>(huge.size()));
    std::printf("edit form on the huge book: %.1f ms (target < 500); on an ordinary book: %.1f ms\n", hugeEdit,
                plainEdit);
    std::printf("storing the huge book back: %.1f ms\n", store);
    std::printf("new-book form with the huge pick lists: %.1f ms\n", newForm);
    std::printf("selecting the huge book (details panel shown and painted): %.1f ms\n", panel);
    std::printf("edit form size %d x %d on a screen of %d x %d\n", editSize.width(), editSize.height(), screen.width(),
                screen.height());
    DestroyForms();
    return 0;
}
