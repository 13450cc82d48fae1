// Figures of the search and the statistics on a generated catalogue, in one
// run, each next to what the engine itself takes:
//   - a search of title, author and memo: the whole "Search" click next to
//     the engine running the same condition with the same pattern on the same
//     connection plus LoadAllBooks scaled to the rows found; its query (the
//     dataset's open) next to the engine's; and, for a search listing every
//     book, its list fill next to LoadAllBooks;
//   - each statistics tab (counted on the form's worker, waited for) next to
//     the engine running the statements the form's counts stand for.
// Every figure is the best of a few runs.
//
// bench_search_stats [books] [categories]

#include "bench_support.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/program_folder.h"
#include "main_window/book_list_panel.h"
#include "main_window/category_panel.h"
#include "main_window/mainform.h"
#include "main_window/view_book_panel.h"
#include "search_stats/searchform.h"
#include "search_stats/statform.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr int kRuns = 5;

// The best time of a few runs of one piece of work.
double Best(const std::function<void()>& work)
{
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, Ms(timer));
    }
    return best;
}

// Runs one statement straight on the engine and steps through every row,
// touching each column's text as a reader must; the number of rows.
int EngineRows(Connection& connection, const QString& sql, const QString& pattern = QString())
{
    Statement statement(connection, sql);
    if (!pattern.isNull())
        statement.bindText(1, pattern.toUtf8());
    int rows = 0;
    const int columns = statement.columnCount();
    while (statement.step()) {
        for (int c = 0; c < columns; ++c) {
            int length = 0;
            statement.columnText(c, &length);
        }
        ++rows;
    }
    return rows;
}

struct SearchFigures {
    int rows = 0;
    double click = 0;
    double open = 0;
    double engine = 0;
};

SearchFigures MeasureSearch(const QString& text, double loadAllMs, int allRows)
{
    const QString condition = QStringLiteral("Book_Title like ?1 or Book_Author like ?1 or Book_Memo like ?1");
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    std::shared_ptr<Connection> connection = SharedConnectionOf(CatalogueConnectionString());
    SearchFigures figures;
    figures.engine = Best([&] {
        figures.rows = EngineRows(*connection, QStringLiteral("SELECT * FROM Book WHERE ") + condition, pattern);
    });
    figures.open = Best([&] {
        Dataset dataset(CatalogueConnectionString());
        dataset.setCommandText(QStringLiteral("select * from Book where ") + condition);
        dataset.setParameter(1, pattern);
        dataset.open();
    });
    figures.click = Best([&] {
        Form_Search->FormShow();
        Form_Search->CheckBox_Title->setChecked(true);
        Form_Search->CheckBox_Author->setChecked(true);
        Form_Search->CheckBox_Memo->setChecked(true);
        Form_Search->Edit_SearchText->setText(text);
        Form_Search->Button_SearchClick();
    });
    if (Form_Main->Panel_Book->ListView_Book->rowCount() != figures.rows ||
        Form_Search->ADO_Search.commandText() != QStringLiteral("select * from Book where ") + condition)
        std::printf("  (MISMATCH: the search listed %d rows, the engine found %d)\n",
                    Form_Main->Panel_Book->ListView_Book->rowCount(), figures.rows);
    const double loadScaled = loadAllMs * figures.rows / std::max(1, allRows);
    const double fill = figures.click - figures.open;
    std::printf("search of title, author and memo for \"%s\": %d rows\n", qPrintable(text), figures.rows);
    std::printf("  whole click %.1f ms; engine query %.1f ms + LoadAllBooks for as many rows %.1f ms; ratio %.2f "
                "(target < 1.5)\n",
                figures.click, figures.engine, loadScaled, figures.click / (figures.engine + loadScaled));
    std::printf("  its query (dataset open) %.1f ms; engine query %.1f ms; ratio %.2f (target < 1.5)\n", figures.open,
                figures.engine, figures.open / figures.engine);
    // The fill alone is the difference of two timings, too small to tell
    // apart from noise unless many rows are listed.
    if (figures.rows == allRows)
        std::printf("  its list fill (whole click less its query) %.1f ms; LoadAllBooks for the same rows %.1f ms; "
                    "ratio %.2f (target < 1.5)\n",
                    fill, loadAllMs, fill / loadAllMs);
    return figures;
}

// Counts a tab of the statistics form and waits for its rows.
void CountTab(void (TForm_Stat::*show)())
{
    (Form_Stat->*show)();
    while (Form_Stat->isCounting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void MeasureTab(const char* name, const std::function<void()>& tab, const std::function<void()>& engine)
{
    const double engineMs = Best(engine);
    const double tabMs = Best(tab);
    std::printf("statistics \"%s\": %.1f ms; engine running the same statements %.1f ms; ratio %.2f (target < 2)\n",
                name, tabMs, engineMs, tabMs / engineMs);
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
    if (!WriteGeneratedCatalogue(path, books, categories))
        return 1;

    Form_Main = new TForm_Main;
    Form_Search = new TForm_Search(Form_Main);
    Form_Stat = new TForm_Stat(Form_Main);
    Form_Main->showMaximized();
    QApplication::processEvents();
    Form_Main->LoadCategoryTree(); // also pays the key derivation

    int allRows = 0;
    const double loadAllMs = Best([&] {
        Form_Main->LoadAllBooks();
        allRows = Form_Main->Panel_Book->ListView_Book->rowCount();
    });
    std::printf("catalogue of %d books in %s categories; LoadAllBooks %.1f ms\n", allRows, qPrintable(categories),
                loadAllMs);

    MeasureSearch(QStringLiteral("river"), loadAllMs, allRows);
    MeasureSearch(QStringLiteral("haas"), loadAllMs, allRows);
    // "%" is the wildcard: every book, as many rows as LoadAllBooks lists.
    MeasureSearch(QStringLiteral("%"), loadAllMs, allRows);

    std::shared_ptr<Connection> connection = SharedConnectionOf(CatalogueConnectionString());
    MeasureTab(
        "How Many", [] { CountTab(&TForm_Stat::TabSheet_HowManyShow); },
        [&] {
            Statement categoryRows(*connection, QStringLiteral("SELECT * FROM Category"));
            while (categoryRows.step()) {
                int length = 0;
                const char* key = categoryRows.columnText(0, &length);
                EngineRows(*connection, QStringLiteral("SELECT * FROM Book WHERE Book_Category_ID=") +
                                            QString::fromUtf8(key, length));
            }
            EngineRows(*connection, QStringLiteral("SELECT * FROM Book"));
        });
    MeasureTab(
        "How Much", [] { CountTab(&TForm_Stat::TabSheet_HowMuchShow); },
        [&] { EngineRows(*connection, QStringLiteral("SELECT * FROM Book")); });
    MeasureTab(
        "Onloan", [] { CountTab(&TForm_Stat::TabSheet_OnloanShow); },
        [&] {
            for (const char* sql :
                 {"SELECT * FROM Book WHERE Book_Onloan='No Onloan'", "SELECT * FROM Book WHERE Book_Onloan='Loan In'",
                  "SELECT * FROM Book WHERE Book_Onloan='Loan Out'", "SELECT * FROM Book"})
                EngineRows(*connection, QLatin1String(sql));
        });

    connection.reset();
    delete Form_Stat;
    Form_Stat = nullptr;
    delete Form_Search;
    Form_Search = nullptr;
    delete Form_Main;
    Form_Main = nullptr;
    return 0;
}
