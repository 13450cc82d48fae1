// Figures of the book export and import on a generated catalogue:
//   - writing the catalogue of N books with the catalogue generator (the
//     yardstick: an import of as many rows should take at most twice as long);
//   - exporting it to a CSV file;
//   - importing the file into an empty catalogue, skipping duplicates and
//     importing them, and into the catalogue that holds every book already;
//   - the peak memory an import adds, for the whole file and for a fifth of it.
//
// bench_transfer [books] [categories]

#include "bench_support.h"
#include "catalogue_writer/catalogue_writer.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "transfer/book_transfer.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

struct ImportRun {
    double ms = 0;
    double peakMb = 0; // peak resident memory above what the process held before
    ImportResult result;
};

ImportRun TimeImport(const QString& catalogue, const QString& csv, ImportMapping::Duplicates duplicates)
{
    Connection::ReleaseAllShared();
    const QString connection = ConnectionStringFor(catalogue);
    ImportMapping mapping = SuggestedMapping(ReadCsvPreview(csv));
    mapping.duplicates = duplicates;
    ResetPeak();
    const long before = StatusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    ImportRun run;
    run.result = ImportBooks(connection, csv, mapping);
    run.ms = Ms(timer);
    run.peakMb = static_cast<double>(StatusKb("VmHWM") - before) / 1024.0;
    Connection::ReleaseAllShared();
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
                    "duplicates %lld, skipped %zu  peak memory +%.1f MB\n",
                    label, run.ms, run.ms / generateMs, static_cast<long long>(run.result.imported),
                    static_cast<long long>(run.result.duplicates), run.result.skipped.size(), run.peakMb);
    };

    const QString empty1 = dir.filePath(QStringLiteral("skip.mdb"));
    WriteEmptyCatalogue(empty1);
    const ImportRun skip = TimeImport(empty1, csv, ImportMapping::Duplicates::Skip);
    report("(skip duplicates) into an empty catalogue:", skip);

    const QString empty2 = dir.filePath(QStringLiteral("import.mdb"));
    WriteEmptyCatalogue(empty2);
    const ImportRun all = TimeImport(empty2, csv, ImportMapping::Duplicates::Import);
    report("(import duplicates) into an empty catalogue:", all);

    const ImportRun again = TimeImport(source, csv, ImportMapping::Duplicates::Skip);
    report("(skip) into the catalogue that holds them all:", again);

    // Memory against the size of the file: a fifth of the rows.
    const int part = books / 5;
    const QString head = dir.filePath(QStringLiteral("part.csv"));
    WriteHead(csv, head, part);
    const QString empty3 = dir.filePath(QStringLiteral("part.mdb"));
    WriteEmptyCatalogue(empty3);
    const ImportRun fifth = TimeImport(empty3, head, ImportMapping::Duplicates::Import);
    std::printf("import (import duplicates) of %d rows:%*s %7.0f ms  peak memory +%.1f MB\n", part, 14, "",
                fifth.ms, fifth.peakMb);

    std::printf("\nPeak memory of an import is the rows in flight, the category tree, the author and publisher\n"
                "lists and the engine's page cache (at most 32 MB per connection): %d rows %+.1f MB, %d rows "
                "%+.1f MB (importing duplicates, no key set).\n"
                "With duplicates skipped it adds one key per book of the catalogue and per row imported, which\n"
                "grows with the catalogue, not with the file: %+.1f MB over an empty catalogue, %+.1f MB over\n"
                "one of %d books.\n",
                part, fifth.peakMb, books, all.peakMb, skip.peakMb, again.peakMb, books);
    return 0;
}
