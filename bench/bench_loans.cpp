// The loans window on a generated catalogue with every tenth book lent out
// or borrowed (half each), each next to the engine's own work:
//   - the window opened (loans read, both lists filled and painted), next to
//     the engine stepping through the same rows of the same columns;
//   - "Returned" on 1,000 selected rows (the books written in one
//     transaction, the main window's list told, the window read again),
//     next to the engine setting 1,000 other books' state in one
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
#include <QTreeWidget>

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

    // The engine: the same rows and columns, stepped through.
    Connection engine(path, QLatin1String(kDatabasePassword));
    double engineRead = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        Statement rows(engine,
                       QStringLiteral("SELECT Book_ID, Book_Onloan, Book_Title, Book_Author, Book_Friend, "
                                      "Book_OnloanDate FROM Book WHERE Book_Onloan IN (?1, ?2) ORDER BY rowid"));
        rows.bindText(1, QByteArray(kLoanOut));
        rows.bindText(2, QByteArray(kLoanIn));
        qint64 count = 0;
        while (rows.step())
            count += rows.columnString(2).size() > 0;
        engineRead = std::min(engineRead, Ms(timer));
    }

    double open = 1e9;
    int listed = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        Form_Loans->show();
        QApplication::processEvents();
        open = std::min(open, Ms(timer));
        listed = Form_Loans->ListView_LentOut->topLevelItemCount() + Form_Loans->ListView_Borrowed->topLevelItemCount();
        if (run < 2)
            Form_Loans->hide();
    }

    // "Returned" on 1,000 rows of the first tab.
    QTreeWidget* lent = Form_Loans->ListView_LentOut;
    for (int i = 0; i < 1000 && i < lent->topLevelItemCount(); ++i)
        lent->topLevelItem(i)->setSelected(true);
    QElapsedTimer timer;
    timer.start();
    Form_Loans->Button_Returned->click();
    QApplication::processEvents();
    const double returned = Ms(timer);
    Form_Loans->hide();

    // The write alone, on 1,000 other lent books.
    std::vector<qint64> others;
    {
        Statement rows(engine, QStringLiteral("SELECT Book_ID FROM Book WHERE Book_Onloan=?1 LIMIT 2000"));
        rows.bindText(1, QByteArray(kLoanIn));
        while (rows.step())
            others.push_back(rows.columnInt64(0));
    }
    const std::vector<qint64> mine(others.begin(), others.begin() + 1000);
    const std::vector<qint64> theirs(others.begin() + 1000, others.end());
    timer.restart();
    MarkReturned(SharedConnectionOf(CatalogueConnectionString()), mine);
    const double write = Ms(timer);

    // The engine's own update of 1,000 rows in one transaction.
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

    std::printf("%s books, %d on loan\n", qPrintable(books), listed);
    std::printf("loans window opened      %8.1f ms   engine's read of the same rows %8.1f ms   ratio %.2f (target 2)\n",
                open, engineRead, open / engineRead);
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
