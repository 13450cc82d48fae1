// Figures of the book export and import on a generated catalogue:
//   - writing the catalogue of N books with the catalogue generator (the
//     yardstick: an import of as many rows should take at most twice as long);
//   - exporting it to a CSV file;
//   - importing the file into an empty catalogue, skipping duplicates and
//     importing them, and into the catalogue that holds every book already;
//   - the peak memory an import adds, for the whole file and for a fifth of it
//     (each import runs in a process of its own).
//
// bench_transfer [books] [categories]

#include "bench_support.h"
#include "catalogue_writer/catalogue_writer.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "transfer/book_transfer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

struct ImportRun {
    double ms = 0;
    double peakMb = 0; // peak resident memory of the import above what its process held before
    long long imported = 0;
    long long duplicates = 0;
    long long skipped = 0;
};

// The import itself, in a process of its own (started by ImportInChild), so
// that its peak memory is its own and not memory the bench freed earlier.
int ChildImport(const QString& catalogue, const QString& csv, const QString& mode)
{
    SetProgramFolder(QFileInfo(catalogue).absolutePath());
    ImportMapping mapping = SuggestedMapping(ReadCsvPreview(csv));
    mapping.duplicates =
        mode == QLatin1String("skip") ? ImportMapping::Duplicates::Skip : ImportMapping::Duplicates::Import;
    const long before = StatusKb("VmRSS");
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    const ImportResult result = ImportBooks(ConnectionStringFor(catalogue), csv, mapping);
    const double ms = Ms(timer);
    std::printf("%.1f %ld %lld %lld %zu\n", ms, StatusKb("VmHWM") - before, static_cast<long long>(result.imported),
                static_cast<long long>(result.duplicates), result.skipped.size());
    return 0;
}

ImportRun ImportInChild(const QString& catalogue, const QString& csv, ImportMapping::Duplicates duplicates)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child-import"), catalogue, csv,
                 duplicates == ImportMapping::Duplicates::Skip ? QStringLiteral("skip") : QStringLiteral("import")});
    ImportRun run;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "the import of %s failed\n", qPrintable(csv));
        return run;
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() == 5) {
        run.ms = figures[0].toDouble();
        run.peakMb = figures[1].toDouble() / 1024.0;
        run.imported = figures[2].toLongLong();
        run.duplicates = figures[3].toLongLong();
        run.skipped = figures[4].toLongLong();
    }
    return run;
}

// The header and the first `rows` lines of a file whose records are one line each.
void WriteHead(const QString& from, const QString& to, int rows)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        std::abort();
    QByteArray head;
    for (int line = 0; line <= rows && !in.atEnd(); ++line)
        head += in.readLine();
    WriteWholeFile(to, head);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--child-import") == 0) {
        QCoreApplication application(argc, argv);
        return ChildImport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int books = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int categories = argc > 2 ? std::atoi(argv[2]) : 2000;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString source = dir.filePath(QStringLiteral("source.mdb"));

    QElapsedTimer timer;
    timer.start();
    GeneratedCatalogue shape;
    shape.books = books;
    shape.categories = categories;
    WriteGeneratedCatalogue(source, shape);
    const double generateMs = Ms(timer);
    std::printf("generator: %d books over %d categories written in %.0f ms\n", books, categories, generateMs);

    const QString csv = dir.filePath(QStringLiteral("books.csv"));
    ExportRequest request;
    request.csvPath = csv;
    timer.restart();
    const ExportResult exported = ExportBooks(ConnectionStringFor(source), request);
    const double exportMs = Ms(timer);
    std::printf("export: %lld books to CSV in %.0f ms (%.1f MB file, %.0f books/s)\n",
                static_cast<long long>(exported.books), exportMs,
                static_cast<double>(QFileInfo(csv).size()) / (1024.0 * 1024.0),
                static_cast<double>(exported.books) / (exportMs / 1000.0));
    Connection::ReleaseAllShared();

    auto report = [&](const char* label, const ImportRun& run) {
        std::printf("import %-44s %7.0f ms  ratio to the generator %.2f (target at most 2)  imported %lld, "
                    "duplicates %lld, skipped %lld  peak memory +%.1f MB\n",
                    label, run.ms, run.ms / generateMs, run.imported, run.duplicates, run.skipped, run.peakMb);
    };

    const QString empty1 = dir.filePath(QStringLiteral("skip.mdb"));
    WriteEmptyCatalogue(empty1);
    const ImportRun skip = ImportInChild(empty1, csv, ImportMapping::Duplicates::Skip);
    report("(skip duplicates) into an empty catalogue:", skip);

    const QString empty2 = dir.filePath(QStringLiteral("import.mdb"));
    WriteEmptyCatalogue(empty2);
    const ImportRun all = ImportInChild(empty2, csv, ImportMapping::Duplicates::Import);
    report("(import duplicates) into an empty catalogue:", all);

    const ImportRun again = ImportInChild(source, csv, ImportMapping::Duplicates::Skip);
    report("(skip) into the catalogue that holds them all:", again);

    // Memory against the size of the file: a fifth of the rows.
    const int part = books / 5;
    const QString head = dir.filePath(QStringLiteral("part.csv"));
    WriteHead(csv, head, part);
    const QString empty3 = dir.filePath(QStringLiteral("part.mdb"));
    WriteEmptyCatalogue(empty3);
    const ImportRun fifth = ImportInChild(empty3, head, ImportMapping::Duplicates::Import);
    std::printf("import (import duplicates) of %d rows:%*s %7.0f ms  peak memory +%.1f MB\n", part, 14, "", fifth.ms,
                fifth.peakMb);

    std::printf("\nPeak memory of an import is the rows in flight, the category tree, the author and publisher\n"
                "lists and the engine's page cache (at most 32 MB per connection): %d rows %+.1f MB, %d rows "
                "%+.1f MB (importing duplicates, no key set).\n"
                "With duplicates skipped it adds one key per book of the catalogue and per row imported, which\n"
                "grows with the catalogue, not with the file: %+.1f MB over an empty catalogue, %+.1f MB over\n"
                "one of %d books.\n",
                part, fifth.peakMb, books, all.peakMb, skip.peakMb, again.peakMb, books);
    return 0;
}
