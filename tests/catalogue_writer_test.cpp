/*
 * Tests the catalogue writer by writing a catalogue into a test folder and reading it back through
 * Dataset queries. The sample catalogue is checked for row counts, loan states, cover images and
 * ISBNs, and for price and date text written under a German default locale. A generated catalogue
 * is checked for its category tree depth and for one category and one cover per book. A relative
 * file name is checked to resolve to the test folder, not to the current folder. The Count helper
 * opens a query and returns its row count.
 */
#include "catalogue_writer/catalogue_writer.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/money.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"
#include "test_support.h"
#include "transfer/isbn.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Binds each value to the numbered parameter i + 1, because the query parameters start at one; for
// example {"Loan In"} fills ?1. The result is the record count after the query opens.
int Count(const QString& connection, const QString& sql, const QStringList& values = {})
{
    Dataset dataset(connection);
    dataset.setCommandText(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        dataset.setParameter(static_cast<int>(i + 1), values[i]);
    dataset.open();
    return dataset.recordCount();
}

} // namespace

TEST(CatalogueWriterTest, SampleHasBooksCoversLoansAndLists)
{
    TestFolder folder;
    const QString path = folder.path(QStringLiteral("sample.mdb"));
    WriteSampleCatalogue(path);
    const QString cs = ConnectionStringFor(path);
    EXPECT_EQ(Count(cs, QStringLiteral("select * from Book")), 12);
    EXPECT_GE(Count(cs, QStringLiteral("select * from Category")), 5);
    EXPECT_GT(Count(cs, QStringLiteral("select * from Publisher")), 0);
    EXPECT_GT(Count(cs, QStringLiteral("select * from Author")), 0);
    EXPECT_GT(Count(cs, QStringLiteral("select * from Friend")), 0);
    EXPECT_GT(Count(cs, QStringLiteral("select * from Book where Book_Onloan=?1"), {QStringLiteral("Loan In")}), 0);
    EXPECT_GT(Count(cs, QStringLiteral("select * from Book where Book_Onloan=?1"), {QStringLiteral("Loan Out")}), 0);

    Dataset books(cs);
    books.setCommandText(QStringLiteral("select * from Book"));
    books.open();
    int covers = 0;
    // The index bounds the loop by recordCount while next() moves the cursor, so the two must
    // advance together.
    for (int i = 0; i < books.recordCount(); ++i, books.next()) {
        Field image = books.fieldByName(QStringLiteral("Book_Image"));
        // Books without a cover are skipped: of the 12 books, 11 must have a cover.
        if (image.blobSize() == 0)
            continue;
        ++covers;
        EXPECT_EQ(Isbn::Validate(books.fieldByName(QStringLiteral("Book_ISBN")).asString()).verdict,
                  Isbn::Verdict::Valid13);
        // Every cover is written to the same scratch file and decoded from disk, so each one
        // overwrites the last.
        const QString scratch = folder.path(QStringLiteral("Temp.jpg"));
        image.saveToFile(scratch);
        const QImage cover = DecodeJpegFile(scratch);
        EXPECT_EQ(cover.size(), QSize(kCoverWidth, kCoverHeight));
    }
    EXPECT_EQ(covers, 11);
    // A second write to a path that already holds a catalogue must throw DatabaseError rather than
    // overwrite it.
    EXPECT_THROW(WriteSampleCatalogue(path), DatabaseError); // never over a file
}

TEST(CatalogueWriterTest, ANewCatalogueHasPointPricesAndIsoDatesInAnyLocale)
{
    // Sets de_DE as the default locale for the test and restores the saved default on destruction.
    // In that locale the decimal separator is a comma, so any text built through the default
    // locale would differ from the point form checked below.
    struct GermanLocale {
        QLocale saved;
        GermanLocale() { QLocale::setDefault(QLocale(QStringLiteral("de_DE"))); }
        ~GermanLocale() { QLocale::setDefault(saved); }
    } locale;
    TestFolder folder;
    const QString path = folder.path(QStringLiteral("sample.mdb"));
    WriteSampleCatalogue(path);
    Dataset books(ConnectionStringFor(path));
    books.setCommandText(QStringLiteral("select * from Book"));
    books.open();
    int priced = 0;
    for (; !books.eof(); books.next()) {
        const QString price = books.fieldByName(QStringLiteral("Book_Price")).asString();
        SCOPED_TRACE(price.toStdString());
        // Rows whose price does not parse are skipped; the check at the end needs at least one
        // parsed price.
        const std::optional<double> value = PriceOf(price);
        if (!value)
            continue;
        ++priced;
        // The stored text must be the two-decimal point form of its value: 12.5 must appear as
        // "12.50", not "12,50" or "12.5".
        EXPECT_EQ(price, QString::number(*value, 'f', 2));
        const QString date = books.fieldByName(QStringLiteral("Book_PubDate")).asString();
        // Only text in exactly this format survives the parse and re-format unchanged; any other
        // text parses to an invalid date that formats as empty.
        EXPECT_EQ(date, QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            << date.toStdString();
    }
    EXPECT_GT(priced, 0);
}

TEST(CatalogueWriterTest, GeneratedTreeIsDeepAndEveryBookHasACategory)
{
    TestFolder folder;
    const QString path = folder.path(QStringLiteral("big.mdb"));
    GeneratedCatalogue shape;
    shape.books = 500;
    shape.categories = 120;
    shape.covers = true;
    WriteGeneratedCatalogue(path, shape);
    const QString cs = ConnectionStringFor(path);
    EXPECT_EQ(Count(cs, QStringLiteral("select * from Book")), 500);

    Dataset categories(cs);
    categories.setCommandText(QStringLiteral("select * from Category"));
    categories.open();
    ASSERT_EQ(categories.recordCount(), 120);
    // Maps each category id to its parent id; the root's parent is not a key, and that ends the
    // walk.
    std::map<qint64, qint64> parent;
    for (int i = 0; i < categories.recordCount(); ++i, categories.next())
        parent[categories.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong()] =
            categories.fieldByName(QStringLiteral("Category_PID")).asString().toLongLong();
    int deepest = 0;
    for (const auto& [id, up] : parent) {
        int depth = 0;
        // Climbs parents until an id is not in the map. With 120 categories, a depth above 120 can
        // only come from a cycle, so the cap stops an endless loop.
        for (qint64 at = id; parent.count(at) && depth <= 120; at = parent[at])
            ++depth;
        ASSERT_LE(depth, 120) << "cycle at " << id;
        deepest = std::max(deepest, depth);
    }
    EXPECT_GE(deepest, 4);

    Dataset books(cs);
    books.setCommandText(QStringLiteral("select * from Book"));
    books.open();
    int covers = 0;
    std::set<QString> isbns;
    for (int i = 0; i < books.recordCount(); ++i, books.next()) {
        // Real-looking ISBNs: right check digits, one per book.
        const QString isbn = books.fieldByName(QStringLiteral("Book_ISBN")).asString();
        EXPECT_EQ(Isbn::Validate(isbn).verdict, Isbn::Verdict::Valid13) << isbn.toStdString();
        // ComparisonKey makes two spellings of the same ISBN collide, and insert().second is false
        // on a duplicate.
        EXPECT_TRUE(isbns.insert(Isbn::ComparisonKey(isbn)).second) << isbn.toStdString();
        // Every book's category id must be one of the category keys read above.
        EXPECT_TRUE(parent.count(books.fieldByName(QStringLiteral("Book_Category_ID")).asString().toLongLong()));
        covers += books.fieldByName(QStringLiteral("Book_Image")).blobSize() > 0;
    }
    EXPECT_EQ(covers, 500);
}

TEST(CatalogueWriterTest, ARelativeNameMeansTheProgramFolderForEveryStep)
{
    // The current folder is somewhere else: the file must be made and filled
    // in one place, the program folder.
    TestFolder folder;
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    // The current folder is moved away from the test folder before the write with a relative name.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    EXPECT_NO_THROW(WriteSampleCatalogue(QStringLiteral("relative.mdb")));
    // The folder is restored before any further check, so a failed expectation cannot leave the
    // process in the temporary folder.
    QDir::setCurrent(previous);
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("relative.mdb"))));
    EXPECT_EQ(
        Count(ConnectionStringFor(folder.path(QStringLiteral("relative.mdb"))), QStringLiteral("select * from Book")),
        12);
}
