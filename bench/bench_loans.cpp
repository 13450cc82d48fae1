// The loans window on a generated catalogue with every tenth book lent out
// or borrowed (half each), each next to the engine's own work:
//   - the window opened (loans read, both lists filled and painted), next to
//     the engine stepping through the same rows of the same columns by the
//     same statement (the text of every column taken, nothing made of it);
//   - "Returned" on 1,000 selected rows (the books written in one
//     transaction, the main window's list told, the rows taken out),
//     next to the engine setting 1,000 other lent books' state in one
//     transaction; the write alone (MarkReturned) is printed too.
//
// bench_loans [books]     (default: 100000)

#include "bench_support.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/program_folder.h"
#include "database/vocabularies.h"
#include "loans/loans.h"
#include "loans/loansform.h"
#include "main_window/mainform.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tomekeep"));
    const QString books = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("100000");

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("vellix.mdb"));
    if (!WriteGeneratedCatalogue(path, books, QStringLiteral("2000")))
        return 1;
    {
        Connection writer(path, QLatin1String(kDatabasePassword));
        writer.exec("BEGIN");
        writer.exec("UPDATE Book SET Book_Onloan = CASE WHEN Book_ID % 20 = 0 THEN 'Loan Out' ELSE 'Loan In' END, "
                    "Book_Friend = 'Friend ' || (Book_ID % 37), "
                    "Book_OnloanDate = date('2026-12-13', '-' || (Book_ID % 90) || ' days') "
                    "WHERE Book_ID % 10 = 0");
        writer.exec("UPDATE Book SET Book_Onloan = 'No Onloan' WHERE Book_ID % 10 <> 0");
        writer.exec("COMMIT");
    }
    Form_Main = new TForm_Main;
    Form_Main->showMaximized();
    QApplication::processEvents();
    Form_Main->LoadCategoryTree();
    Form_Main->LoadAllBooks();
    QApplication::processEvents();
    Form_Loans = new TForm_Loans(Form_Main);

    // The engine, the loans read alone and the window, in turn (the best of
    // seven runs each, so that a busy moment of the machine meets all three).
    Connection engine(path, QLatin1String(kDatabasePassword));
    double engineRead = 1e9;
    double read = 1e9;
    double open = 1e9;
    qint64 bytes = 0;
    int listed = 0;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        {
            // The statement the window reads through, once per state: the
            // index on the state gives the rows in the store's order.
            Statement rows(engine,
                           QStringLiteral("SELECT Book_ID, Book_Title, Book_Author, Book_Friend, Book_OnloanDate "
                                          "FROM Book WHERE Book_Onloan = ?1 ORDER BY rowid"));
            // Every column's text as the engine gives it.
            bytes = 0;
            for (const char* state : {kLoanOut, kLoanIn}) {
                rows.bindText(1, QByteArray(state));
                while (rows.step())
                    for (int column = 0; column < 5; ++column) {
                        int length = 0;
                        rows.columnText(column, &length);
                        bytes += length;
                    }
                rows.reset();
            }
        }
        engineRead = std::min(engineRead, Ms(timer));

        timer.restart();
        {
            const Loans loans = ReadLoans(*SharedConnectionOf(CatalogueConnectionString()), QDate::currentDate());
        }
        read = std::min(read, Ms(timer));

        timer.restart();
        Form_Loans->show();
        QApplication::processEvents();
        open = std::min(open, Ms(timer));
        listed = Form_Loans->LentOutModel->rowCount() + Form_Loans->BorrowedModel->rowCount();
        if (run < 6)
            Form_Loans->hide();
    }

    // "Returned" on the first 1,000 rows of the first tab (the longest
    // loans: books all over the catalogue); the next 2,000 rows, books of the
    // same kind, are for the write alone and the engine.
    QTreeView* lent = Form_Loans->ListView_LentOut;
    const int last = std::min(1000, lent->model()->rowCount()) - 1;
    std::vector<qint64> mine, theirs;
    for (int row = last + 1; row < std::min(last + 2001, lent->model()->rowCount()); ++row)
        (row <= last + 1000 ? mine : theirs).push_back(Form_Loans->LentOutModel->bookAt(row));
    lent->selectionModel()->select(QItemSelection(lent->model()->index(0, 0), lent->model()->index(last, 0)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QElapsedTimer timer;
    timer.start();
    Form_Loans->Button_Returned->click();
    QApplication::processEvents();
    const double returned = Ms(timer);
    Form_Loans->hide();

    // The write alone, on 1,000 other lent books.
    timer.restart();
    MarkReturned(SharedConnectionOf(CatalogueConnectionString()), mine);
    const double write = Ms(timer);

    // The engine's own update of 1,000 rows in one transaction, in the keys'
    // order.
    std::sort(theirs.begin(), theirs.end());
    timer.restart();
    engine.exec("BEGIN");
    {
        Statement update(engine, QStringLiteral("UPDATE Book SET Book_Onloan=?1 WHERE Book_ID=?2"));
        for (const qint64 book : theirs) {
            update.bindText(1, QByteArray(kLoanNone));
            update.bindInt64(2, book);
            update.step();
            update.reset();
        }
    }
    engine.exec("COMMIT");
    const double engineUpdate = Ms(timer);

    std::printf("%s books, %d on loan (%lld bytes of their columns)\n", qPrintable(books), listed,
                static_cast<long long>(bytes));
    std::printf("loans window opened      %8.1f ms   engine's read of the same rows %8.1f ms   ratio %.2f (target 2)\n",
                open, engineRead, open / engineRead);
    std::printf("  the loans read alone (ReadLoans) %.1f ms, ratio %.2f\n", read, read / engineRead);
    std::printf("Returned on 1,000 rows   %8.1f ms   engine's update of 1,000 rows  %8.1f ms   ratio %.2f (target 2)\n",
                returned, engineUpdate, returned / engineUpdate);
    std::printf("  the write alone (MarkReturned, 1,000 books) %.1f ms, ratio %.2f\n", write, write / engineUpdate);
    delete Form_Loans;
    Form_Loans = nullptr;
    delete Form_Main;
    Form_Main = nullptr;
    Connection::ReleaseAllShared();
    return 0;
}
