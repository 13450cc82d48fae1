// The import of this program's own export, covers and all, on any rows: the
// bytes after the first follow the export's header in a CSV; beside it lies
// a cover folder whose files under the keys 1 to 9 are a picture, a picture
// cut short, junk, an empty file, a folder, a pipe no one writes, a link to
// an endless device and a large sparse file. The first byte picks whether
// duplicates are skipped. Into a catalogue emptied each time (opening one
// afresh costs a key derivation, slow on purpose), the import ends, every
// record read is imported, skipped or a duplicate, and the catalogue, read
// back from its file, holds the books imported and is whole.
#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "fuzz_support.h"
#include "transfer/book_transfer.h"
#include "transfer/csv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Folder {
    QTemporaryDir dir;
    QString csv = dir.filePath(QStringLiteral("books.csv"));
    QString catalogue = dir.filePath(QStringLiteral("catalogue.mdb"));
    QByteArray header;

    Folder()
    {
        CreateCatalogueFile(catalogue, QString::fromLatin1(kDatabasePassword));
        QStringList names;
        for (const ExportColumn& column : ExportColumns())
            names << QLatin1String(column.header);
        header = names.join(QLatin1Char(',')).toUtf8() + "\r\n";

        const QString covers = CoverFolderFor(csv);
        QDir().mkpath(covers);
        const auto cover = [&](int key) { return covers + QStringLiteral("/%1.jpg").arg(key); };
        const QByteArray jpeg = ReadWholeFile(QStringLiteral(TOMEKEEP_FUZZ_JPEG));
        WriteWholeFile(cover(1), jpeg);
        WriteWholeFile(cover(2), jpeg.left(jpeg.size() / 2));
        WriteWholeFile(cover(3), "\xFF\xD8 and no picture after the marker");
        WriteWholeFile(cover(4), "plain text");
        WriteWholeFile(cover(5), QByteArray());
        QDir().mkdir(cover(6));
        if (::mkfifo(QFile::encodeName(cover(7)).constData(), 0600) != 0 ||
            ::symlink("/dev/zero", QFile::encodeName(cover(8)).constData()) != 0)
            FuzzFailure(QStringLiteral("cannot lay out the cover folder"));
        QFile sparse(cover(9));
        if (!sparse.open(QIODevice::WriteOnly) || !sparse.resize(17 * 1024 * 1024))
            FuzzFailure(QStringLiteral("cannot lay out the cover folder"));
    }
};

// Records after the header, broken ones too, as the import reads them.
qint64 RecordsAfterHeader(const QString& csv)
{
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly))
        FuzzFailure(QStringLiteral("cannot read the CSV back"));
    Csv::Reader reader(&file, ',');
    Csv::Record record;
    qint64 records = -1;
    while (reader.next(record) != Csv::Reader::Status::End)
        ++records;
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static Folder folder;
    const QString connection = ConnectionStringFor(folder.catalogue);
    const std::shared_ptr<Connection> catalogue = SharedConnectionOf(connection);
    catalogue->exec("DELETE FROM Book; DELETE FROM Author; DELETE FROM Publisher; DELETE FROM Friend; "
                    "DELETE FROM Category WHERE Category_ID <> 1; DELETE FROM sqlite_sequence");
    WriteWholeFile(folder.csv, folder.header + QByteArray(reinterpret_cast<const char*>(data + 1),
                                                          static_cast<qsizetype>(size - 1)));

    ImportResult result;
    try {
        ImportMapping mapping = SuggestedMapping(ReadCsvPreview(folder.csv, 0));
        if (mapping.preset != ImportPreset::Tomekeep)
            FuzzFailure(QStringLiteral("the export's header is not taken for the export's"));
        mapping.duplicates = data[0] & 1 ? ImportMapping::Duplicates::Import : ImportMapping::Duplicates::Skip;
        result = ImportBooks(connection, folder.csv, mapping);
    } catch (const TomekeepError& error) {
        FuzzFailure(QStringLiteral("the import failed: %1").arg(error.text()));
    }

    const qint64 records = RecordsAfterHeader(folder.csv);
    const qint64 accounted = result.imported + static_cast<qint64>(result.skipped.size()) + result.duplicates;
    if (accounted != records)
        FuzzFailure(QStringLiteral("%1 records read, but %2 imported, %3 skipped and %4 duplicates")
                        .arg(records)
                        .arg(result.imported)
                        .arg(result.skipped.size())
                        .arg(result.duplicates));

    // Read from the file, not from the pages the connection holds.
    try {
        catalogue->exec("PRAGMA shrink_memory");
        Statement integrity(*catalogue, QStringLiteral("PRAGMA integrity_check"));
        if (!integrity.step() || integrity.columnBytes(0) != "ok")
            FuzzFailure(QStringLiteral("the catalogue is damaged after the import"));
        Statement books(*catalogue, QStringLiteral("SELECT count(*) FROM Book"));
        if (!books.step() || books.columnInt64(0) != result.imported)
            FuzzFailure(QStringLiteral("%1 books imported, %2 in the catalogue")
                            .arg(result.imported)
                            .arg(books.columnInt64(0)));
    } catch (const TomekeepError& error) {
        FuzzFailure(QStringLiteral("the catalogue cannot be read after the import: %1").arg(error.text()));
    }
    return 0;
}
