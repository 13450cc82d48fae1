// Setting fields of many books at once, on a generated catalogue, next to the
// engine's own work:
//   - "Edit Selected Books" on 10,000 books spread over the catalogue (every
//     tenth): an author and a review set, what each book held read first,
//     the main window's list of every book told; next to the engine setting
//     the same two columns of 10,000 other books (every tenth, five further
//     on) in key order, in one transaction;
//   - Edit > Undo of that edit (the texts written back, the list read
//     anew), next to the engine's update of the other 10,000 again;
//   - the same 10,000 books dropped on a category (two columns), next to the
//     engine's move of the other 10,000.
//
// bench_bulk_edit [books]     (default: 100000)

#include "bench_support.h"
#include "bulk_edit/bulkeditform.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/program_folder.h"
#include "main_window/mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// The engine's update of these books' two columns, in key order, in one transaction.
double EngineUpdate(Connection& engine, const std::vector<qint64>& books, const char* first, const char* second)
{
    QElapsedTimer timer;
    timer.start();
    engine.exec("BEGIN");
    {
        Statement update(engine, QStringLiteral("UPDATE Book SET %1=?1, %2=?2 WHERE Book_ID=?3")
                                     .arg(QLatin1String(first), QLatin1String(second)));
        for (const qint64 book : books) {
            update.bindText(1, QByteArray("Engine"));
            update.bindText(2, QByteArray("2"));
            update.bindInt64(3, book);
            update.step();
            update.reset();
        }
    }
    engine.exec("COMMIT");
    return Ms(timer);
}

} // namespace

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
    Form_Main = new TForm_Main;
    Form_Main->showMaximized();
    QApplication::processEvents();
    Form_Main->LoadCategoryTree();
    Form_Main->LoadAllBooks();
    QApplication::processEvents();
    Form_BulkEdit = new TForm_BulkEdit(Form_Main);

    Connection engine(path, QLatin1String(kDatabasePassword));
    std::vector<qint64> mine, theirs;
    {
        Statement rows(engine, QStringLiteral("SELECT Book_ID FROM Book ORDER BY Book_ID"));
        for (qint64 n = 0; rows.step(); ++n)
            (n % 10 == 0 ? mine : theirs).push_back(rows.columnInt64(0));
        // Every tenth book five further on, as many as ours.
        std::vector<qint64> spread;
        for (std::size_t i = 4; i < theirs.size() && spread.size() < mine.size(); i += 9)
            spread.push_back(theirs[i]);
        theirs = std::move(spread);
    }

    // Through the form, as the user does it.
    Form_BulkEdit->BookIds = mine;
    Form_BulkEdit->show();
    Form_BulkEdit->BulkEdit_Author->lineEdit()->setText(QStringLiteral("Ours"));
    Form_BulkEdit->BulkEdit_Review->setCurrentIndex(2);
    QElapsedTimer timer;
    timer.start();
    Form_BulkEdit->Button_BulkOk->click();
    QApplication::processEvents();
    const double edited = Ms(timer);
    const double engineEdit = EngineUpdate(engine, theirs, "Book_Author", "Book_Review");

    // Edit > Undo of that edit: the books' own texts written back, the list
    // of every book read anew.
    timer.restart();
    Form_Main->Undo1Click();
    QApplication::processEvents();
    const double undone = Ms(timer);
    const double engineUndo = EngineUpdate(engine, theirs, "Book_Author", "Book_Review");

    // A drop on a category (two columns).
    qint64 category = 0;
    {
        Statement last(engine, QStringLiteral("SELECT max(Category_ID) FROM Category"));
        if (last.step())
            category = last.columnInt64(0);
    }
    timer.restart();
    Form_Main->TreeView_CategoryDragDrop(category, mine);
    QApplication::processEvents();
    const double moved = Ms(timer);
    const double engineMove = EngineUpdate(engine, theirs, "Book_Category_ID", "Book_Category_Name");

    std::printf("%s books, %zu changed at once\n", qPrintable(books), mine.size());
    std::printf("bulk edit (2 fields)   %8.1f ms   engine's update of as many rows %8.1f ms   ratio %.2f (target 2)\n",
                edited, engineEdit, edited / engineEdit);
    std::printf("its undo               %8.1f ms   engine's update of as many rows %8.1f ms   ratio %.2f (target 2)\n",
                undone, engineUndo, undone / engineUndo);
    std::printf("drop on a category     %8.1f ms   engine's update of as many rows %8.1f ms   ratio %.2f (target 2)\n",
                moved, engineMove, moved / engineMove);
    delete Form_BulkEdit;
    Form_BulkEdit = nullptr;
    delete Form_Main;
    Form_Main = nullptr;
    Connection::ReleaseAllShared();
    return 0;
}
