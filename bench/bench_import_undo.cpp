// Taking back an import of many books, on a generated catalogue, next to the
// engine's own delete of the same rows:
//   - 100,000 books imported from a file (author, publisher, ISBN, a
//     category of 200 made by the import), then Edit > Undo: every book
//     looked at for a change since, deleted, the categories and names the
//     import made deleted, the tree and the list read anew;
//   - the same undo without the window (the store's work alone);
//   - next to the engine deleting the books of another such import by key,
//     in key order, in one transaction;
//   - what keeping every book of the catalogue for the undo of a deletion
//     takes in time and memory, next to the estimate made before asking.
// Each is run three times on a fresh import; the best run counts.
//
// bench_import_undo [books in the catalogue] [books imported]   (default: 100000 100000)

#include "bench_support.h"
#include "bulk_edit/books_undo.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/program_folder.h"
#include "main_window/mainform.h"
#include "transfer/book_transfer.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

bool WriteCsv(const QString& path, qint64 rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("Title,Author,Publisher,ISBN,Shelf\n");
    for (qint64 n = 0; n < rows; ++n)
        file.write(QStringLiteral("Imported title %1,Author %2,Publisher %3,978%4,Shelf %5\n")
                       .arg(n)
                       .arg(n % 5000)
                       .arg(n % 300)
                       .arg(n, 10, 10, QLatin1Char('0'))
                       .arg(n % 200)
                       .toUtf8());
    return file.error() == QFile::NoError;
}

ImportedBooks Import(const QString& csv)
{
    ImportMapping mapping = SuggestedMapping(ReadCsvPreview(csv));
    mapping.categoryId = 1;
    mapping.categoryColumn = 4;
    mapping.duplicates = ImportMapping::Duplicates::Import;
    ImportResult result = ImportBooks(CatalogueConnectionString(), csv, mapping);
    return ImportedBooks{std::move(result.books), std::move(result.categoryKeys), std::move(result.authorKeys),
                         std::move(result.publisherKeys)};
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tomekeep"));
    const QString books = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("100000");
    const qint64 imported = argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 100000;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("vellix.mdb"));
    const QString csv = dir.filePath(QStringLiteral("import.csv"));
    if (!WriteGeneratedCatalogue(path, books, QStringLiteral("2000")) || !WriteCsv(csv, imported))
        return 1;
    Form_Main = new TForm_Main;
    Form_Main->showMaximized();
    QApplication::processEvents();
    Form_Main->LoadCategoryTree();
    Form_Main->LoadAllBooks();
    QApplication::processEvents();
    const auto shared = SharedConnectionOf(CatalogueConnectionString());

    constexpr double kNone = std::numeric_limits<double>::max();
    double window = kNone, store = kNone, engine = kNone;
    QElapsedTimer timer;
    for (int run = 0; run < 3; ++run) {
        // The engine's delete of an import's books, by key, in key order.
        {
            ImportedBooks books = Import(csv);
            std::vector<qint64> keys;
            for (const BookFingerprint& book : books.books)
                keys.push_back(book.book);
            std::sort(keys.begin(), keys.end());
            timer.restart();
            shared->exec("BEGIN");
            {
                Statement remove(*shared, QStringLiteral("DELETE FROM Book WHERE Book_ID=?1"));
                for (const qint64 key : keys) {
                    remove.bindInt64(1, key);
                    remove.step();
                    remove.reset();
                }
            }
            shared->exec("COMMIT");
            engine = std::min(engine, Ms(timer));
            UndoImport(shared, books); // the categories and names it made
        }
        // Ours without the window.
        {
            const ImportedBooks books = Import(csv);
            timer.restart();
            UndoImport(shared, books);
            store = std::min(store, Ms(timer));
        }
        // Edit > Undo, the tree and list read anew.
        {
            Form_Main->KeepForUndo(QStringLiteral("import"), Import(csv));
            Form_Main->ShowImportedBooks(1);
            QApplication::processEvents();
            timer.restart();
            Form_Main->Undo1Click();
            QApplication::processEvents();
            window = std::min(window, Ms(timer));
        }
    }

    // What a deletion of every book keeps for Undo, next to what was
    // estimated before asking (the books are not deleted).
    qint64 estimated = 0;
    long keptKb = 0;
    double keptMs = 0;
    std::size_t keptBooks = 0;
    {
        std::vector<qint64> keys;
        {
            Statement rows(*shared, QStringLiteral("SELECT Book_ID FROM Book ORDER BY Book_ID"));
            while (rows.step())
                keys.push_back(rows.columnInt64(0));
        }
        estimated = StoredSizeOfBooks(*shared, keys);
        const long before = StatusKb("VmRSS");
        timer.restart();
        DeletedBooks kept;
        DeletedBookKeeper keeper(*shared);
        for (const qint64 key : keys)
            keeper.keep(key, kept);
        keptMs = Ms(timer);
        keptBooks = kept.rows.size();
        keptKb = StatusKb("VmRSS") - before;
    }

    std::printf("%s books, %lld imported (best of 3)\n", qPrintable(books), static_cast<long long>(imported));
    std::printf("Edit > Undo of the import   %8.1f ms   engine's delete of as many rows %8.1f ms   ratio %.2f "
                "(target 2)\n",
                window, engine, window / engine);
    std::printf("  the store's work alone    %8.1f ms                                            ratio %.2f\n", store,
                store / engine);
    std::printf("a deletion of %zu books kept for Undo: %.1f ms, %ld KB more memory (estimated %lld KB)\n",
                keptBooks, keptMs, keptKb, static_cast<long long>(estimated / 1024));
    delete Form_Main;
    Form_Main = nullptr;
    Connection::ReleaseAllShared();
    return 0;
}
