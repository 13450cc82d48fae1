// Figures of the database layer on generated catalogues:
//   - writing a catalogue of N books (one transaction);
//   - the cost of opening datasets: the first open (key derivation) and the
//     many small opens a category click makes;
//   - a search of six columns with LIKE;
//   - reading every book ("select * from book") and the memory it takes, with
//     and without covers (covers are read only when asked for);
//   - compacting the catalogue next to copying the same file with cp.
//
// bench_database [books] [categories]

#include "bench_support.h"
#include "catalogue_writer/catalogue_writer.h"
#include "database/compaction.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/program_folder.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void ReadAllBooks(const QString& connection, const char* label)
{
    Connection::ReleaseAllShared();
    {
        // Pay the key derivation first, so that the read is measured alone.
        Dataset warm(connection);
        warm.setCommandText(QStringLiteral("select * from Category"));
        warm.open();
        const long rssBefore = StatusKb("VmRSS");
        QElapsedTimer timer;
        timer.start();
        Dataset books(connection);
        books.setCommandText(QStringLiteral("select * from book"));
        books.open();
        const double openMs = Ms(timer);
        qint64 characters = 0;
        for (int i = 0; i < books.recordCount(); ++i, books.next())
            characters += books.fieldByName(QStringLiteral("Book_Title")).asString().size();
        const double walkMs = Ms(timer) - openMs;
        const long rssOpen = StatusKb("VmRSS");
        std::printf("%-28s rows %d: open %.1f ms, walk with one field by name %.1f ms, memory held %.1f MB "
                    "(%lld title chars)\n",
                    label, books.recordCount(), openMs, walkMs, (rssOpen - rssBefore) / 1024.0,
                    static_cast<long long>(characters));
    }
    Connection::ReleaseAllShared();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int books = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int categories = argc > 2 ? std::atoi(argv[2]) : 2000;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("vellix.mdb"));
    const QString connection = CatalogueConnectionString();

    QElapsedTimer timer;
    timer.start();
    GeneratedCatalogue shape;
    shape.books = books;
    shape.categories = categories;
    WriteGeneratedCatalogue(path, shape);
    Connection::ReleaseAllShared();
    std::printf("catalogue of %d books in %d categories, no covers: written in %.0f ms, %.1f MB\n", books, categories,
                Ms(timer), QFileInfo(path).size() / 1048576.0);

    // Opening: the first open derives the key; the rest reuse the connection.
    timer.restart();
    {
        Dataset first(connection);
        first.setCommandText(QStringLiteral("select * from Category where Category_PID=1"));
        first.open();
    }
    std::printf("first dataset open (key derivation): %.1f ms\n", Ms(timer));
    timer.restart();
    int found = 0;
    for (int id = 1; id <= categories; ++id) {
        Dataset children(connection);
        children.setCommandText(QStringLiteral("select * from Category where Category_PID=%1").arg(id));
        children.open();
        Dataset inCategory(connection);
        inCategory.setCommandText(QStringLiteral("select * from Book where Book_Category_ID=%1").arg(id));
        inCategory.open();
        found += inCategory.recordCount();
    }
    const double walk = Ms(timer);
    std::printf("%d x (children + books of a category) opens: %.1f ms, %.1f us an open, %d books\n", categories, walk,
                walk * 1000.0 / (2.0 * categories), found);
    timer.restart();
    for (int id = 1; id <= 10000; ++id) {
        Dataset one(connection);
        one.setCommandText(QStringLiteral("select * from Book where Book_ID=%1").arg(id * 7 % books + 1));
        one.open();
    }
    std::printf("10000 one-book opens: %.1f ms, %.1f us an open\n", Ms(timer), Ms(timer) * 1000.0 / 10000);

    // A search over six text columns with LIKE, which folds case in every script.
    timer.restart();
    {
        Dataset found(connection);
        found.setCommandText(QStringLiteral(
            "select * from Book where Book_Title like ?1 or Book_Category_Name like ?1 or Book_Author like ?1 or "
            "Book_Friend like ?1 or Book_Publisher like ?1 or Book_Memo like ?1"));
        found.setParameter(1, QStringLiteral("%river%"));
        found.open();
        std::printf("search of six columns with LIKE: %.1f ms, %d books found\n", Ms(timer), found.recordCount());
    }
    Connection::ReleaseAllShared();

    ReadAllBooks(connection, "select * from book:");

    // Compaction next to a plain copy of the same file.
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    timer.restart();
    const std::string command = "cp '" + path.toStdString() + "' '" + copy.toStdString() + "'";
    if (std::system(command.c_str()) != 0)
        std::printf("cp failed\n");
    const double cpMs = Ms(timer);
    timer.restart();
    const bool compacted = CompactDatabaseFile(QStringLiteral("vellix.mdb"), QStringLiteral("pinecart"));
    const double compactMs = Ms(timer);
    std::printf("CompactDatabaseFile: %.0f ms (%s), cp of the same file: %.0f ms, ratio %.1f\n", compactMs,
                compacted ? "replaced" : "skipped", cpMs, compactMs / cpMs);

    // Covers: a result over books with pictures holds only their sizes.
    const int covered = books / 5;
    const QString withCovers = dir.filePath(QStringLiteral("covers.mdb"));
    shape.books = covered;
    shape.covers = true;
    timer.restart();
    WriteGeneratedCatalogue(withCovers, shape);
    std::printf("catalogue of %d books with covers: written in %.0f ms, %.1f MB\n", covered, Ms(timer),
                QFileInfo(withCovers).size() / 1048576.0);
    ReadAllBooks(ConnectionStringFor(withCovers), "select * from book (covers):");
    std::printf("peak memory of the process: %.1f MB\n", StatusKb("VmHWM") / 1024.0);
    return 0;
}
