// Books out of a catalogue into comma-separated values and back in: the round
// trip, the file's formats, the presets of other sources, the rows that
// cannot be read, duplicates, and an export or import that is cancelled or
// fails.
#include "catalogue_writer/catalogue_writer.h"
#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/date_text.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "test_support.h"
#include "transfer/book_transfer.h"
#include "transfer/csv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <array>

#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Texts in a failure report as text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Book = std::map<QString, QString>; // column -> stored text

// Sets Qt's default locale for as long as the object lives and puts the earlier one back when it
// is destroyed. Declared at the top of a scope, it makes every default-constructed QLocale in that
// scope see the chosen locale until the scope ends.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }

private:
    // Default-constructed before the constructor's body runs, so it holds the default locale that
    // was in force before setDefault, which is what the destructor restores.
    QLocale saved_;
};

// Turns a UTF-8 literal into a QString, for the Greek, Japanese and other non-ASCII texts the
// tests write inline.
QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Appends one category under the given parent key through a Dataset, writing the parent key as
// text. It returns the key read back from the posted row, which is the key the catalogue gave it.
qint64 AddCategory(const QString& connection, const QString& name, qint64 parent)
{
    Dataset categories(connection);
    categories.setCommandText(QStringLiteral("select * from Category"));
    categories.open();
    categories.append();
    categories.fieldByName(QStringLiteral("Category_Name")).setAsString(name);
    categories.fieldByName(QStringLiteral("Category_PID")).setAsString(QString::number(parent));
    categories.post();
    return categories.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong();
}

// A book as a form writes one: every column given, the picture's bytes in "Book_Image".
qint64 AddBook(const QString& connection, const Book& columns)
{
    Dataset books(connection);
    books.setCommandText(QStringLiteral("select * from Book"));
    books.open();
    books.append();
    // Only the columns named are set; every other column keeps whatever the append left in it.
    for (const auto& [column, text] : columns)
        books.fieldByName(column).setAsString(text);
    books.post();
    // The key is read after post, as in AddCategory, so callers get the new row's key.
    return books.fieldByName(QStringLiteral("Book_ID")).asString().toLongLong();
}

// Every category as its path of names from below the root, by key.
std::map<qint64, QString> CategoryPaths(const QString& connection)
{
    Dataset categories(connection);
    categories.setCommandText(QStringLiteral("select * from Category"));
    categories.open();
    // Key to (name, parent key) for every category; a parent text that does not parse as a number
    // gives 0.
    std::map<qint64, std::pair<QString, qint64>> nodes;
    for (int i = 0; i < categories.recordCount(); ++i, categories.next())
        nodes[categories.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong()] = {
            categories.fieldByName(QStringLiteral("Category_Name")).asString(),
            categories.fieldByName(QStringLiteral("Category_PID")).asString().toLongLong()};
    std::map<qint64, QString> paths;
    for (const auto& [id, node] : nodes) {
        QStringList names;
        // Climbs from the category towards the top for as long as both it and its parent are in
        // the table, prepending each name, so the topmost category, whose parent key names no
        // category, is never part of a path. With 1 (parent 0), 2 "Fiction" (parent 1) and 3
        // "Mystery" (parent 2): from 3 it takes Mystery, then Fiction, stops at 1 and gives
        // "Fiction > Mystery"; 1 itself gets the empty path.
        for (qint64 at = id; nodes.count(at) && nodes.count(nodes[at].second); at = nodes[at].second)
            names.prepend(nodes[at].first);
        paths[id] = names.join(QStringLiteral(" > "));
    }
    return paths;
}

// Every book in key order, every column as stored, the picture as its bytes
// (one character a byte) and "Path" the path of its category.
std::vector<Book> ReadBooks(const QString& connection)
{
    // Paths are worked out once for all categories and then looked up book by book.
    const std::map<qint64, QString> paths = CategoryPaths(connection);
    Dataset books(connection);
    books.setCommandText(QStringLiteral("select * from Book"));
    books.open();
    std::vector<Book> out;
    for (int i = 0; i < books.recordCount(); ++i, books.next()) {
        Book book;
        // Every field of the row, picture included, goes in as its text under the field's name, so
        // a comparison covers all columns at once.
        for (int f = 0; f < books.fieldCount(); ++f)
            book[books.field(f).name()] = books.field(f).asString();
        const auto path = paths.find(book[QStringLiteral("Book_Category_ID")].toLongLong());
        // A category key that names no category gets "(none)", which keeps such books apart from
        // books filed at the top, whose path is empty.
        book[QStringLiteral("Path")] = path == paths.end() ? QStringLiteral("(none)") : path->second;
        out.push_back(book);
    }
    // Sorted by the key's numeric value, so 10 comes after 9. Two catalogues whose books were
    // added in the same order then line up index by index.
    std::sort(out.begin(), out.end(), [](const Book& a, const Book& b) {
        return a.at(QStringLiteral("Book_ID")).toLongLong() < b.at(QStringLiteral("Book_ID")).toLongLong();
    });
    return out;
}

Book BookTitled(const QString& connection, const QString& title)
{
    // Gives the first book with exactly that title, in key order.
    for (const Book& book : ReadBooks(connection))
        if (book.at(QStringLiteral("Book_Title")) == title)
            return book;
    // With no such book it records a failure and returns an empty Book, on which the callers' at()
    // throws std::out_of_range, which ends that test.
    ADD_FAILURE() << "no book titled " << title.toStdString();
    return {};
}

std::vector<QStringList> ReadRecords(const QString& path, char separator = ',')
{
    QFile file(path);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    Csv::Reader reader(&file, separator);
    Csv::Record record;
    std::vector<QStringList> records;
    // Stops at the first status other than Record. The header is the first record, so the data
    // rows start at index 1.
    while (reader.next(record) == Csv::Reader::Status::Record)
        records.push_back(record.fields);
    return records;
}

QString WriteFile(const TestFolder& folder, const QString& name, const QByteArray& bytes)
{
    // Writes the bytes under that name in the test's folder and returns the full path for the
    // import calls.
    const QString path = folder.path(name);
    WriteWholeFile(path, bytes);
    return path;
}

QString NotesText(const std::vector<ImportResult::Note>& notes)
{
    QStringList lines;
    // Each note as "line: text", one per line, which is the form the tests' expected strings are
    // written in; no notes give the empty string.
    for (const ImportResult::Note& note : notes)
        lines << QStringLiteral("%1: %2").arg(note.line).arg(note.text);
    return lines.join(QLatin1Char('\n'));
}

ImportResult ImportWithSuggestedMapping(const QString& connection, const QString& csv,
                                        const std::function<void(ImportMapping&)>& adjust = {})
{
    // Preview first, then the mapping that preview suggests, as for a user who accepts the
    // suggestion; adjust may change the mapping before the import.
    ImportMapping mapping = SuggestedMapping(ReadCsvPreview(csv));
    if (adjust)
        adjust(mapping);
    return ImportBooks(connection, csv, mapping);
}

// ---------------------------------------------------------------- round trip

TEST(TransferTest, ARoundTripGivesTheSameBooksCoversAndTree)
{
    TestFolder folder;
    // The connection string is made from the file's path before the sample is written there.
    const QString source = ConnectionStringFor(folder.path(QStringLiteral("source.mdb")));
    WriteSampleCatalogue(folder.path(QStringLiteral("source.mdb")));
    // The first book in key order has a picture. Its bytes, one Latin-1 character each, have their
    // start checked, and they are later given to one of the new books so that an added book has a
    // cover too.
    const QByteArray cover = ReadBooks(source).front().at(QStringLiteral("Book_Image")).toLatin1();
    ASSERT_TRUE(cover.startsWith("\xFF\xD8"));

    // Below the sample's tree: a name with a comma and quotes, then one in two
    // other scripts.
    const std::map<qint64, QString> sample = CategoryPaths(source);
    // Key of the sample's "Fiction > Mystery" category. The two new categories hang below it, one
    // and two levels down.
    const qint64 mystery = std::find_if(sample.begin(), sample.end(), [](const auto& entry) {
                               return entry.second == QStringLiteral("Fiction > Mystery");
                           })->first;
    const qint64 noir = AddCategory(source, Text("Nordic, \"noir\""), mystery);
    // Its parent is noir, so this category's path has four names.
    const qint64 deep = AddCategory(source, Text("Ωμέγα 東京"), noir);
    // The current locale's decimal point, so the prices are stored the way that locale writes them
    // and the export must turn them into its own form.
    const QString point = QLocale().decimalPoint();
    // Each book holds something a CSV file easily gets wrong: separators and quotes inside fields,
    // line breaks of both kinds, spaces at both ends, a text that starts with =, negative decimal
    // prices, Greek and Japanese text, dates in the years 1066, 1899 and 1000, empty columns, and
    // a leading U+FEFF.
    const Book awkward[] = {
        {{"Book_Title", Text("Commas, \"quotes\" and; semicolons")},
         {"Book_Category_ID", QStringLiteral("1")},
         {"Book_Category_Name", QStringLiteral("All Category")},
         {"Book_Memo", Text("line one\r\nline two\n\"quoted\", comma\n")},
         {"Book_BuyAddress", Text("  Corner shop  ")},
         {"Book_Friend", Text("=SUM(A1)")},
         {"Book_Price", QStringLiteral("12") + point + QStringLiteral("5")},
         {"Book_BuyPrice", QStringLiteral("-3") + point + QStringLiteral("25")},
         {"Book_Onloan", Text("Loan Out")}},
        {{"Book_Title", Text("Περὶ ψυχῆς")},
         {"Book_Author", Text("Ἀριστοτέλης")},
         {"Book_Publisher", Text("東京出版")},
         {"Book_Onloan", Text("Loan In")},
         {"Book_Category_ID", QString::number(deep)},
         {"Book_Category_Name", Text("Ωμέγα 東京")},
         {"Book_Image", QString::fromLatin1(cover)},
         {"Book_PubDate", PickedDateToText(QDate(1066, 10, 14), DatePickerTime())},
         {"Book_BuyDate", PickedDateToText(QDate(1899, 12, 30), DatePickerTime())},
         {"Book_OnloanDate", DateTimeToText(QDateTime(QDate(1000, 1, 1), QTime(23, 59, 58)))}},
        {{"Book_Title", Text("Nothing else")},
         {"Book_Author", QString()},
         {"Book_Publisher", QString()},
         {"Book_Price", QString()},
         {"Book_PubDate", QString()},
         {"Book_ISBN", QString()},
         {"Book_Pages", QString()},
         {"Book_Category_ID", QString::number(noir)},
         {"Book_Category_Name", Text("Nordic, \"noir\"")},
         {"Book_Onloan", Text("No Onloan")},
         {"Book_Memo", QString()}},
        // A text that begins with U+FEFF keeps it: it is a character, not a
        // mark of the encoding.
        {{"Book_Title", QString(QChar(0xFEFF)) + QStringLiteral("Marked title")},
         {"Book_Category_ID", QStringLiteral("1")},
         {"Book_Category_Name", QStringLiteral("All Category")},
         {"Book_Memo", QString(2, QChar(0xFEFF)) + QStringLiteral("two marks")},
         {"Book_Onloan", Text("No Onloan")}},
    };
    // Added as a form would add them, after the sample's own books.
    for (const Book& book : awkward)
        AddBook(source, book);
    // Every column of every book before the export; this is the reference for the comparison after
    // the import.
    const std::vector<Book> before = ReadBooks(source);
    // Read back as stored, not with the marks taken off.
    EXPECT_EQ(before.back().at(QStringLiteral("Book_Title")), QString(QChar(0xFEFF)) + QStringLiteral("Marked title"));

    const QString csv = folder.path(QStringLiteral("all books.csv"));
    // The whole catalogue, with the covers written beside the file.
    ExportRequest request;
    request.csvPath = csv;
    request.covers = true;
    const ExportResult exported = ExportBooks(source, request);
    // Every book is exported: the sample's books and the four added.
    EXPECT_EQ(exported.books, static_cast<qint64>(before.size()));
    EXPECT_EQ(exported.covers, 12); // eleven of the sample's books and one of ours

    const QByteArray written = ReadWholeFile(csv);
    // The title's leading U+FEFF is written as its UTF-8 bytes inside the field, and the memo's
    // two as two. The reader must therefore not take them for an encoding mark when they are not
    // at the start of the file.
    EXPECT_TRUE(written.contains(",\xEF\xBB\xBFMarked title,"));
    EXPECT_TRUE(written.contains(",\xEF\xBB\xBF\xEF\xBB\xBFtwo marks,"));

    // A fresh, empty catalogue to import into, so every category and name the books need has to be
    // made by the import.
    const QString target = ConnectionStringFor(folder.makeEmptyCatalogue(QStringLiteral("target.mdb")));
    const CsvPreview preview = ReadCsvPreview(csv);
    // The preview knows the file as this program's own export and finds the comma.
    EXPECT_EQ(preview.preset, ImportPreset::Tomekeep);
    EXPECT_EQ(preview.separator, ',');
    const ImportResult imported = ImportWithSuggestedMapping(target, csv);
    EXPECT_EQ(imported.imported, static_cast<qint64>(before.size()));
    // No row is left out and nothing is reported, so every awkward value came back as written.
    EXPECT_TRUE(imported.skipped.empty()) << NotesText(imported.skipped).toStdString();
    EXPECT_TRUE(imported.warnings.empty()) << NotesText(imported.warnings).toStdString();
    // Names that the new catalogue lacked are listed as new, here the Greek author.
    EXPECT_TRUE(imported.newAuthors.contains(Text("Ἀριστοτέλης")));

    const std::vector<Book> after = ReadBooks(target);
    ASSERT_EQ(after.size(), before.size());
    // Books are compared by position. That relies on ReadBooks sorting both lists by key and on
    // the import adding the books in the file's order.
    for (std::size_t i = 0; i < before.size(); ++i) {
        for (const auto& [column, text] : before[i]) {
            // Book_Category_ID differs between the catalogues, but each book's category is still
            // compared through "Path".
            if (column == QLatin1String("Book_ID") || column == QLatin1String("Book_Category_ID"))
                continue; // keys are the new catalogue's own
            EXPECT_EQ(after[i].at(column), text)
                << column.toStdString() << " of " << before[i].at(QStringLiteral("Book_Title")).toStdString();
        }
    }

    // The tree again, as far as books are filed in it (an empty category
    // holds no book to bring it along).
    std::set<QString> expected;
    // Every category on a book's path, and each category above it, must exist in the target:
    // "Fiction > Mystery > X" adds "Fiction", "Fiction > Mystery" and the whole path.
    for (const Book& book : before) {
        QStringList names = book.at(QStringLiteral("Path")).split(QStringLiteral(" > "), Qt::SkipEmptyParts);
        for (; !names.isEmpty(); names.removeLast())
            expected.insert(names.join(QStringLiteral(" > ")));
    }
    std::set<QString> made;
    // The top category's empty path is left out, because the import does not build it.
    for (const auto& [id, path] : CategoryPaths(target))
        if (!path.isEmpty())
            made.insert(path);
    // Equality also means that the import made no category beyond those the books need.
    EXPECT_EQ(made, expected);
    EXPECT_TRUE(expected.count(Text("Fiction > Mystery > Nordic, \"noir\" > Ωμέγα 東京")));
}

// ---------------------------------------------------------------- the file's format

TEST(TransferTest, ASpreadsheetSafeExportWritesFormulasAndIsbnsAsTextAndReadsThemBack)
{
    TestFolder folder;
    const QString source = ConnectionStringFor(folder.makeEmptyCatalogue(QStringLiteral("source.mdb")));
    // One column per case: its stored text, the cell expected when spreadsheetSafe is set, and
    // whether the plain export gives the stored text back on import.
    struct Case {
        const char* column;
        const char* stored;
        const char* safe;           // the cell of the spreadsheet-safe export
        bool plainRoundTrip = true; // read back the same from the export as stored
    };
    // Texts that start with =, +, -, @ or a tab become ="..." with every inner quote doubled, so
    // that a spreadsheet shows them as text. The ISBN is wrapped as well, which keeps its leading
    // zero. A number such as -3.25 and plain words stay as they are.
    const Case cases[] = {
        {"Book_Title", "=HYPERLINK(\"http://example.com\",\"click\")",
         "=\"=HYPERLINK(\"\"http://example.com\"\",\"\"click\"\")\""},
        {"Book_Author", "+Plus", "=\"+Plus\""},
        {"Book_Publisher", "-minus press", "=\"-minus press\""},
        {"Book_Review", "@mention", "=\"@mention\""},
        {"Book_Memo", "\tTabbed\nsecond line", "=\"\tTabbed\nsecond line\""},
        // A text of the very form ="..." comes back as itself from the safe
        // export only: the import cannot tell it from a cell a spreadsheet
        // protected.
        {"Book_Friend", "=\"already wrapped\"", "=\"=\"\"already wrapped\"\"\"", false},
        {"Book_ISBN", "0306406152", "=\"0306406152\""},
        {"Book_Price", "-3.25", "-3.25"}, // a number, not a formula
        {"Book_Language", "English", "English"},
    };
    // The columns every book needs besides the cases; all the cases then go into this one book.
    Book book{{QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
              {QStringLiteral("Book_Category_Name"), QStringLiteral("All Category")},
              {QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan")}};
    for (const Case& c : cases)
        book[QLatin1String(c.column)] = QString::fromUtf8(c.stored);
    AddBook(source, book);

    // The same book is exported twice, wrapped and as stored, and each file is imported into a
    // catalogue of its own.
    for (const bool safe : {true, false}) {
        SCOPED_TRACE(safe ? "spreadsheet-safe" : "as stored");
        const QString csv = folder.path(safe ? QStringLiteral("safe.csv") : QStringLiteral("plain.csv"));
        ExportRequest request;
        request.csvPath = csv;
        request.spreadsheetSafe = safe;
        ExportBooks(source, request);
        const std::vector<QStringList> records = ReadRecords(csv);
        // The header and the one book.
        ASSERT_EQ(records.size(), 2u);
        for (const Case& c : cases) {
            // Cells are found by the header ColumnHeader gives the column, not by their position.
            const qsizetype column = records[0].indexOf(ColumnHeader(QLatin1String(c.column)));
            ASSERT_GE(column, 0);
            EXPECT_EQ(records[1][column], QString::fromUtf8(safe ? c.safe : c.stored)) << c.column;
        }
        // Our own import gives the same book back from either file.
        const QString target = ConnectionStringFor(
            folder.makeEmptyCatalogue(safe ? QStringLiteral("from safe.mdb") : QStringLiteral("from plain.mdb")));
        const ImportResult result = ImportWithSuggestedMapping(target, csv);
        ASSERT_EQ(result.imported, 1);
        // Found by the first case's title, which both imports must give back unwrapped.
        const Book back = BookTitled(target, QString::fromUtf8(cases[0].stored));
        for (const Case& c : cases) {
            // From the plain file, only the case marked false is not compared.
            if (safe || c.plainRoundTrip) {
                EXPECT_EQ(back.at(QLatin1String(c.column)), QString::fromUtf8(c.stored)) << c.column;
            }
        }
    }
}

TEST(TransferTest, ExportWritesPointPricesAndIsoDatesWhateverTheLocaleAndReadsThemBack)
{
    // German for the whole test: its decimal comma is what the stored prices use, and what the
    // export must not write.
    DefaultLocale german("de_DE");
    TestFolder folder;
    const QString source = ConnectionStringFor(folder.makeEmptyCatalogue(QStringLiteral("source.mdb")));
    struct Case {
        const char* column;
        QString stored;
        const char* written;
        bool readBack;                    // the import stores the same text again
        const char* readBackAs = nullptr; // or this one: a new catalogue's prices have a point
    };
    // Prices stored with a comma are written with a point, and "7" and "0" stay as they are. Texts
    // that are no price or date are written unchanged but come back empty. A date picked without a
    // time is written as yyyy-mm-dd, one with a time as yyyy-mm-ddThh:mm:ss.
    const Case cases[] = {
        {"Book_Price", QStringLiteral("12,50"), "12.50", true, "12.50"},
        {"Book_Price", QStringLiteral("7"), "7", true},
        {"Book_BuyPrice", QStringLiteral("-0,5"), "-0.5", true, "-0.5"},
        {"Book_Price", QStringLiteral("n/a"), "n/a", false},
        {"Book_PubDate", PickedDateToText(QDate(1999, 12, 31), DatePickerTime()), "1999-12-31", true},
        // three decimals: this program's own file is read with its point, not as German grouping
        {"Book_Price", QStringLiteral("1,234"), "1.234", true, "1.234"},
        {"Book_BuyDate", DateTimeToText(QDateTime(QDate(2001, 2, 3), QTime(14, 15, 16))), "2001-02-03T14:15:16", true},
        {"Book_OnloanDate", PickedDateToText(QDate(1066, 10, 14), DatePickerTime()), "1066-10-14", true},
        {"Book_PubDate", QStringLiteral("sometime"), "sometime", false},
        {"Book_Pages", QStringLiteral("0"), "0", true},
    };
    // One book per case, titled "case 0" and so on, so each value can be found again by its title
    // after the import.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        AddBook(source, {{QStringLiteral("Book_Title"), QStringLiteral("case %1").arg(i)},
                         {QLatin1String(cases[i].column), cases[i].stored},
                         {QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan")}});

    const QString csv = folder.path(QStringLiteral("books.csv"));
    ExportRequest request;
    request.csvPath = csv;
    ExportBooks(source, request);
    const QByteArray bytes = ReadWholeFile(csv);
    // No encoding mark at the start of this program's export.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // The header is fixed in its names and order and ends in CRLF.
    EXPECT_TRUE(bytes.startsWith("Book Key,Title,Category Key,Category,Author,Publisher,Language,Price,Buy Price,"
                                 "Pub Date,Buy Date,Loan Date,ISBN,Pages,Volume,Edition,Buy Address,Reading State,"
                                 "Rating,Loan State,Friend,Memo,Category Path\r\n"));
    const std::vector<QStringList> records = ReadRecords(csv);
    // One record per case after the header.
    ASSERT_EQ(records.size(), std::size(cases) + 1);
    const QStringList& header = records.front();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const qsizetype column = header.indexOf(ColumnHeader(QLatin1String(cases[i].column)));
        ASSERT_GE(column, 0);
        EXPECT_EQ(records[i + 1][column], QLatin1String(cases[i].written)) << cases[i].column << " " << i;
    }

    const QString target = ConnectionStringFor(folder.makeEmptyCatalogue(QStringLiteral("target.mdb")));
    const ImportResult result = ImportWithSuggestedMapping(target, csv);
    EXPECT_EQ(result.imported, static_cast<qint64>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Book book = BookTitled(target, QStringLiteral("case %1").arg(i));
        // readBackAs where it is given, the stored text otherwise; when readBack is false, an
        // empty column is expected.
        const QString readBack = cases[i].readBackAs ? QLatin1String(cases[i].readBackAs) : cases[i].stored;
        EXPECT_EQ(book.at(QLatin1String(cases[i].column)), cases[i].readBack ? readBack : QString()) << i;
    }
    // What was not read back is said, with its line (the header is line 1).
    EXPECT_EQ(NotesText(result.warnings), QStringLiteral("5: Price \"n/a\" is no price; left empty\n"
                                                         "10: Pub Date \"sometime\" is no date; left empty"));
}

TEST(TransferTest, ASpreadsheetWithSemicolonsAndAByteOrderMarkIsReadByItsColumnNames)
{
    // German again, so "1.234,56" reads as a German amount, while a new catalogue still stores its
    // prices with a point.
    DefaultLocale german("de_DE");
    TestFolder folder;
    const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
    // The stored text of that day as picked in the date picker; three written forms of the day
    // must all give it.
    const QString picked19991231 = PickedDateToText(QDate(1999, 12, 31), DatePickerTime());
    struct Case {
        const char* header; // the file's column the value stands in
        const char* value;
        const char* column;            // the book's column
        std::optional<QString> stored; // nothing: left empty with a warning
        bool listed = false;           // stored as it is, with a warning
    };
    // Prices drop a currency sign and spaces, take a lone comma as the decimal comma, and apply
    // the locale's grouping, so "1.234" is over a thousand; "1,234.56" and "1.23.4" fit no form
    // and are left empty. A rating of 4 becomes "4 Star", 0 becomes empty, and a word is kept but
    // listed. "2023-02-30" names no day.
    const Case cases[] = {
        // a new catalogue keeps its prices with a point, whatever the language
        {"Price", "12.50", "Book_Price", QStringLiteral("12.50")},
        {"Price", "12,5", "Book_Price", QStringLiteral("12.5")},
        {"Price", "\xE2\x82\xAC 7.99", "Book_Price", QStringLiteral("7.99")},
        {"Price", "$3", "Book_Price", QStringLiteral("3")},
        // a spreadsheet's amounts as the user's locale (German) writes them
        {"Price", "1.234,56", "Book_Price", QStringLiteral("1234.56")},
        {"Price", "1.234", "Book_Price", QStringLiteral("1234")},
        {"Price", "\xE2\x82\xAC 2.500,00", "Book_Price", QStringLiteral("2500.00")},
        {"Price", "1,234.56", "Book_Price", std::nullopt},
        {"Price", "1.23.4", "Book_Price", std::nullopt},
        {"Paid", "-2.5", "Book_BuyPrice", QStringLiteral("-2.5")},
        {"Date Published", "1999-12-31", "Book_PubDate", picked19991231},
        {"Date Published", "1999/12/31", "Book_PubDate", picked19991231},
        {"Date Published", "31.12.1999", "Book_PubDate", picked19991231},
        {"Date Published", "1999", "Book_PubDate", PickedDateToText(QDate(1999, 1, 1), DatePickerTime())},
        {"Date Published", "soon", "Book_PubDate", std::nullopt},
        {"Date Published", "2023-02-30", "Book_PubDate", std::nullopt},
        {"Purchase Date", "2001-02-03T14:15:16", "Book_BuyDate",
         DateTimeToText(QDateTime(QDate(2001, 2, 3), QTime(14, 15, 16)))},
        {"Number of Pages", " 300 ", "Book_Pages", QStringLiteral("300")},
        {"Number of Pages", "300 pages", "Book_Pages", std::nullopt},
        {"Rating", "4", "Book_Review", QStringLiteral("4 Star")},
        {"Rating", "0", "Book_Review", QString()},
        {"Rating", "great", "Book_Review", QStringLiteral("great"), true},
        {"Notes", "", "Book_Onloan", QStringLiteral("No Onloan")},
        {"ISBN", "=\"0306406152\"", "Book_ISBN", QStringLiteral("0306406152")},
        {"Notes", "two\nlines; one field", "Book_Memo", QStringLiteral("two\nlines; one field")},
    };
    // The file's own names, none of them a header of this program's export, so the mapping has to
    // come from the names alone.
    const QStringList header{
        QStringLiteral("Title"),          QStringLiteral("Price"),         QStringLiteral("Paid"),
        QStringLiteral("Date Published"), QStringLiteral("Purchase Date"), QStringLiteral("Number of Pages"),
        QStringLiteral("Rating"),         QStringLiteral("ISBN"),          QStringLiteral("Notes")};
    // The file is built in memory: the three UTF-8 bytes of U+FEFF first, then the semicolon
    // records, and the whole is written out at once.
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    file.write("\xEF\xBB\xBF");
    Csv::Writer writer(&file, ';');
    writer.writeRecord(header);
    std::vector<qint64> lines;
    qint64 line = 2;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        QStringList row(header.size());
        row[0] = QStringLiteral("case %1").arg(i);
        row[header.indexOf(QLatin1String(cases[i].header))] = Text(cases[i].value);
        writer.writeRecord(row);
        lines.push_back(line);
        // A value with n line breaks makes its quoted record span n + 1 lines, so the next row
        // starts that much later. Only the last case has a line break, so case i is on line i + 2.
        line += 1 + QByteArray(cases[i].value).count('\n');
    }
    const QString csv = WriteFile(folder, QStringLiteral("sheet.csv"), file.data());

    // The preview is asked for three rows and gives no more.
    const CsvPreview preview = ReadCsvPreview(csv, 3);
    EXPECT_EQ(preview.separator, ';');
    EXPECT_EQ(preview.preset, ImportPreset::Generic);
    EXPECT_EQ(preview.header, header);
    EXPECT_EQ(preview.rows.size(), 3u);
    // Each of the nine file columns is suggested for one book column by its name, given as an
    // index into the header.
    const ImportMapping mapping = SuggestedMapping(preview);
    const std::map<QString, int> suggested{
        {QStringLiteral("Book_Title"), 0},   {QStringLiteral("Book_Price"), 1},   {QStringLiteral("Book_BuyPrice"), 2},
        {QStringLiteral("Book_PubDate"), 3}, {QStringLiteral("Book_BuyDate"), 4}, {QStringLiteral("Book_Pages"), 5},
        {QStringLiteral("Book_Review"), 6},  {QStringLiteral("Book_ISBN"), 7},    {QStringLiteral("Book_Memo"), 8},
    };
    EXPECT_EQ(mapping.fields, suggested);

    // Imported with the suggested mapping as it is.
    const ImportResult result = ImportBooks(connection, csv, mapping);
    EXPECT_EQ(result.imported, static_cast<qint64>(std::size(cases)));
    QStringList warnings;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Book book = BookTitled(connection, QStringLiteral("case %1").arg(i));
        EXPECT_EQ(book.at(QLatin1String(cases[i].column)), cases[i].stored.value_or(QString()))
            << cases[i].header << " " << cases[i].value;
        // A warning is expected for every case left empty and for every case stored as written but
        // listed.
        if (!cases[i].stored || cases[i].listed)
            warnings << QStringLiteral("%1: %2 \"%3\"")
                            .arg(lines[i])
                            .arg(ColumnHeader(QLatin1String(cases[i].column)), Text(cases[i].value));
    }
    QStringList reported;
    // Only the part before " is " is compared: the book column's header and the quoted value. That
    // header is ColumnHeader of the book column, not the file's name, so "Number of Pages" is
    // reported under the header of Book_Pages.
    for (const ImportResult::Note& note : result.warnings)
        reported << QStringLiteral("%1: %2").arg(note.line).arg(note.text.section(QStringLiteral(" is "), 0, 0));
    EXPECT_EQ(reported, warnings);
}

TEST(TransferTest, AReadingSiteExportSaysWhatItCouldNotTakeAsItWas)
{
    TestFolder folder;
    const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
    // One data row: control bytes in the title, the author and the quoted two-line last field, an
    // ISBN cell that is an empty ="", an ISBN13 cell that is a wrapped number, a rating of 7 and
    // -5 pages.
    const QByteArray file =
        "Book Id,Title,Author,ISBN,ISBN13,My Rating,Publisher,Number of Pages,Year Published,Date Added,"
        "Exclusive Shelf,My Review\n"
        "1,Bell\x07 Tower,A\x1b[2J Writer,\"=\"\"\"\"\",\"=\"\"9780306406158\"\"\",7,,-5,1990,2001/02/03,read,"
        "\"one\nline\x01s\"\n";
    const QString csv = WriteFile(folder, QStringLiteral("site.csv"), file);
    const CsvPreview preview = ReadCsvPreview(csv);
    // The header alone marks the file as the reading site's export, and the rest of the test
    // depends on that preset.
    ASSERT_EQ(preview.preset, ImportPreset::Goodreads);
    const ImportResult result = ImportBooks(connection, csv, SuggestedMapping(preview));
    EXPECT_EQ(result.imported, 1);
    // Notes about removed control characters come first, in column order, then the notes about
    // values. The empty ISBN gets no note, and the ISBN13 with a wrong check digit is kept.
    EXPECT_EQ(NotesText(result.warnings),
              QStringLiteral("2: Title: control characters removed\n"
                             "2: Author: control characters removed\n"
                             "2: My Review: control characters removed\n"
                             "2: ISBN \"9780306406158\" is an ISBN with a wrong check digit (7 would be right); "
                             "kept as it is\n"
                             "2: Pages \"-5\" is below 0; left empty\n"
                             "2: Rating \"7\" is no rating of 0 to 5; left empty"));
    const Book book = BookTitled(connection, QStringLiteral("Bell Tower"));
    // Only the control byte goes; the printable characters after it stay.
    EXPECT_EQ(book.at(QStringLiteral("Book_Author")), QStringLiteral("A[2J Writer"));
    // The thirteen-digit form is stored, check digit and all, in place of the empty ten-digit one.
    EXPECT_EQ(book.at(QStringLiteral("Book_ISBN")), QStringLiteral("9780306406158"));
    EXPECT_EQ(book.at(QStringLiteral("Book_Pages")), QString());
    // The line break stays in the memo; the control byte before "s" does not.
    EXPECT_EQ(book.at(QStringLiteral("Book_Memo")), QStringLiteral("one\nlines"));
}

TEST(TransferTest, AReadingSiteExportMapsRatingsShelvesAndDates)
{
    TestFolder folder;
    const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
    // A category under the top, as the place for the shelves.
    const qint64 parent = AddCategory(connection, QStringLiteral("From the site"), kRootCategoryId);
    // The site's library export: ISBNs as ="...", ratings 0 to 5, one of
    // three exclusive shelves, the shelves as a list, dates as yyyy/mm/dd.
    const QByteArray file =
        "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,Binding,"
        "Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,"
        "Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies\n"
        "101,The Glass Orchard,Wren Halloway,\"Halloway, Wren\",,\"=\"\"0306406152\"\"\",\"=\"\"9780306406157\"\"\","
        "5,4.12,Millbrook Press,Hardcover,312,2004,1998,2023/01/15,2022/12/01,\"favourites, to-read-again\","
        "\"favourites (#3), to-read-again (#1)\",read,\"Loved it, truly.\nTwice.\",,kept in the attic,2,1\n"
        "102,Salt Roads,Ines Marlowe,\"Marlowe, Ines\",,\"=\"\"\"\"\",\"=\"\"\"\"\",0,3.80,,Paperback,,,1954,,"
        "2023/03/09,currently-reading,currently-reading (#4),currently-reading,,,,0,0\n"
        "103,An Atlas of Tides,Ines Marlowe,\"Marlowe, Ines\",,\"=\"\"080442957X\"\"\",\"=\"\"9780804429570\"\"\","
        "0,4.01,Millbrook Press,Paperback,208,2011,2011,,2024/07/30,\"to-read, maps\",\"to-read (#9), maps (#1)\","
        "to-read,,,,0,0\n";
    const QString csv = WriteFile(folder, QStringLiteral("site.csv"), file);

    const CsvPreview preview = ReadCsvPreview(csv);
    EXPECT_EQ(preview.preset, ImportPreset::Goodreads);
    ImportMapping mapping = SuggestedMapping(preview);
    // The category is suggested from the "Bookshelves" list, not from the exclusive shelf.
    EXPECT_EQ(mapping.categoryColumn, static_cast<int>(preview.header.indexOf(QStringLiteral("Bookshelves"))));
    // Categories made from the shelves go below "From the site".
    mapping.categoryId = parent;
    const ImportResult result = ImportBooks(connection, csv, mapping);
    EXPECT_EQ(result.imported, 3);
    EXPECT_TRUE(result.skipped.empty()) << NotesText(result.skipped).toStdString();
    EXPECT_TRUE(result.warnings.empty()) << NotesText(result.warnings).toStdString();
    // Only "favourites" and "maps" are new. By the expected values below, the first book goes
    // under its first shelf, the second, whose only shelf is its exclusive one, under the parent
    // itself, and the third under "maps", not "to-read".
    EXPECT_EQ(result.newCategories,
              (QStringList{QStringLiteral("From the site > favourites"), QStringLiteral("From the site > maps")}));
    // In order of first appearance, each name once, although Ines Marlowe has two books.
    EXPECT_EQ(result.newAuthors, (QStringList{QStringLiteral("Wren Halloway"), QStringLiteral("Ines Marlowe")}));
    EXPECT_EQ(result.newPublishers, QStringList{QStringLiteral("Millbrook Press")});

    // The stored text of a date picked in the date picker, the form the import writes dates
    // without a time in.
    auto picked = [](int year, int month, int day) {
        return PickedDateToText(QDate(year, month, day), DatePickerTime());
    };
    struct Expected {
        const char* title;
        std::map<QString, QString> columns;
    };
    // Rating 5 becomes "5 Star" and 0 becomes empty, and the exclusive shelf gives the reading
    // state. "Year Published" becomes 1 January of that year and "Date Added" the purchase date.
    // The memo gathers the reader's own text, the private notes, the date read and the shelves,
    // each on its own line.
    const Expected expected[] = {
        {"The Glass Orchard",
         {{"Book_Author", "Wren Halloway"},
          {"Book_ISBN", "9780306406157"},
          {"Book_Review", "5 Star"},
          {"Book_IsReaded", "Readed"},
          {"Book_Publisher", "Millbrook Press"},
          {"Book_Pages", "312"},
          {"Book_PubDate", picked(2004, 1, 1)},
          {"Book_BuyDate", picked(2022, 12, 1)},
          {"Book_Onloan", "No Onloan"},
          {"Book_Memo", "Loved it, truly.\nTwice.\nkept in the attic\nDate read: 2023-01-15\n"
                        "Shelves: favourites, to-read-again"},
          {"Book_Category_Name", "favourites"},
          {"Path", "From the site > favourites"}}},
        {"Salt Roads",
         {{"Book_ISBN", ""},
          {"Book_Review", ""},
          {"Book_IsReaded", "Reading"},
          {"Book_Pages", ""},
          {"Book_PubDate", picked(1954, 1, 1)},
          {"Book_BuyDate", picked(2023, 3, 9)},
          {"Book_Memo", ""},
          {"Book_Category_Name", "From the site"},
          {"Path", "From the site"}}},
        // The thirteen-digit form has a wrong check digit: the ten-digit one is taken.
        {"An Atlas of Tides",
         {{"Book_ISBN", "080442957X"},
          {"Book_Review", ""},
          {"Book_IsReaded", "UnRead"},
          {"Book_Memo", "Shelves: maps"},
          {"Path", "From the site > maps"}}},
    };
    // Only the columns listed for each book are checked.
    for (const Expected& book : expected) {
        const Book stored = BookTitled(connection, QLatin1String(book.title));
        for (const auto& [column, text] : book.columns)
            EXPECT_EQ(stored.at(column), text) << book.title << " " << column.toStdString();
    }
}

// ---------------------------------------------------------------- rows that cannot be read

TEST(TransferTest, RowsThatCannotBeReadAreReportedWithTheirLinesAndTheRestIsImported)
{
    TestFolder folder;
    const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
    const QByteArray file = "Title,Author,Pages\r\n"    // 1
                            "Good one,A,10\r\n"         // 2
                            "Too few,B\r\n"             // 3
                            "\"Two\r\nlines\",C,30\r\n" // 4-5
                            "\"Unclosed,D,40\r\n"       // 6
                            ",E,50\r\n"                 // 7
                            "After,F,60\r\n"            // 8
                            "Bad \xFF text,G,70\r\n"    // 9
                            "   ,H,80\r\n"              // 10
                            "Last,I,ninety\r\n";        // 11
    const QString csv = WriteFile(folder, QStringLiteral("broken.csv"), file);
    // The suggested mapping takes Title, Author and Pages by their names.
    const ImportResult result = ImportWithSuggestedMapping(connection, csv);

    EXPECT_EQ(NotesText(result.skipped), QStringLiteral("3: has 2 fields, the header has 3\n"
                                                        "6: a quoted field is not closed\n"
                                                        "7: no title\n"
                                                        "9: not UTF-8 text\n"
                                                        "10: no title"));
    // The line break inside the quoted title is removed with a warning. "ninety" leaves Pages
    // empty, but its row is kept.
    EXPECT_EQ(NotesText(result.warnings), QStringLiteral("4: Title: control characters removed\n"
                                                         "11: Pages \"ninety\" is no whole number; left empty"));
    // Good one, Two lines, After and Last.
    EXPECT_EQ(result.imported, 4);
    QStringList titles;
    for (const Book& book : ReadBooks(connection))
        titles << book.at(QStringLiteral("Book_Title"));
    // The title that held a line break now reads "Two lines".
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Good one"), QStringLiteral("Two lines"), QStringLiteral("After"),
                                   QStringLiteral("Last")}));
    // ImportSummary turns the result into text: the count of books first, then the skipped rows
    // under their count, each as two spaces and "line N:", and the warnings in the same way.
    const QString summary = ImportSummary(result);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("4 books imported.\n"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("5 rows not imported:\n  line 3: has 2 fields, the header has 3\n")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("  line 11: Pages \"ninety\" is no whole number; left empty")))
        << summary.toStdString();
}

// The report writes every number of it, counts and line numbers alike, in
// the user's own way: with the locale's group separator, or (C) with none.
TEST(TransferTest, TheReportWritesEveryNumberInTheUsersWay)
{
    QByteArray file = "Title,Author,Pages\r\n"; // line 1
    for (int book = 1; book <= 1200; ++book)    // lines 2 to 1,201
        file += "Book " + QByteArray::number(book) + ",A,10\r\n";
    // 1,000 commas give 1,001 fields against the header's 3.
    file += "Wide" + QByteArray(1000, ',') + "\r\n"; // line 1,202: 1,001 fields
    file += "Last,A,ninety\r\n";                     // line 1,203
    // For each locale, the texts each part of the summary must hold, every number formatted by
    // that locale.
    const struct {
        const char* locale;
        const char* imported;
        const char* skipped;
        const char* warned;
        const char* duplicates;
        const char* more;
    } cases[] = {
        {"en_US", "1,201 books imported.\n", "  line 1,202: has 1,001 fields, the header has 3\n",
         "  line 1,203: Pages", "1,201 rows skipped", "and 1,005 more"},
        {"de_DE", "1.201 books imported.\n", "  line 1.202: has 1.001 fields, the header has 3\n",
         "  line 1.203: Pages", "1.201 rows skipped", "and 1.005 more"},
        {"C", "1201 books imported.\n", "  line 1202: has 1001 fields, the header has 3\n", "  line 1203: Pages",
         "1201 rows skipped", "and 1005 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Set before the import and the summary, so that both run in this locale.
        const DefaultLocale locale(c.locale);
        TestFolder folder;
        const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
        const QString csv = WriteFile(folder, QStringLiteral("many.csv"), file);

        // First import: the 1,200 rows plus "Last" make 1,201 books, the wide row is skipped and
        // "Last" gets a warning.
        const QString first = ImportSummary(ImportWithSuggestedMapping(connection, csv));
        EXPECT_TRUE(first.startsWith(QLatin1String(c.imported))) << first.toStdString();
        EXPECT_TRUE(first.contains(QLatin1String(c.skipped))) << first.toStdString();
        EXPECT_TRUE(first.contains(QLatin1String(c.warned))) << first.toStdString();

        // The same file again into the same catalogue: all 1,201 books are already there, so all
        // of them are counted as skipped rows.
        const QString again = ImportSummary(ImportWithSuggestedMapping(connection, csv));
        EXPECT_TRUE(again.contains(QLatin1String(c.duplicates))) << again.toStdString();

        // The names of new categories beyond the first twenty are counted.
        ImportResult many;
        // 1,025 names; the summary shows twenty of them and counts the other 1,005.
        for (int i = 0; i < 1025; ++i)
            many.newCategories << QStringLiteral("C%1").arg(i);
        EXPECT_TRUE(ImportSummary(many).contains(QLatin1String(c.more))) << ImportSummary(many).toStdString();
    }
}

TEST(TransferTest, AnIsbnLosesItsLabelAndACountBelowZeroIsLeftEmptyAndSaidSo)
{
    TestFolder folder;
    const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
    // ISBNs with a label in several spellings, one wrapped as ="..." with its label inside, and
    // one with no label after two spaces; also a negative Pages and a negative Volume.
    const QByteArray file = "Title,ISBN,Pages,Volume\r\n"
                            "A,ISBN 978-1-4028-9462-6,-5,2\r\n"
                            "B,isbn-10: 0-306-40615-2,12,-1\r\n"
                            "C,ISBN-13 9780131103627,007,\r\n"
                            "D,\"=\"\"ISBN 0201633612\"\"\",,\r\n"
                            "E,  978-0-596-52068-7,,\r\n";
    const QString csv = WriteFile(folder, QStringLiteral("values.csv"), file);
    const ImportResult result = ImportWithSuggestedMapping(connection, csv);
    // Every row is imported, and only the two counts below 0 are warned of.
    EXPECT_EQ(result.imported, 5);
    EXPECT_EQ(NotesText(result.warnings), QStringLiteral("2: Pages \"-5\" is below 0; left empty\n"
                                                         "3: Volume \"-1\" is below 0; left empty"));
    // For each title, the stored ISBN, Pages and Volume. "007" is stored as "7", and the label
    // goes together with whatever separated it from the number.
    const std::pair<const char*, std::array<const char*, 3>> expected[] = {
        {"A", {"978-1-4028-9462-6", "", "2"}},  {"B", {"0-306-40615-2", "12", ""}},
        {"C", {"9780131103627", "7", ""}},      {"D", {"0201633612", "", ""}},
        {"E", {"  978-0-596-52068-7", "", ""}}, // no label: as typed
    };
    for (const auto& [title, values] : expected) {
        SCOPED_TRACE(title);
        const Book book = BookTitled(connection, QString::fromLatin1(title));
        EXPECT_EQ(book.at(QStringLiteral("Book_ISBN")), QString::fromLatin1(values[0]));
        EXPECT_EQ(book.at(QStringLiteral("Book_Pages")), QString::fromLatin1(values[1]));
        EXPECT_EQ(book.at(QStringLiteral("Book_Volume")), QString::fromLatin1(values[2]));
    }
}

TEST(TransferTest, ASpreadsheetsWordsBecomeTheListsValuesAndWhatIsOddIsListed)
{
    TestFolder folder;
    const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
    struct Case {
        const char* column; // the file's column
        QString value;
        const char* stored;
        const char* listed; // the start of the note on the row; nullptr: none
    };
    // Yes/no words, 1/0 and x map to the reading states, and "Readed" is already one. Words
    // outside the list are kept with a note, as are a rating of 6 and an ISBN with a wrong check
    // digit. Control characters are taken out with a note, but the line break and tab in a memo
    // stay.
    const Case cases[] = {
        {"Read", QStringLiteral("yes"), "Readed", nullptr},
        {"Read", QStringLiteral(" TRUE "), "Readed", nullptr},
        {"Read", QStringLiteral("x"), "Readed", nullptr},
        {"Read", QStringLiteral("1"), "Readed", nullptr},
        {"Read", QStringLiteral("No"), "UnRead", nullptr},
        {"Read", QStringLiteral("false"), "UnRead", nullptr},
        {"Read", QStringLiteral("0"), "UnRead", nullptr},
        {"Read", QStringLiteral("unread"), "UnRead", nullptr},
        {"Read", QStringLiteral("currently-reading"), "Reading", nullptr},
        {"Read", QStringLiteral("Readed"), "Readed", nullptr},
        {"Read", QStringLiteral("maybe"), "maybe", "Reading State \"maybe\" is no reading state of the list; kept"},
        {"Rating", QStringLiteral("6"), "6", "Rating \"6\" is no rating of 1 Star to 5 Star; kept"},
        {"Rating", QStringLiteral("5 Star"), "5 Star", nullptr},
        {"Loan", QStringLiteral("lent"), "lent", "Loan State \"lent\" is no loan state of the list; kept"},
        {"Loan", QStringLiteral("Loan Out"), "Loan Out", nullptr},
        {"ISBN", QStringLiteral("978-1-4028-9462-7"), "978-1-4028-9462-7",
         "ISBN \"978-1-4028-9462-7\" is an ISBN with a wrong check digit (6 would be right); kept"},
        {"ISBN", QStringLiteral("0-306-40615-2"), "0-306-40615-2", nullptr},
        {"Author", QStringLiteral("Ann\x1b[2J Author"), "Ann[2J Author", "Author: control characters removed"},
        {"Author", QString(QChar(0)) + QStringLiteral("Nul"), "Nul", "Author: control characters removed"},
        {"Notes", QStringLiteral("line one\nline\ttwo"), "line one\nline\ttwo", nullptr},
        {"Notes", QStringLiteral("bell\x07"), "bell", "Memo: control characters removed"},
    };
    const QStringList header{QStringLiteral("Title"), QStringLiteral("Read"), QStringLiteral("Rating"),
                             QStringLiteral("Loan"),  QStringLiteral("ISBN"), QStringLiteral("Author"),
                             QStringLiteral("Notes")};
    // Written with the program's own Csv::Writer, so the control characters and line breaks are
    // quoted the way that writer quotes them.
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    Csv::Writer writer(&file, ',');
    writer.writeRecord(header);
    std::vector<qint64> lines; // where each row starts
    qint64 line = 2;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        QStringList row(header.size());
        row[0] = QStringLiteral("case %1").arg(i);
        row[header.indexOf(QLatin1String(cases[i].column))] = cases[i].value;
        writer.writeRecord(row);
        lines.push_back(line);
        // Only the multi-line memo moves the start of the rows that come after it.
        line += 1 + cases[i].value.count(QLatin1Char('\n'));
    }
    const QString csv = WriteFile(folder, QStringLiteral("words.csv"), file.data());
    const ImportResult result = ImportWithSuggestedMapping(connection, csv);
    EXPECT_EQ(result.imported, static_cast<qint64>(std::size(cases)));
    // File column to the book column its value lands in.
    const std::map<QString, const char*> columns{
        {QStringLiteral("Read"), "Book_IsReaded"}, {QStringLiteral("Rating"), "Book_Review"},
        {QStringLiteral("Loan"), "Book_Onloan"},   {QStringLiteral("ISBN"), "Book_ISBN"},
        {QStringLiteral("Author"), "Book_Author"}, {QStringLiteral("Notes"), "Book_Memo"}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value.toStdString());
        const Book book = BookTitled(connection, QStringLiteral("case %1").arg(i));
        EXPECT_EQ(book.at(QLatin1String(columns.at(QLatin1String(cases[i].column)))),
                  QString::fromUtf8(cases[i].stored));
        QStringList notes;
        // The notes of this case's row, found by the line the row starts on.
        for (const ImportResult::Note& note : result.warnings)
            if (note.line == lines[i])
                notes << note.text;
        // A listed case must have exactly one note, beginning with the expected words; any other
        // case must have none.
        if (cases[i].listed) {
            ASSERT_EQ(notes.size(), 1) << notes.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(notes[0].startsWith(QString::fromUtf8(cases[i].listed))) << notes[0].toStdString();
        } else {
            EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('|')).toStdString();
        }
    }
}

TEST(TransferTest, DatesInTheirWrittenFormsWithTheDayOrderOfEachColumnDecidedOnce)
{
    // Each column keeps one order: one value with a day past 12 decides it
    // for all; a column that cannot tell takes the user's locale's order.
    const QByteArray file = "Title,Date Published,Purchase Date,Loan Date\n"
                            "a,12/03/1995,1/2/2003,1/2/2003\n"
                            "b,25/12/2001,12/31/2004,\n"
                            "c,21.09.1937,,\n"
                            "d,March 2003,,\n"
                            "e,1996-12,,\n"
                            "f,2004\xE5\xB9\xB4"
                            "9\xE6\x9C\x88"
                            "15\xE6\x97\xA5,,\n"
                            "g,15 March 2003,,\n"
                            "h,\"March 15, 2003\",,\n"
                            "i,mar 2003,,\n"
                            "j,31/02/2003,,\n"
                            "k,13/13/2003,,\n";
    struct Expected {
        const char* title;
        const char* column;
        QDate date; // null: left empty
    };
    // The same file in both locales; only the column that cannot tell its order may differ between
    // them.
    for (const char* localeName : {"en_US", "de_DE"}) {
        SCOPED_TRACE(localeName);
        DefaultLocale locale(localeName);
        TestFolder folder;
        const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
        const QString csv = WriteFile(folder, QStringLiteral("dates.csv"), file);
        const ImportResult result = ImportWithSuggestedMapping(connection, csv);
        // All eleven rows are imported; j and k keep their rows, with an empty date.
        EXPECT_EQ(result.imported, 11);
        const bool english = QLatin1String(localeName) == QLatin1String("en_US");
        // Date Published holds 25/12/2001, so that column is day first and 12/03/1995 is 12 March.
        // Purchase Date holds 12/31/2004, so it is month first and 1/2/2003 is 2 January. Loan
        // Date has only 1/2/2003 and follows the locale: 2 January for en_US, 1 February for
        // de_DE. A month with a year gives that month's first day.
        const Expected expected[] = {
            {"a", "Book_PubDate", QDate(1995, 3, 12)},
            {"b", "Book_PubDate", QDate(2001, 12, 25)},
            {"a", "Book_BuyDate", QDate(2003, 1, 2)},
            {"b", "Book_BuyDate", QDate(2004, 12, 31)},
            {"a", "Book_OnloanDate", english ? QDate(2003, 1, 2) : QDate(2003, 2, 1)},
            {"c", "Book_PubDate", QDate(1937, 9, 21)},
            {"d", "Book_PubDate", QDate(2003, 3, 1)},
            {"e", "Book_PubDate", QDate(1996, 12, 1)},
            {"f", "Book_PubDate", QDate(2004, 9, 15)},
            {"g", "Book_PubDate", QDate(2003, 3, 15)},
            {"h", "Book_PubDate", QDate(2003, 3, 15)},
            {"i", "Book_PubDate", QDate(2003, 3, 1)},
            {"j", "Book_PubDate", QDate()},
            {"k", "Book_PubDate", QDate()},
        };
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string(e.title) + " " + e.column);
            const QString stored = BookTitled(connection, QLatin1String(e.title)).at(QLatin1String(e.column));
            if (e.date.isNull()) {
                EXPECT_EQ(stored, QString());
            } else {
                // The stored text is read back with TextToDateTime, and only its day is compared,
                // whatever time it holds.
                const std::optional<QDateTime> read = TextToDateTime(stored);
                ASSERT_TRUE(read) << stored.toStdString();
                EXPECT_EQ(read->date(), e.date);
            }
        }
        QStringList lines;
        for (const ImportResult::Note& note : result.warnings)
            lines << QString::number(note.line);
        EXPECT_EQ(lines, (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
    }
}

TEST(TransferTest, PreviewRefusesAFileWithoutAHeader)
{
    TestFolder folder;
    // Files with no header: no bytes at all, blank lines only, no file at that path, and a header
    // whose quote is never closed.
    const struct {
        const char* name;
        std::optional<QByteArray> bytes; // nothing: no such file
    } cases[] = {{"empty.csv", QByteArray()},
                 {"blank.csv", QByteArray("\r\n\n")},
                 {"missing.csv", std::nullopt},
                 {"unclosed.csv", QByteArray("\"Title,Author\n")}};
    for (const auto& c : cases) {
        const QString path = folder.path(QLatin1String(c.name));
        if (c.bytes)
            WriteWholeFile(path, *c.bytes);
        // Each case gives a FileError, not an empty preview.
        EXPECT_THROW(ReadCsvPreview(path), FileError) << c.name;
    }
}

// ---------------------------------------------------------------- duplicates

TEST(TransferTest, BooksAlreadyInTheCatalogueAreSkippedOrImportedAsChosen)
{
    const QByteArray file = "Title,Author,ISBN\n"
                            "Some Other Title,Someone,0-306-40615-2\n" // the ten-digit form of a book there
                            "emma ,JANE  AUSTEN,\n"                    // title and author of a book there
                            "A New Book,Someone,\n"
                            "A New Book,Someone,\n"   // twice in the file
                            "Emma,Another Author,\n"; // another author: another book
    // For each mode, the books imported and the rows counted as duplicates.
    struct Case {
        ImportMapping::Duplicates mode;
        qint64 imported;
        qint64 duplicates;
    };
    // Skip leaves two books: the first "A New Book" and Emma by another author. The ISBN match,
    // Emma by Jane Austen and the repeated row make three duplicates. Import takes all five and
    // counts none.
    for (const Case& c : {Case{ImportMapping::Duplicates::Skip, 2, 3}, Case{ImportMapping::Duplicates::Import, 5, 0}}) {
        TestFolder folder;
        const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
        // Its ISBN is the thirteen-digit form of the file's ten-digit one.
        AddBook(connection, {{QStringLiteral("Book_Title"), QStringLiteral("Experiments")},
                             {QStringLiteral("Book_ISBN"), QStringLiteral("978-0-306-40615-7")}});
        // Found again although the file writes "emma " and "JANE  AUSTEN", so case and spaces do
        // not keep a book apart.
        AddBook(connection, {{QStringLiteral("Book_Title"), QStringLiteral("Emma")},
                             {QStringLiteral("Book_Author"), QStringLiteral("Jane Austen")}});
        const QString csv = WriteFile(folder, QStringLiteral("books.csv"), file);
        const ImportResult result =
            ImportWithSuggestedMapping(connection, csv, [&](ImportMapping& mapping) { mapping.duplicates = c.mode; });
        EXPECT_EQ(result.imported, c.imported);
        EXPECT_EQ(result.duplicates, c.duplicates);
        EXPECT_TRUE(result.skipped.empty());
        // The two books added here plus those imported.
        EXPECT_EQ(static_cast<qint64>(ReadBooks(connection).size()), 2 + c.imported);
    }
}

// The forms import on a worker through a connection of its own: the program's
// shared connection, which the window's thread uses, stays out of the import's
// transaction; the command line imports through the shared one.
TEST(TransferTest, AnImportThroughAConnectionOfItsOwnLeavesTheSharedOneOutOfItsTransaction)
{
    QByteArray file = "Title,Author\n";
    for (int i = 0; i < 250; ++i)
        file += "Book " + QByteArray::number(i) + ",Someone\n";
    struct Case {
        const char* name;
        TransferConnection connection;
        bool sharedInTransaction;
    };
    for (const Case& c :
         {Case{"shared", TransferConnection::Shared, true}, Case{"own", TransferConnection::Own, false}}) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const QString path = folder.makeEmptyCatalogue();
        const QString connection = ConnectionStringFor(path);
        const QString csv = WriteFile(folder, QStringLiteral("books.csv"), file);
        int calls = 0;
        // Starts as the opposite of the expected value, so the check fails if the callback never
        // sets it.
        bool sharedWriting = !c.sharedInTransaction;
        const ImportResult result = ImportBooks(
            connection, csv, SuggestedMapping(ReadCsvPreview(csv)),
            [&](qint64, qint64) {
                // Only at the first call, while the import is under way, is the shared connection
                // for the catalogue's path asked whether it has a write open.
                if (calls++ == 0)
                    sharedWriting = Connection::WriteInFlight(path);
                return true;
            },
            c.connection);
        EXPECT_GT(calls, 0);
        EXPECT_EQ(sharedWriting, c.sharedInTransaction);
        EXPECT_EQ(result.imported, 250);
        EXPECT_EQ(ReadBooks(connection).size(), 250u);
        // Drops the shared connections this case opened, so the next case starts with none.
        Connection::ReleaseAllShared();
    }
}

// ---------------------------------------------------------------- cancel and failure

TEST(TransferTest, ACancelledOrFailedImportLeavesTheCatalogueAsItWas)
{
    // 250 rows whose Shelf is "Shelf i%3 > Under i%4": three shelves with four children each.
    QByteArray file = "Title,Author,Publisher,Shelf\n";
    for (int i = 1; i <= 250; ++i)
        file += QStringLiteral("Book %1,Author %2,Publisher %3,Shelf %4 > Under %5\n")
                    .arg(i)
                    .arg(i % 7)
                    .arg(i % 5)
                    .arg(i % 3)
                    .arg(i % 4)
                    .toUtf8();
    struct Case {
        const char* name;
        const char* trigger; // SQL laid into the catalogue first, or nullptr
        int cancelAt;        // the progress answers false at this call; 0: never
        int cachePages;      // the engine's page cache, 0: as it is
    };
    const Case cases[] = {
        {"cancelled", nullptr, 1, 0},
        {"the 50th book is refused",
         "CREATE TRIGGER Refuse BEFORE INSERT ON Book WHEN (SELECT count(*) FROM Book) >= 61 "
         "BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END",
         0, 0},
        // More changes than the page cache holds: the engine writes pages to
        // the file before the end and puts the old ones back on the rollback
        // (encrypted afresh, so the same content in other bytes).
        {"cancelled after pages went to the file", nullptr, 2, 10},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        const QString path = folder.path(QStringLiteral("vellix.mdb"));
        WriteSampleCatalogue(path); // twelve books: the 50th of the file would be the 62nd
        if (c.trigger) {
            // The trigger goes in through a connection of its own, which closes at the end of the
            // block, before the file's bytes are read.
            Connection connection(path, QLatin1String(kDatabasePassword));
            connection.exec(c.trigger);
        }
        const QString csv = WriteFile(folder, QStringLiteral("books.csv"), file);
        // The catalogue's bytes, the folder's names, the books and the tree before the import, to
        // compare with afterwards.
        const QByteArray before = ReadWholeFile(path);
        const QStringList entries = FolderEntries(folder.path());
        const QString connection = CatalogueConnectionString();
        const std::vector<Book> books = ReadBooks(connection);
        const std::map<qint64, QString> tree = CategoryPaths(connection);
        // Set on the shared connection for this connection string.
        if (c.cachePages)
            SharedConnectionOf(connection)
                ->exec(QStringLiteral("PRAGMA cache_size=%1").arg(c.cachePages).toUtf8().constData());

        ImportMapping mapping = SuggestedMapping(ReadCsvPreview(csv));
        // Column 3 is Shelf, and its paths go below "New > Place".
        mapping.categoryColumn = 3;
        mapping.categoryPath = QStringLiteral("New > Place");
        int calls = 0;
        // Checks the counts on every call and answers false at the call numbered cancelAt, true
        // otherwise.
        const TransferProgress progress = [&](qint64 done, qint64 total) {
            ++calls;
            EXPECT_GT(done, 0);
            EXPECT_LE(done, total);
            return calls != c.cancelAt;
        };
        if (c.cancelAt) {
            const ImportResult result = ImportBooks(connection, csv, mapping, progress);
            // A cancel comes back as a result, not an exception, and nothing counts as imported.
            EXPECT_TRUE(result.cancelled) << c.name;
            EXPECT_EQ(result.imported, 0);
            // No progress call after the one that cancelled.
            EXPECT_EQ(calls, c.cancelAt);
        } else {
            try {
                ImportBooks(connection, csv, mapping, progress);
                ADD_FAILURE() << c.name << ": no failure";
            } catch (const DatabaseError& error) {
                // The trigger's message reaches the text of the DatabaseError.
                EXPECT_TRUE(error.text().contains(QStringLiteral("refused by a trigger"))) << error.what();
            }
        }
        // No write is left open on the catalogue, however the import ended.
        EXPECT_FALSE(Connection::WriteInFlight(path)) << c.name;
        // No file is left beside the catalogue and none is removed.
        EXPECT_EQ(FolderEntries(folder.path()), entries) << c.name;
        if (!c.cachePages) {
            // Without pages spilled to the file, the catalogue is byte for byte as before.
            EXPECT_EQ(ReadWholeFile(path), before) << c.name;
        } else {
            EXPECT_EQ(ReadWholeFile(path).size(), before.size());
            EXPECT_EQ(ReadBooks(connection), books);
            EXPECT_EQ(CategoryPaths(connection), tree);
            Statement check(*SharedConnectionOf(connection), QStringLiteral("PRAGMA integrity_check"));
            ASSERT_TRUE(check.step());
            EXPECT_EQ(check.columnBytes(0), QByteArray("ok"));
        }

        // The catalogue goes on being written: the same import, without
        // cancel or trigger, comes through whole.
        if (c.trigger) {
            // A connection of its own drops the trigger, just as one added it.
            Connection(path, QLatin1String(kDatabasePassword)).exec("DROP TRIGGER Refuse");
        }
        const ImportResult again = ImportBooks(connection, csv, mapping);
        EXPECT_EQ(again.imported, 250) << c.name;
        // Seventeen new categories: "New", "New > Place", three shelves and twelve shelf-and-under
        // pairs.
        EXPECT_EQ(again.newCategories.size(), 2 + 3 + 12) << c.name;
        EXPECT_TRUE(again.newCategories.contains(QStringLiteral("New > Place > Shelf 2 > Under 3")));
        // For Book 7, 7 % 3 is 1 and 7 % 4 is 3.
        EXPECT_EQ(BookTitled(connection, QStringLiteral("Book 7")).at(QStringLiteral("Path")),
                  QStringLiteral("New > Place > Shelf 1 > Under 3"));
    }
}

// The sample catalogue with an earlier export beside it: "books.csv", and a
// cover folder with an earlier cover and a file of the user's own.
QString WithAnEarlierExport(const TestFolder& folder)
{
    WriteSampleCatalogue(folder.path(QStringLiteral("vellix.mdb")));
    const QString csv = folder.path(QStringLiteral("books.csv"));
    WriteWholeFile(csv, "the earlier export");
    // The folder the export writes covers to for this CSV; the test below expects it to be "books
    // covers".
    const QString covers = CoverFolderFor(csv);
    // QDir::mkdir returns false for a folder that already exists, so this also checks that the
    // folder is new.
    EXPECT_TRUE(QDir().mkdir(covers));
    // An earlier cover under a key's name, and a file of a kind no export writes.
    WriteWholeFile(covers + QStringLiteral("/1.jpg"), "an earlier cover");
    WriteWholeFile(covers + QStringLiteral("/notes.txt"), "the user's own file");
    return csv;
}

TEST(TransferTest, ACancelledOrFailedExportLeavesNoFileAndTheEarlierOnesAsTheyWere)
{
    struct Case {
        const char* name;
        bool cancel;
        long fileLimit; // 0: none
    };
    // A progress that refuses at once, and an export under FileSizeLimit(3000), which must end in
    // a FileError.
    for (const Case& c : {Case{"cancelled", true, 0}, Case{"the disk is full", false, 3000}}) {
        TestFolder folder;
        const QString csv = WithAnEarlierExport(folder);
        const QString covers = CoverFolderFor(csv);
        EXPECT_EQ(covers, folder.path(QStringLiteral("books covers")));
        const QStringList entries = FolderEntries(folder.path());

        ExportRequest request;
        request.csvPath = csv;
        request.covers = true;
        if (c.cancel) {
            const ExportResult result =
                ExportBooks(CatalogueConnectionString(), request, [](qint64, qint64) { return false; });
            EXPECT_TRUE(result.cancelled);
        } else {
            FileSizeLimit limit(c.fileLimit);
            EXPECT_THROW(ExportBooks(CatalogueConnectionString(), request), FileError);
        }
        // Either way no file is added or removed beside the CSV, the earlier CSV is unchanged, and
        // the cover folder still holds its two files with their earlier bytes.
        EXPECT_EQ(FolderEntries(folder.path()), entries) << c.name;
        EXPECT_EQ(ReadWholeFile(csv), QByteArray("the earlier export")) << c.name;
        EXPECT_EQ(FolderEntries(covers), (QStringList{QStringLiteral("1.jpg"), QStringLiteral("notes.txt")})) << c.name;
        EXPECT_EQ(ReadWholeFile(covers + QStringLiteral("/1.jpg")), QByteArray("an earlier cover")) << c.name;

        // Through to the end: the covers written take the place of their
        // namesakes, the other files stay.
        const ExportResult result = ExportBooks(CatalogueConnectionString(), request);
        EXPECT_EQ(result.books, 12);
        // Twelve books, eleven of them with a picture.
        EXPECT_EQ(result.covers, 11);
        EXPECT_EQ(FolderEntries(folder.path()), entries) << c.name;
        const std::vector<Book> books = ReadBooks(CatalogueConnectionString());
        QStringList expected{QStringLiteral("notes.txt")};
        // The expected cover files: "<key>.jpg" for every book with a picture, holding its bytes,
        // plus notes.txt.
        for (const Book& book : books) {
            const QString name = book.at(QStringLiteral("Book_ID")) + QStringLiteral(".jpg");
            const QByteArray picture = book.at(QStringLiteral("Book_Image")).toLatin1();
            if (picture.isEmpty())
                continue;
            expected << name;
            EXPECT_EQ(ReadWholeFile(covers + QLatin1Char('/') + name), picture) << name.toStdString();
        }
        expected.sort();
        // Sorted so it can be compared with the folder's names; no other file may be in the
        // folder.
        EXPECT_EQ(FolderEntries(covers), expected);
        EXPECT_EQ(ReadWholeFile(covers + QStringLiteral("/notes.txt")), QByteArray("the user's own file"));
    }
}

TEST(TransferTest, TheListedBooksAreExportedInTheirOrder)
{
    TestFolder folder;
    WriteSampleCatalogue(folder.path(QStringLiteral("vellix.mdb")));
    const std::vector<Book> books = ReadBooks(CatalogueConnectionString());
    ExportRequest request;
    request.csvPath = folder.path(QStringLiteral("some.csv"));
    // Only the listed keys, in the order given.
    request.wholeCatalogue = false;
    // The fifth and second books by key, with 99999 between them.
    request.bookIds = {books[4].at(QStringLiteral("Book_ID")).toLongLong(), 99999,
                       books[1].at(QStringLiteral("Book_ID")).toLongLong()};
    const ExportResult result = ExportBooks(CatalogueConnectionString(), request);
    // The key that finds no book is passed over, leaving two books.
    EXPECT_EQ(result.books, 2);
    // covers is not set here, and no cover folder is made.
    EXPECT_FALSE(QFileInfo::exists(CoverFolderFor(request.csvPath)));
    const std::vector<QStringList> records = ReadRecords(request.csvPath);
    ASSERT_EQ(records.size(), 3u);
    // Rows in the listed order, with Title as the second column.
    EXPECT_EQ(records[1][1], books[4].at(QStringLiteral("Book_Title")));
    EXPECT_EQ(records[2][1], books[1].at(QStringLiteral("Book_Title")));
    // The last column is the category path.
    EXPECT_EQ(records[1].last(), books[4].at(QStringLiteral("Path")));
}

TEST(TransferTest, TheExportedColumnsAreTheBookTableButThePicture)
{
    TestFolder folder;
    const std::shared_ptr<Connection> connection = SharedConnectionOf(ConnectionStringFor(folder.makeEmptyCatalogue()));
    // The Book table's columns in table order, with blob columns left out.
    QStringList table;
    for (const ColumnInfo& column : connection->tableInfo(QStringLiteral("Book")).columns)
        if (!column.blob)
            table << column.name;
    QStringList exported;
    // Only the export columns backed by a Book column; the others, such as the category path, are
    // worked out.
    for (const ExportColumn& column : ExportColumns())
        if (column.column)
            exported << QLatin1String(column.column);
    // The same names in the same order.
    EXPECT_EQ(exported, table);
    EXPECT_EQ(QLatin1String(ExportColumns().back().header), QStringLiteral("Category Path"));
}

// ---------------------------------------------------------------- hostile files

// "L1 > L2 > ... > Ln"
QString LevelsPath(int levels, const char* prefix = "L")
{
    // LevelsPath(3) gives "L1 > L2 > L3"; the prefix changes the letter.
    QStringList names;
    names.reserve(levels);
    for (int i = 1; i <= levels; ++i)
        names << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i);
    return names.join(QStringLiteral(" > "));
}

TEST(TransferTest, ACategoryPathOfMoreThanAHundredLevelsIsRefusedHoweverDeep)
{
    struct Case {
        int levels;
        bool taken;
    };
    // Up to 100 levels are taken; 101 and 100,000 are refused.
    for (const Case& c : {Case{1, true}, Case{100, true}, Case{101, false}, Case{100000, false}}) {
        const QString path = LevelsPath(c.levels);
        // The count written the user's way, as every number of the report.
        const QString tooDeep = QStringLiteral("the category path has %1 levels, more than the 100 a path may have")
                                    .arg(QLocale().toString(c.levels));
        TestFolder folder;
        const QString database = folder.makeEmptyCatalogue();
        const QString connection = ConnectionStringFor(database);

        // In a row: the row alone is left out.
        const QString csv = WriteFile(folder, QStringLiteral("deep.csv"),
                                      "Title,Shelf\r\nDeep,\"" + path.toUtf8() + "\"\r\nFlat,Top\r\n");
        const ImportResult rows =
            ImportWithSuggestedMapping(connection, csv, [](ImportMapping& mapping) { mapping.categoryColumn = 1; });
        if (c.taken) {
            EXPECT_EQ(rows.imported, 2) << c.levels;
            EXPECT_TRUE(rows.skipped.empty()) << NotesText(rows.skipped).toStdString();
            // Each level of the deep path is a new category, plus "Top", so 100 levels give 101
            // names.
            EXPECT_EQ(rows.newCategories.size(), c.levels + 1) << c.levels;
            // Listed from the top down, so the deepest one, which is the whole path, is at index
            // levels - 1.
            EXPECT_EQ(rows.newCategories.value(c.levels - 1), path) << c.levels;
            EXPECT_EQ(BookTitled(connection, QStringLiteral("Deep")).at(QStringLiteral("Path")), path);
        } else {
            EXPECT_EQ(rows.imported, 1) << c.levels;
            EXPECT_EQ(NotesText(rows.skipped), QStringLiteral("2: ") + tooDeep);
            EXPECT_EQ(rows.newCategories, QStringList{QStringLiteral("Top")}) << c.levels;
        }
        EXPECT_EQ(BookTitled(connection, QStringLiteral("Flat")).at(QStringLiteral("Path")), QStringLiteral("Top"));

        // As the place of the whole import: refused before anything is written.
        const QString place = LevelsPath(c.levels, "P");
        const QString flat = WriteFile(folder, QStringLiteral("flat.csv"), "Title\r\nPlaced\r\n");
        // Shared connections are closed before the catalogue's bytes are read, and again before
        // they are compared.
        Connection::ReleaseAllShared();
        const QByteArray before = ReadWholeFile(database);
        const QStringList entries = FolderEntries(folder.path());
        // Puts the whole import under the deep path.
        const auto placed = [&](ImportMapping& mapping) { mapping.categoryPath = place; };
        if (c.taken) {
            const ImportResult result = ImportWithSuggestedMapping(connection, flat, placed);
            EXPECT_EQ(result.imported, 1);
            // Every level is new, which gives c.levels names.
            EXPECT_EQ(result.newCategories.size(), c.levels) << c.levels;
            EXPECT_EQ(BookTitled(connection, QStringLiteral("Placed")).at(QStringLiteral("Path")), place);
        } else {
            try {
                ImportWithSuggestedMapping(connection, flat, placed);
                ADD_FAILURE() << c.levels << " levels: no failure";
            } catch (const TomekeepError& error) {
                // The message carries the count and says that nothing was imported.
                EXPECT_EQ(error.text(), QStringLiteral("The category path has %1 levels, more than the 100 a path may "
                                                       "have; nothing was imported")
                                            .arg(QLocale().toString(c.levels)));
            }
            Connection::ReleaseAllShared();
            // The file and the folder are as they were, because the refusal came before any write.
            EXPECT_EQ(ReadWholeFile(database), before) << c.levels;
            EXPECT_EQ(FolderEntries(folder.path()), entries) << c.levels;
        }
    }
}

TEST(TransferTest, ADeepTreeAlreadyInTheCatalogueIsExportedWholeAndImportedBelow)
{
    // As deep as no import makes one, but the tree form may.
    constexpr int kLevels = 100000;
    TestFolder folder;
    const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
    // Counts 1 to 100,000 through a recursive query: category i + 1 is named "Di" with parent i,
    // so D1 hangs below key 1 and D100000, at key 100,001, is 100,000 levels down.
    SharedConnectionOf(connection)
        ->exec("INSERT INTO Category (Category_ID, Category_Name, Category_PID) "
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
               "SELECT i + 1, 'D' || i, CAST(i AS TEXT) FROM n");
    const qint64 deepest = kLevels + 1;
    // The only book, in the deepest category.
    AddBook(connection, {{QStringLiteral("Book_Title"), QStringLiteral("At the bottom")},
                         {QStringLiteral("Book_Category_ID"), QString::number(deepest)},
                         {QStringLiteral("Book_Category_Name"), QStringLiteral("D%1").arg(kLevels)}});
    const QString path = LevelsPath(kLevels, "D");

    const QString csv = folder.path(QStringLiteral("deep.csv"));
    ExportRequest request;
    request.csvPath = csv;
    // The export writes the whole path, however deep it is.
    EXPECT_EQ(ExportBooks(connection, request).books, 1);
    const std::vector<QStringList> records = ReadRecords(csv);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].last(), path);

    // Read back elsewhere, the row's path is too deep to lay out.
    const QString other = ConnectionStringFor(folder.makeEmptyCatalogue(QStringLiteral("other.mdb")));
    // The same file into another catalogue: the only row is refused for its depth, so nothing is
    // imported.
    const ImportResult back = ImportWithSuggestedMapping(other, csv);
    EXPECT_EQ(back.imported, 0);
    EXPECT_EQ(NotesText(back.skipped),
              QStringLiteral("2: the category path has %1 levels, more than the 100 a path may have")
                  .arg(QLocale().toString(kLevels)));
    EXPECT_TRUE(ReadBooks(other).empty());

    // Below the deepest category, new levels are laid out as any.
    const QString shelf = WriteFile(folder, QStringLiteral("shelf.csv"), "Title,Shelf\r\nBelow,New > Under\r\n");
    const ImportResult below = ImportWithSuggestedMapping(connection, shelf, [&](ImportMapping& mapping) {
        mapping.categoryId = deepest;
        mapping.categoryColumn = 1;
    });
    EXPECT_EQ(below.imported, 1);
    // New names are reported with their full paths, all 100,000 levels included.
    EXPECT_EQ(below.newCategories,
              (QStringList{path + QStringLiteral(" > New"), path + QStringLiteral(" > New > Under")}));
    // (Read here without the paths of every category, which are as long as the tree is deep.)
    Statement book(*SharedConnectionOf(connection),
                   QStringLiteral("SELECT b.Book_Category_Name, c.Category_Name, p.Category_PID FROM Book b "
                                  "JOIN Category c ON c.Category_ID = b.Book_Category_ID "
                                  "JOIN Category p ON p.Category_ID = c.Category_PID WHERE b.Book_Title = 'Below'"));
    ASSERT_TRUE(book.step());
    EXPECT_EQ(book.columnBytes(0), QByteArray("Under"));
    EXPECT_EQ(book.columnBytes(1), QByteArray("Under"));
    EXPECT_EQ(book.columnBytes(2), QByteArray::number(deepest));
}

TEST(TransferTest, CategoryPathsFollowTheTreeWhateverTheParentKeysHold)
{
    // "Padded" is under "Shelf" by a parent key written " <key>\r\n"; "A"
    // and "B" name each other, so the tree shows "A" at the top with "B"
    // below it, as it shows the root.
    TestFolder folder;
    const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
    // Shelf goes below key 1, Padded and A below 0 at first, and B below A.
    const qint64 shelf = AddCategory(connection, QStringLiteral("Shelf"), 1);
    const qint64 padded = AddCategory(connection, QStringLiteral("Padded"), 0);
    const qint64 a = AddCategory(connection, QStringLiteral("A"), 0);
    const qint64 b = AddCategory(connection, QStringLiteral("B"), a);
    const auto setParent = [&](qint64 category, const QString& text) {
        SharedConnectionOf(connection)
            ->exec(QStringLiteral("UPDATE Category SET Category_PID = '%1' WHERE Category_ID = %2")
                       .arg(text)
                       .arg(category)
                       .toUtf8()
                       .constData());
    };
    // Padded's parent key becomes text with a space before Shelf's key and a CRLF after it.
    setParent(padded, QStringLiteral(" %1\r\n").arg(shelf));
    // A's parent becomes B while B's parent is A, so the two name each other.
    setParent(a, QString::number(b));
    const std::pair<const char*, qint64> books[] = {{"In padded", padded}, {"In A", a}, {"In B", b}};
    for (const auto& [title, category] : books)
        AddBook(connection, {{QStringLiteral("Book_Title"), QLatin1String(title)},
                             {QStringLiteral("Book_Category_ID"), QString::number(category)}});

    ExportRequest request;
    request.csvPath = folder.path(QStringLiteral("paths.csv"));
    // All three books are exported, and the paths written show how the export walks the tree.
    ASSERT_EQ(ExportBooks(connection, request).books, 3);
    const std::vector<QStringList> records = ReadRecords(request.csvPath);
    ASSERT_EQ(records.size(), 4u);
    const qsizetype title = records[0].indexOf(QStringLiteral("Title"));
    ASSERT_GE(title, 0);
    std::map<QString, QString> pathOf;
    for (std::size_t i = 1; i < records.size(); ++i)
        pathOf[records[i].at(title)] = records[i].last();
    // Padded is found under Shelf through its padded key. A, whose chain comes back round to
    // itself, stands at the top with an empty path, as the top category does, and B is below it.
    EXPECT_EQ(pathOf, (std::map<QString, QString>{{QStringLiteral("In padded"), QStringLiteral("Shelf > Padded")},
                                                  {QStringLiteral("In A"), QString()},
                                                  {QStringLiteral("In B"), QStringLiteral("B")}}));

    // An import finds the categories the tree shows below the chosen one, and
    // only those: "A" is not below "B", so a new "A" is made there.
    struct Case {
        qint64 under;
        const char* path;
        QStringList made;
    };
    // Below key 1, "Shelf > Padded" is found and nothing is made. Below B, the existing A does not
    // count as its child, so a new "B > A" is made.
    const Case cases[] = {
        {1, "Shelf > Padded", {}},
        {b, "A", {QStringLiteral("B > A")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString file = WriteFile(folder, QStringLiteral("in.csv"),
                                       QByteArray("Title,Shelf\r\nInto ") + c.path + ',' + c.path + "\r\n");
        const ImportResult in = ImportWithSuggestedMapping(connection, file, [&](ImportMapping& mapping) {
            mapping.categoryId = c.under;
            mapping.categoryColumn = 1;
        });
        EXPECT_EQ(in.imported, 1);
        EXPECT_EQ(in.newCategories, c.made);
    }
    // (Read without the paths of the test's helpers, which follow the circle.)
    const auto categoryOf = [&](const QString& title) {
        Dataset books(connection);
        books.setCommandText(QStringLiteral("select * from Book where Book_Title = ?1"));
        books.setParameter(1, title);
        books.open();
        EXPECT_EQ(books.recordCount(), 1) << title.toStdString();
        return books.fieldByName(QStringLiteral("Book_Category_ID")).asString().toLongLong();
    };
    // The import filed it under the existing Padded.
    EXPECT_EQ(categoryOf(QStringLiteral("Into Shelf > Padded")), padded);
    const qint64 madeA = categoryOf(QStringLiteral("Into A"));
    // The new A has a key above B's.
    EXPECT_GT(madeA, b);
    Dataset categories(connection);
    categories.setCommandText(QStringLiteral("select * from Category"));
    categories.open();
    // The five categories made in this test and one that was there before; the imports made
    // nothing else.
    EXPECT_EQ(categories.recordCount(), 6);
    ASSERT_TRUE(categories.locateKey(madeA));
    // The new A's parent is B, written as B's key.
    EXPECT_EQ(categories.fieldByName(QStringLiteral("Category_PID")).asString(), QString::number(b));
}

// The line each key's row starts on in a file of this program's export.
std::map<QString, qint64> LinesByKey(const QString& csv)
{
    // Maps the first field of each record to the line the record starts on; the header gets an
    // entry as well, under its first name.
    QFile file(csv);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    Csv::Reader reader(&file, ',');
    Csv::Record record;
    std::map<QString, qint64> lines;
    while (reader.next(record) == Csv::Reader::Status::Record)
        lines[record.fields.front()] = record.firstLine;
    return lines;
}

TEST(TransferTest, CoverFilesThatAreNoPlainPicturesAreLeftOutAndTheImportEnds)
{
    TestFolder folder;
    WriteSampleCatalogue(folder.path(QStringLiteral("vellix.mdb")));
    const QString csv = folder.path(QStringLiteral("books.csv"));
    ExportRequest request;
    request.csvPath = csv;
    request.covers = true;
    // Eleven covers, one for each book with a picture.
    ASSERT_EQ(ExportBooks(CatalogueConnectionString(), request).covers, 11);
    const QString covers = CoverFolderFor(csv);
    // Keys to the lines their rows start on, for the line numbers in the notes.
    const std::map<QString, qint64> lines = LinesByKey(csv);

    struct Case {
        const char* what;
        std::function<void(const QByteArray& path)> make;
        const char* warning;
    };
    // Five ways a cover name can hold no plain picture: a pipe, a link to an endless device, a
    // folder, a sparse file past 16 MB, and a file with no picture in it.
    const Case cases[] = {
        {"a pipe, which no one writes", [](const QByteArray& path) { ASSERT_EQ(::mkfifo(path, 0600), 0); },
         "is no regular file"},
        {"a link to an endless device", [](const QByteArray& path) { ASSERT_EQ(::symlink("/dev/zero", path), 0); },
         "is no regular file"},
        {"a folder", [](const QByteArray& path) { ASSERT_EQ(::mkdir(path, 0700), 0); }, "is no regular file"},
        {"a sparse file of 17 MB, which says it is smaller",
         [](const QByteArray& path) {
             // Created empty and then grown by truncate to 17 MB without writing, so the file has
             // that size but few blocks on disk.
             ASSERT_EQ(::close(::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600)), 0);
             ASSERT_EQ(::truncate(path, 17ll * 1024 * 1024), 0);
         },
         "is larger than 16 MB"},
        {"no picture", [](const QByteArray& path) { WriteWholeFile(QFile::decodeName(path), "plain text"); },
         "is no JPEG picture"},
    };
    // One case a book, in key order; the books after them keep their covers.
    QStringList keys;
    // The cover names, "<key>.jpg" cut down to the key.
    for (const QString& name : FolderEntries(covers))
        keys << name.chopped(4);
    // Sorted by numeric key, since the notes come in row order.
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    // There must be more covers than cases, so that some covers stay untouched.
    ASSERT_GT(keys.size(), static_cast<qsizetype>(std::size(cases)));
    QStringList expected;
    std::map<QString, QString> titles; // key -> title
    for (const QStringList& record : ReadRecords(csv))
        titles[record[0]] = record[1];
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString name = keys[static_cast<qsizetype>(i)] + QStringLiteral(".jpg");
        const QByteArray path = QFile::encodeName(covers + QLatin1Char('/') + name);
        // The cover of the i-th key is removed and replaced by the case's object.
        ASSERT_EQ(::unlink(path), 0);
        cases[i].make(path);
        // Each note names the row's line, the cover's name and the reason, and ends "; left out".
        expected << QStringLiteral("%1: the cover \"%2\" %3; left out")
                        .arg(lines.at(keys[static_cast<qsizetype>(i)]))
                        .arg(name, QLatin1String(cases[i].warning));
    }

    const QString target = ConnectionStringFor(folder.makeEmptyCatalogue(QStringLiteral("target.mdb")));
    const ImportResult result = ImportWithSuggestedMapping(target, csv);
    // All twelve books come in; only the covers are left out.
    EXPECT_EQ(result.imported, 12);
    EXPECT_EQ(NotesText(result.warnings), expected.join(QLatin1Char('\n')));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const Book book = BookTitled(target, titles.at(keys[i]));
        // The first five books have no picture, and every other book keeps its own.
        EXPECT_EQ(book.at(QStringLiteral("Book_Image")).isEmpty(), i < static_cast<qsizetype>(std::size(cases)))
            << keys[i].toStdString();
    }
}

TEST(TransferTest, AnImportTakesOnlyAPlainFile)
{
    TestFolder folder;
    const QString connection = ConnectionStringFor(folder.makeEmptyCatalogue());
    struct Case {
        const char* name;
        std::function<void(const QByteArray& path)> make;
    };
    // A pipe, a link to a device that never ends, and a folder, each under a .csv name.
    const Case cases[] = {
        {"pipe.csv", [](const QByteArray& path) { ASSERT_EQ(::mkfifo(path, 0600), 0); }},
        {"zero.csv", [](const QByteArray& path) { ASSERT_EQ(::symlink("/dev/zero", path), 0); }},
        {"folder.csv", [](const QByteArray& path) { ASSERT_EQ(::mkdir(path, 0700), 0); }},
    };
    for (const Case& c : cases) {
        const QString path = folder.path(QLatin1String(c.name));
        c.make(QFile::encodeName(path));
        // The same message is expected from the preview and from the import.
        const QString expected = QStringLiteral("Cannot read file \"%1\": it is no regular file").arg(path);
        try {
            ReadCsvPreview(path);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const FileError& error) {
            EXPECT_EQ(error.text(), expected);
        }
        // A bare mapping, so the import's own check of the file is reached without a preview.
        ImportMapping mapping;
        mapping.fields[QStringLiteral("Book_Title")] = 0;
        try {
            ImportBooks(connection, path, mapping);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const FileError& error) {
            EXPECT_EQ(error.text(), expected);
        }
    }
    // No case put a book in.
    EXPECT_TRUE(ReadBooks(connection).empty());
}

TEST(TransferTest, AFileThatChangesWhileItIsImportedIsRefusedAndNothingIsImported)
{
    // Rows of some 120 bytes: 3000 are more than the reader takes in at once,
    // 300 fewer.
    const auto rows = [](int count) {
        // Each row has a zero-padded number, an author and 96 characters of memo.
        QByteArray file = "Title,Author,Memo\n";
        for (int i = 1; i <= count; ++i)
            file += QStringLiteral("Book %1,Author %2,%3\n")
                        .arg(i, 5, 10, QLatin1Char('0'))
                        .arg(i % 9)
                        .arg(QString(96, QLatin1Char('m')))
                        .toUtf8();
        return file;
    };
    struct Case {
        const char* name;
        int rows;
        std::function<void(const QString& csv)> change;
    };
    // Halves the file on disk.
    const auto cut = [](const QString& csv) {
        ASSERT_EQ(::truncate(QFile::encodeName(csv), QFileInfo(csv).size() / 2), 0);
    };
    // Cut short past or within what was read, grown by one row, one byte overwritten in place so
    // that the size stays the same, and another file renamed over the name.
    const Case cases[] = {
        {"cut short past what was read", 3000, cut},
        {"cut short within what was read", 300, cut},
        {"grown", 3000,
         [](const QString& csv) {
             QFile file(csv);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("One more,Someone,\n");
         }},
        {"written over with as many bytes", 300,
         [](const QString& csv) {
             QFile file(csv);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.seek(100));
             file.write("X");
         }},
        {"replaced by another file", 300,
         [](const QString& csv) {
             const QString other = csv + QStringLiteral(".new");
             WriteWholeFile(other, "Title\nSomething else\n");
             RenameFileOver(other, csv);
         }},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        const QString database = folder.makeEmptyCatalogue();
        const QString connection = ConnectionStringFor(database);
        const QString csv = WriteFile(folder, QStringLiteral("books.csv"), rows(c.rows));
        // Modified long ago: a change now gives another time, however coarse the clock.
        const timespec past[2] = {{946684800, 0}, {946684800, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(csv), past, 0), 0);
        const ImportMapping mapping = SuggestedMapping(ReadCsvPreview(csv));
        // Closed so that the catalogue's bytes read next can be compared after the refusal.
        Connection::ReleaseAllShared();
        const QByteArray before = ReadWholeFile(database);
        int calls = 0;
        // The change happens at the first progress call, once the import has begun reading.
        const TransferProgress progress = [&](qint64, qint64) {
            if (++calls == 1)
                c.change(csv);
            return true;
        };
        try {
            ImportBooks(connection, csv, mapping, progress);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const FileError& error) {
            // The message names the path and says that nothing was imported.
            EXPECT_EQ(error.text(), QStringLiteral("\"%1\" changed while it was read; nothing was imported").arg(csv))
                << c.name;
        }
        // The progress was called, so the change was made.
        EXPECT_GE(calls, 1) << c.name;
        Connection::ReleaseAllShared();
        // The catalogue is byte for byte as it was before.
        EXPECT_EQ(ReadWholeFile(database), before) << c.name;
    }
}

// ---------------------------------------------------------------- the covers' folder

TEST(TransferTest, AnExportRemovesTheCoverStagesThatEarlierExportsLeftButNoLiveOne)
{
    TestFolder folder;
    WriteSampleCatalogue(folder.path(QStringLiteral("vellix.mdb")));
    const QString csv = folder.path(QStringLiteral("books.csv"));
    // Makes a stage folder with a subfolder and a cover in it or, when file is set, an empty lock
    // file.
    const auto make = [&](const char* name, bool file = false) {
        const QString path = folder.path(QLatin1String(name));
        if (file) {
            WriteWholeFile(path, QByteArray());
            return;
        }
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/inner")));
        WriteWholeFile(path + QStringLiteral("/3.jpg"), "\xFF\xD8 a plain cover");
    };
    // Left by exports that were killed: a stage with its lock, and one from
    // before stages had locks together with the old folder it put aside.
    make(".books covers-0000beef");
    make(".books covers-0000beef.lock", true);
    make(".books covers-1234abcd");
    make(".books covers-1234abcd-old");
    // Another export's, still being filled: its lock is held.
    make(".books covers-feedf00d");
    make(".books covers-feedf00d.lock", true);
    // Opened and locked exclusively without waiting, and held until the close below, so this
    // stage's lock is held during the first export.
    const int held =
        ::open(QFile::encodeName(folder.path(QStringLiteral(".books covers-feedf00d.lock"))), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Not ours: other names.
    make(".books covers-notes");
    make(".other covers-0000beef");
    make("books covers-0000beef");
    make(".books covers-0000beef2");

    ExportRequest request;
    request.csvPath = csv;
    request.covers = true;
    // The export writes its eleven covers in spite of the stages around it.
    EXPECT_EQ(ExportBooks(CatalogueConnectionString(), request).covers, 11);
    // Gone: 0000beef with its lock, and 1234abcd with its -old folder. Kept: feedf00d and its
    // lock, whose lock is held, the names of other forms, and the new "books covers".
    EXPECT_EQ(FolderEntries(folder.path()),
              (QStringList{QStringLiteral(".books covers-0000beef2"), QStringLiteral(".books covers-feedf00d"),
                           QStringLiteral(".books covers-feedf00d.lock"), QStringLiteral(".books covers-notes"),
                           QStringLiteral(".other covers-0000beef"), QStringLiteral("books covers"),
                           QStringLiteral("books covers-0000beef"), QStringLiteral("books.csv"),
                           QStringLiteral("vellix.mdb")}));
    // The locked stage's contents are untouched.
    EXPECT_EQ(FolderEntries(folder.path(QStringLiteral(".books covers-feedf00d"))),
              (QStringList{QStringLiteral("3.jpg"), QStringLiteral("inner")}));

    // Once its export has ended, a later one removes that stage too.
    ::close(held);
    // With the lock released, the next export removes feedf00d and its lock as well.
    ExportBooks(CatalogueConnectionString(), request);
    EXPECT_EQ(FolderEntries(folder.path()),
              (QStringList{QStringLiteral(".books covers-0000beef2"), QStringLiteral(".books covers-notes"),
                           QStringLiteral(".other covers-0000beef"), QStringLiteral("books covers"),
                           QStringLiteral("books covers-0000beef"), QStringLiteral("books.csv"),
                           QStringLiteral("vellix.mdb")}));
}

TEST(TransferTest, ACoverFolderNameHeldByNoFolderIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        std::function<void(const QByteArray& path)> make;
    };
    // A file, a pipe and a link to a device under the cover folder's name.
    const Case cases[] = {
        {"a file", [](const QByteArray& path) { WriteWholeFile(QFile::decodeName(path), "a file"); }},
        {"a pipe", [](const QByteArray& path) { ASSERT_EQ(::mkfifo(path, 0600), 0); }},
        {"a link to a device", [](const QByteArray& path) { ASSERT_EQ(::symlink("/dev/null", path), 0); }},
    };
    for (const Case& c : cases) {
        TestFolder folder;
        WriteSampleCatalogue(folder.path(QStringLiteral("vellix.mdb")));
        const QString csv = folder.path(QStringLiteral("books.csv"));
        WriteWholeFile(csv, "the earlier export");
        const QString covers = CoverFolderFor(csv);
        // Made at the cover folder's path, beside an earlier CSV.
        c.make(QFile::encodeName(covers));
        const QStringList entries = FolderEntries(folder.path());
        ExportRequest request;
        request.csvPath = csv;
        request.covers = true;
        int calls = 0;
        try {
            // Counts progress calls and would go on at every one.
            ExportBooks(CatalogueConnectionString(), request, [&](qint64, qint64) { return ++calls > 0; });
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const FileError& error) {
            // Refused with the cover folder's path in the message.
            EXPECT_EQ(error.text(), QStringLiteral("Cannot write the covers to \"%1\": it is no folder").arg(covers));
        }
        EXPECT_EQ(calls, 0) << c.what; // no book was read
        // Nothing is added or removed, and the earlier CSV is unchanged.
        EXPECT_EQ(FolderEntries(folder.path()), entries) << c.what;
        EXPECT_EQ(ReadWholeFile(csv), QByteArray("the earlier export")) << c.what;
    }
}

TEST(TransferTest, WhenTheFileCannotTakeItsNameTheEarlierCoversStay)
{
    TestFolder folder;
    const QString csv = WithAnEarlierExport(folder);
    const QString covers = CoverFolderFor(csv);
    const QStringList entries = FolderEntries(folder.path());

    // At the end of the books, something takes the file's name that no file
    // can be renamed over.
    ExportRequest request;
    request.csvPath = csv;
    request.covers = true;
    // When the last book is done, the CSV's name is taken by a folder holding a file, so renaming
    // a file over it fails.
    const TransferProgress progress = [&](qint64 done, qint64 total) {
        if (done == total) {
            DeleteFileOrThrow(csv);
            EXPECT_TRUE(QDir().mkdir(csv));
            WriteWholeFile(csv + QStringLiteral("/inside"), "in the way");
        }
        return true;
    };
    EXPECT_THROW(ExportBooks(CatalogueConnectionString(), request, progress), FileError);
    // The folder keeps the same names, "books.csv" now being a folder.
    EXPECT_EQ(FolderEntries(folder.path()), entries);
    // The earlier covers stay, and no new cover takes their place.
    EXPECT_EQ(FolderEntries(covers), (QStringList{QStringLiteral("1.jpg"), QStringLiteral("notes.txt")}));
    EXPECT_EQ(ReadWholeFile(covers + QStringLiteral("/1.jpg")), QByteArray("an earlier cover"));
}

} // namespace
