#pragma once

#include "database/book_fingerprint.h"
#include "database/name_lists.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// Books in and out of a catalogue as comma-separated values. Nothing here
// shows a window: the import and export forms and the command line
// (`tomekeep --export`, `--import`) drive the same functions.

// Called now and then during long work with the work done so far and the whole
// (rows for an export, bytes of the file for an import); returning false
// cancels the work.
using TransferProgress = std::function<bool(qint64 done, qint64 total)>;

// Which connection the work goes through: the program's shared one (the
// command line), or one of its own that nothing else uses (work on a worker
// thread, whose statements and transaction must not meet the window's).
enum class TransferConnection { Shared, Own };

// ---------------------------------------------------------------- export

// The book columns written, in this order, with the header each gets: every
// column of the book table but the picture, then "Category Path" (the names of
// the categories from below the root down to the book's own, joined by
// kCategoryPathSeparator), so that the tree can be laid out again on import.
struct ExportColumn {
    const char* column; // "Book_Title"; nullptr for the category path
    const char* header; // "Title"
};
const std::vector<ExportColumn>& ExportColumns();
inline constexpr const char* kCategoryPathSeparator = " > ";
// The most levels a category path of an import may have. No one files books
// a hundred levels deep; a deeper path comes from a damaged or hostile file,
// and each of its levels would cost a category and a path to report.
inline constexpr int kDeepestCategoryPath = 100;

struct ExportRequest {
    QString csvPath;
    // The books to write, in this order; empty with wholeCatalogue: every book
    // in key order.
    bool wholeCatalogue = true;
    std::vector<qint64> bookIds;
    // Covers as "<key>.jpg" in CoverFolderFor(csvPath).
    bool covers = false;
    // Cells a spreadsheet would take for a formula ("=", "+", "-" or "@" at
    // the start of a text that is no number) and every ISBN are written as
    // ="text", which spreadsheets show as the text itself, every digit kept.
    // The import reads them back as they were.
    bool spreadsheetSafe = false;
};

// A cell as the spreadsheet-safe export writes it: ="text" (quotes inside
// doubled) for a text a spreadsheet would take for a formula, or for any
// non-empty text when `always` (ISBNs); the text as it is otherwise.
QString SpreadsheetSafeCell(const QString& text, bool always);

struct ExportResult {
    qint64 books = 0;
    qint64 covers = 0;
    bool cancelled = false; // nothing was written then
};

// "<folder of the file>/<base name> covers".
QString CoverFolderFor(const QString& csvPath);

// Writes the CSV (UTF-8, no byte-order mark, CR LF, a header row; dates
// "yyyy-mm-dd", prices with a "." decimal point; a stored text that is no date
// or price is written as it is stored) to a temporary name beside csvPath and
// renames it over csvPath once complete; the covers likewise go to a
// temporary folder that changes places with the cover folder just before the
// CSV is renamed (files of an existing cover folder that the export does not
// write stay). A cover folder name held by anything but a folder is refused
// before anything is written; temporary folders that earlier exports to the
// same name left behind (killed, out of disk) are removed. Throws
// DatabaseError or FileError; on failure or cancel nothing under the final
// names has changed.
ExportResult ExportBooks(const QString& connectionString, const ExportRequest& request,
                         const TransferProgress& progress = {},
                         TransferConnection connection = TransferConnection::Shared);

// ---------------------------------------------------------------- import

// What a file looks like, from its first rows.
enum class ImportPreset {
    Tomekeep,  // this program's own export
    Goodreads, // a reading site's library export ("Book Id,Title,Author,...,Exclusive Shelf,...")
    Generic    // any other spreadsheet: the user maps the columns
};

// The book fields an import fills; the picture comes from the cover folder.
// Book_ID, Book_Category_ID and Book_Category_Name come from the category
// choice, never from a column.
QStringList ImportableColumns(); // "Book_Title", "Book_Author", ... "Book_Memo"
// The readable name of a book column ("Title" for "Book_Title").
QString ColumnHeader(const QString& column);

struct CsvPreview {
    char separator = ',';
    QStringList header;
    std::vector<QStringList> rows; // the first rows after the header
    ImportPreset preset = ImportPreset::Generic;
};
// Reads the header and up to `rows` rows. Throws FileError when the file cannot
// be read or holds no header.
CsvPreview ReadCsvPreview(const QString& csvPath, int rows = 20);

// How the file's columns become books.
struct ImportMapping {
    ImportPreset preset = ImportPreset::Generic;
    char separator = ',';
    // Book column -> index of the file's column (missing: the field stays at
    // its default). The Goodreads preset ignores this and reads its own columns.
    std::map<QString, int> fields;

    // Where the books go: into category `categoryId`; or, with a category
    // column, into the category named by the row's value (a path with
    // kCategoryPathSeparator is laid out level by level), found or created
    // under `categoryId`. A row with an empty value goes into `categoryId`
    // itself. With the Goodreads preset the category column is the shelves
    // column: a book's first shelf other than read, currently-reading and
    // to-read names its category.
    qint64 categoryId = 1;
    int categoryColumn = -1;
    // A path of categories (kCategoryPathSeparator between levels) found or
    // created under `categoryId` as part of the import; when not empty, its
    // last level takes the place of `categoryId` above. (The command line's
    // --category.) A path of more than kDeepestCategoryPath levels, here or
    // in a row, is refused (here: the import throws; a row: it is skipped).
    QString categoryPath;

    enum class Duplicates { Skip, Import };
    Duplicates duplicates = Duplicates::Skip;

    // The file's own export: covers from CoverFolderFor(csvPath), by the key column.
    bool covers = true;
};

// The mapping a preset calls for with the file's header: the columns named as
// this program's export names them, or by common names ("Title", "Author",
// "ISBN", "Pages", ...) for a generic file; the category column of the
// program's own export is its "Category Path", of a Goodreads file its
// "Bookshelves".
ImportMapping SuggestedMapping(const CsvPreview& preview);

// How many of the rows skipped as already in the catalogue the report names.
inline constexpr int kNamedDuplicates = 50;

struct ImportResult {
    qint64 imported = 0;
    qint64 duplicates = 0; // rows skipped as already in the catalogue
    struct Note {
        qint64 line = 0; // the file's physical line the row starts on
        QString text;    // why the row was skipped, or what was left out of it
    };
    // The first kNamedDuplicates of those rows, each with the book as the
    // row names it (its title and author).
    std::vector<Note> duplicateRows;
    // Books of a reading site's export that came in without a reading state
    // because their shelf is none of read, currently-reading and to-read:
    // how many stood on each such shelf ("" for none), in the order the
    // shelves first came in the file.
    std::vector<std::pair<QString, qint64>> shelvesWithoutState;
    // The category the books went into: the last level of the mapping's
    // categoryPath, or its categoryId (the rows' own categories lie below it).
    qint64 category = 0;
    std::vector<Note> skipped;  // rows not imported (a duplicate is not one)
    std::vector<Note> warnings; // rows imported with a value left empty
    QStringList newCategories, newAuthors, newPublishers;
    bool cancelled = false; // nothing was written then
    // What the import added, so that it can be taken back: every book with
    // its fingerprint as written, in the order written, and the keys of the
    // categories (parents first), authors and publishers it made.
    std::vector<BookFingerprint> books;
    std::vector<qint64> categoryKeys, authorKeys, publisherKeys;
};

// Imports every row in one transaction: on failure (thrown) or cancel the
// catalogue is as it was. New authors and publishers are added to their lists,
// new categories to the tree. Only a plain file is read (a pipe or a device
// is refused, as is a cover file that is one); a file that changes while it
// is read (its size, its time, the file under its name) throws FileError
// and nothing is imported.
ImportResult ImportBooks(const QString& connectionString, const QString& csvPath, const ImportMapping& mapping,
                         const TransferProgress& progress = {},
                         TransferConnection connection = TransferConnection::Shared);

// The report shown at the end of an import (and printed by the command line).
QString ImportSummary(const ImportResult& result);
