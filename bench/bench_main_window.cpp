// Figures of the main window's book list on a generated catalogue, in one run:
//   - LoadAllBooks next to reading the same ten columns of every row straight
//     from the engine into a vector;
//   - one re-sort of every row next to std::sort over the same key strings
//     with the same comparison;
//   - the process's peak memory with the list loaded, above the empty program.
//
// bench_main_window [books] [categories]

#include "bench_support.h"
#include "database/catalogue_formats.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/program_folder.h"
#include "main_window/book_list.h"
#include "main_window/book_list_panel.h"
#include "main_window/category_panel.h"
#include "main_window/category_tree.h"
#include "main_window/mainform.h"
#include "main_window/view_book_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using DirectRow = std::array<std::string, BookListColumnCount>;

std::vector<DirectRow> ReadDirect(Connection& connection)
{
    Statement statement(
        connection, QStringLiteral("SELECT Book_Title, Book_Category_Name, Book_Author, Book_Publisher, Book_Language,"
                                   " Book_Price, Book_IsReaded, Book_Review, Book_Onloan, Book_ID FROM book"));
    std::vector<DirectRow> rows;
    while (statement.step()) {
        DirectRow row;
        for (int i = 0; i < BookListColumnCount; ++i) {
            int length = 0;
            const char* text = statement.columnText(i, &length);
            row[static_cast<std::size_t>(i)].assign(text, static_cast<std::size_t>(length));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString books = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("100000");
    const QString categories = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("2000");

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("vellix.mdb"));
    // Written by another process, so that its memory does not count here.
    if (!WriteGeneratedCatalogue(path, books, categories))
        return 1;

    // The empty program: the main window built and shown, nothing loaded yet.
    Form_Main = new TForm_Main;
    Form_Main->showMaximized();
    QApplication::processEvents();
    {
        Dataset warm(CatalogueConnectionString()); // the key derivation, paid once
        warm.setCommandText(QStringLiteral("select * from Category"));
        warm.open();
    }
    ResetPeak();
    const long emptyKb = StatusKb("VmRSS");

    Form_Main->LoadCategoryTree();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    Form_Main->LoadAllBooks();
    const double loadMs = Ms(timer);
    timer.restart();
    QApplication::processEvents(); // the views lay out and paint the new rows
    const double paintMs = Ms(timer);
    const long loadedPeakKb = StatusKb("VmHWM");
    const int rows = Form_Main->Panel_Book->ListView_Book->rowCount();

    double directMs = 0;
    std::vector<std::string> keys;
    {
        Connection direct(path, QLatin1String(kDatabasePassword));
        timer.restart();
        const std::vector<DirectRow> directRows = ReadDirect(direct);
        directMs = Ms(timer);
        for (const DirectRow& row : directRows)
            keys.push_back(row[ColTitle]);
    }
    // The same comparison, descending (what the first click on "Title" does),
    // over the rows in the store's order as the list has them after a load.
    timer.restart();
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return CompareListText(b, a) < 0; });
    const double stdSortMs = Ms(timer);

    // What opening the catalogue adds: deciding how its dates and prices are written.
    timer.restart();
    const QString forms = UseFormatsOfCatalogue(CatalogueConnectionString()).description();
    const double formsMs = Ms(timer);

    const int sortsBefore = Form_Main->Panel_Book->ListView_Book->model()->sortsDone();
    timer.restart();
    Form_Main->ListView_BookColumnClick(ColTitle);
    const double resortMs = Ms(timer);
    const bool sorted = Form_Main->Panel_Book->ListView_Book->model()->sortsDone() > sortsBefore;
    QApplication::processEvents();
    const long endPeakKb = StatusKb("VmHWM");

    // A click on the root after another category: every book, walked category by category.
    CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
    tree->selectKey(tree->childrenOf(1).front());
    Form_Main->TreeView_CategoryClick();
    tree->selectKey(1);
    timer.restart();
    Form_Main->TreeView_CategoryClick();
    const double rootClickMs = Ms(timer);
    const int rootRows = Form_Main->Panel_Book->ListView_Book->rowCount();

    std::printf("rows listed: %d\n", rows);
    std::printf("deciding the catalogue's forms (%s): %.1f ms, %.2f of LoadAllBooks\n", forms.toUtf8().constData(),
                formsMs, formsMs / loadMs);
    std::printf("click on the root: %.1f ms for %d rows (%zu categories walked); LoadAllBooks %.1f ms; ratio %.2f "
                "(target < 3)\n",
                rootClickMs, rootRows, Form_Main->Panel_Category->CategoryIDs.size(), loadMs, rootClickMs / loadMs);
    std::printf("LoadAllBooks: %.1f ms; straight from the engine into a vector: %.1f ms; ratio %.2f (target < 2)\n",
                loadMs, directMs, loadMs / directMs);
    std::printf("  (laying out and painting the loaded list afterwards: %.1f ms)\n", paintMs);
    std::printf("re-sort by title: %.1f ms%s; std::sort over the keys: %.1f ms; ratio %.2f (target < 2)\n", resortMs,
                sorted ? "" : " (SKIPPED: rows were in order already)", stdSortMs, resortMs / stdSortMs);
    std::printf("memory: empty program %.1f MB, peak with the list loaded %.1f MB, above the empty program %.1f MB "
                "(target < 150); peak after the re-sort, with the bench's own copy of the rows, %.1f MB above\n",
                emptyKb / 1024.0, loadedPeakKb / 1024.0, (loadedPeakKb - emptyKb) / 1024.0,
                (endPeakKb - emptyKb) / 1024.0);
    delete Form_Main;
    Form_Main = nullptr;
    return 0;
}
