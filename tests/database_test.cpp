/*
 * Tests the database layer through its public calls: parsing connection strings, opening
 * `Dataset`s on a catalogue, binding parameters, LIKE matching, transactions, the shared
 * connection and its statement cache, errors on opening bad files, and the checks made before any
 * whole-file write. Each `DatasetTest` starts from a fresh empty catalogue in a `TestFolder`,
 * reached by the bare name in `Cs()`. A dataset is used in a fixed order: `setCommandText`, then
 * `setParameter`, then `open`. Rows are changed with `append` or `edit`, then field setters, then
 * `post` or `cancel`. The helpers open a new `Dataset` per call, so each read sees what earlier
 * posts wrote to the file.
 */
#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The connection string of the program's own catalogue. `BareNameIsTakenInTheProgramFolder` shows
// that its bare file name resolves inside the test's folder while a `TestFolder` exists.
QString Cs()
{
    return CatalogueConnectionString();
}

// Opens a dataset on the catalogue in the program folder.
// Opens a statement, its parameters ?1, ?2, ... taking `values`.
std::unique_ptr<Dataset> OpenSql(const QString& sql, const QStringList& values = {}, const QString& connection = Cs())
{
    // The default `connection` argument is built anew on each call. Parameters count from 1, so
    // `values[0]` binds `?1`, `values[1]` binds `?2`, and so on.
    auto dataset = std::make_unique<Dataset>(connection);
    dataset->setCommandText(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        dataset->setParameter(static_cast<int>(i + 1), values[i]);
    dataset->open();
    return dataset;
}

// Appends one row and returns the key of the posted row, which the dataset reads back after
// `post`; the test below relies on that. Field names are matched without regard to case, so
// "publisher_memo" reaches `Publisher_Memo`. A key that is not numeric text would come back as 0.
qint64 AppendPublisher(const QString& name, const QString& memo)
{
    auto publishers = OpenSql(QStringLiteral("select * from Publisher"));
    publishers->append();
    publishers->fieldByName(QStringLiteral("Publisher_Name")).setAsString(name);
    publishers->fieldByName(QStringLiteral("publisher_memo")).setAsString(memo);
    publishers->post();
    return publishers->fieldByName(QStringLiteral("Publisher_ID")).asString().toLongLong();
}

} // namespace

// Items may come in any order and any case, with blanks around keys and values. A value in double
// or single quotes may hold semicolons, and a doubled quote inside stands for one quote. Empty
// items and items without "=" are passed over. A missing password reads as empty text.
TEST(ConnectionStringTest, ItemsInAnyOrderAndCase)
{
    struct Case {
        const char* text;
        const char* source;
        const char* password;
    } cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=vellix.mdb;Persist Security Info=False;"
         "Jet OLEDB:Database Password=pinecart",
         "vellix.mdb", "pinecart"},
        {"jet oledb:database password=abc;DATA SOURCE=x.mdb", "x.mdb", "abc"},
        {" Data Source = /tmp/a b.mdb ; Provider=x;", "/tmp/a b.mdb", ""},
        {"Data Source=\"/tmp/semi;colon.mdb\";Jet OLEDB:Database Password='p;w'", "/tmp/semi;colon.mdb", "p;w"},
        {";;Persist Security Info;Data Source=y.mdb", "y.mdb", ""},
        {"Data Source=\"/tmp/say \"\"hi\"\".mdb\";Jet OLEDB:Database Password='it''s'", "/tmp/say \"hi\".mdb", "it's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ConnectionSettings settings = ParseConnectionString(QString::fromUtf8(c.text));
        EXPECT_EQ(settings.dataSource, QString::fromUtf8(c.source));
        EXPECT_EQ(settings.password, QString::fromUtf8(c.password));
    }
    // Each is refused: no Data Source at all, empty input, an empty source, an unclosed quote, and
    // "\"a\"\"" where the doubled quote is read as text, so the value is never closed.
    for (const char* bad :
         {"Provider=x;Password=y", "", "Data Source=", "Data Source=\"unclosed", "Data Source=\"a\"\""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseConnectionString(QString::fromUtf8(bad)), DatabaseError);
    }
    // A file whose name holds quotes and semicolons comes back whole.
    for (const char* path : {"/tmp/plain.mdb", "/tmp/a \"quoted\" name;.mdb", "/tmp/'single'.mdb"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ParseConnectionString(ConnectionStringFor(QString::fromUtf8(path))).dataSource,
                  QString::fromUtf8(path));
    }
}

TEST(ConnectionStringTest, BareNameIsTakenInTheProgramFolder)
{
    TestFolder folder;
    // A bare name is placed in the folder the `TestFolder` provides; an absolute path is kept as
    // written.
    EXPECT_EQ(DatabasePathOf(ParseConnectionString(Cs())), folder.path(QStringLiteral("vellix.mdb")));
    EXPECT_EQ(DatabasePathOf(ParseConnectionString(QStringLiteral("Data Source=/elsewhere/x.mdb"))),
              QStringLiteral("/elsewhere/x.mdb"));
}

// `SetUp` runs before each test, so every test gets a new empty catalogue and leaves nothing for
// the next one; `file` holds that catalogue's path.
class DatasetTest : public ::testing::Test {
protected:
    void SetUp() override { file = folder.makeEmptyCatalogue(); }
    TestFolder folder;
    QString file;
};

TEST_F(DatasetTest, NewCatalogueIsEncryptedAndHoldsTheRoot)
{
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // A plain SQLite file begins with this header text, so its absence in the first 16 bytes shows
    // the file is stored encrypted.
    EXPECT_FALSE(raw.read(16).startsWith("SQLite format 3"));

    // A new catalogue holds one category, the root, with ID 1. Its parent ID is not 1 and names no
    // existing row, so walking up from the root stops there.
    auto categories = OpenSql(QStringLiteral("select * from category"));
    ASSERT_EQ(categories->recordCount(), 1);
    EXPECT_EQ(categories->fieldByName(QStringLiteral("CATEGORY_ID")).asString(), QStringLiteral("1"));
    EXPECT_EQ(categories->fieldByName(QStringLiteral("Category_Name")).asString(), QStringLiteral("All Category"));
    const QString parent = categories->fieldByName(QStringLiteral("Category_PID")).asString();
    EXPECT_NE(parent, QStringLiteral("1"));
    EXPECT_EQ(OpenSql(QStringLiteral("select * from Category where Category_ID=") + parent)->recordCount(), 0);
}

TEST_F(DatasetTest, AppendReadsBackTheKeyEditAndDeleteFollowTheResult)
{
    const qint64 first = AppendPublisher(QStringLiteral("Harbour"), QStringLiteral("line 1\nline 2"));
    const qint64 second = AppendPublisher(QStringLiteral("Quill"), QString());
    // Keys rise with each append. `second > first` is what later lets the delete checks tell the
    // rows apart.
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);

    auto all = OpenSql(QStringLiteral("SELECT * FROM publisher"));
    ASSERT_EQ(all->recordCount(), 2);
    EXPECT_EQ(all->fieldByName(QStringLiteral("Publisher_Memo")).asString(), QStringLiteral("line 1\nline 2"));
    all->next();
    EXPECT_EQ(all->fieldByName(QStringLiteral("Publisher_Memo")).asString(), QString());
    EXPECT_EQ(all->fieldByName(QStringLiteral("Publisher_ID")).asString(), QString::number(second));

    // Edit one row: only what was written changes.
    auto one = OpenSql(QStringLiteral("select * from Publisher where Publisher_ID=%1").arg(first));
    ASSERT_EQ(one->recordCount(), 1);
    // `edit` changes only the fields that are set, so `Publisher_Memo` keeps its two lines after
    // the name is rewritten. The close/open pair reads the row again from the file, not from the
    // open result.
    one->edit();
    one->fieldByName(QStringLiteral("Publisher_Name")).setAsString(QStringLiteral("Harbour Lane"));
    EXPECT_EQ(one->fieldByName(QStringLiteral("Publisher_Name")).asString(), QStringLiteral("Harbour Lane"));
    one->post();
    one->close();
    one->open();
    EXPECT_EQ(one->fieldByName(QStringLiteral("Publisher_Name")).asString(), QStringLiteral("Harbour Lane"));
    EXPECT_EQ(one->fieldByName(QStringLiteral("Publisher_Memo")).asString(), QStringLiteral("line 1\nline 2"));

    // Delete: the row goes from the file and from the open result.
    all = OpenSql(QStringLiteral("select * from Publisher"));
    // After `deleteRecord` the cursor is on the next row, here the second publisher, and
    // `recordCount` drops at once, with no reopen needed.
    ASSERT_TRUE(all->locateKey(first));
    all->deleteRecord();
    EXPECT_EQ(all->recordCount(), 1);
    EXPECT_EQ(all->fieldByName(QStringLiteral("Publisher_ID")).asString(), QString::number(second));
    EXPECT_EQ(OpenSql(QStringLiteral("select * from Publisher"))->recordCount(), 1);
    EXPECT_FALSE(all->locateKey(first));

    // The key of a deleted row, the highest one included, is not given out again.
    ASSERT_TRUE(all->locateKey(second));
    all->deleteRecord();
    const qint64 third = AppendPublisher(QStringLiteral("Northwind"), QString());
    EXPECT_GT(third, second);
}

TEST_F(DatasetTest, EmptyTextRoundTripsAndUntouchedColumnsReadEmpty)
{
    auto books = OpenSql(QStringLiteral("select * from Book"));
    books->append();
    books->fieldByName(QStringLiteral("Book_Title")).setAsString(QStringLiteral("T"));
    // Writing empty text reads back as empty text. Columns never written, including the picture,
    // read as empty with a blob size of 0.
    books->fieldByName(QStringLiteral("Book_Price")).setAsString(QString());
    books->post();
    const QString id = books->fieldByName(QStringLiteral("Book_ID")).asString();

    auto one = OpenSql(QStringLiteral("select * from Book where Book_ID=") + id);
    ASSERT_EQ(one->recordCount(), 1);
    EXPECT_EQ(one->fieldByName(QStringLiteral("Book_Price")).asString(), QString());
    EXPECT_EQ(one->fieldByName(QStringLiteral("Book_Memo")).asString(), QString());
    EXPECT_EQ(one->fieldByName(QStringLiteral("Book_Image")).asString().length(), 0);
    EXPECT_EQ(one->fieldByName(QStringLiteral("Book_Image")).blobSize(), 0);
    // Texts keep exactly what was written: leading zeros, blanks, non-ASCII.
    one->edit();
    // "007" must come back as "007", not 7; leading and trailing blanks and non-ASCII letters are
    // kept too.
    one->fieldByName(QStringLiteral("Book_Pages")).setAsString(QStringLiteral("007"));
    one->fieldByName(QStringLiteral("Book_Title")).setAsString(QStringLiteral("  Ærø — ünïcode  "));
    one->post();
    one = OpenSql(QStringLiteral("select * from Book where Book_ID=") + id);
    EXPECT_EQ(one->fieldByName(QStringLiteral("Book_Pages")).asString(), QStringLiteral("007"));
    EXPECT_EQ(one->fieldByName(QStringLiteral("Book_Title")).asString(), QStringLiteral("  Ærø — ünïcode  "));
}

TEST_F(DatasetTest, PictureColumnToAndFromAFile)
{
    // `i * 7` cut to a byte runs through all 256 byte values, since 7 and 256 share no factor; for
    // example, `i = 37` gives 259, stored as 3. The picture therefore holds every byte value, zero
    // included.
    QByteArray bytes(5000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    const QString in = folder.path(QStringLiteral("in.jpg"));
    WriteWholeFile(in, bytes);

    auto books = OpenSql(QStringLiteral("select * from Book"));
    books->append();
    books->fieldByName(QStringLiteral("Book_Title")).setAsString(QStringLiteral("With cover"));
    books->fieldByName(QStringLiteral("BOOK_IMAGE")).loadFromFile(in);
    books->post();
    const QString id = books->fieldByName(QStringLiteral("Book_ID")).asString();

    auto one = OpenSql(QStringLiteral("select * from Book where Book_ID=") + id);
    EXPECT_EQ(one->fieldByName(QStringLiteral("Book_Image")).blobSize(), bytes.size());
    // `asString` on a picture gives one character per stored byte, so its length equals the blob
    // size, here 5000.
    EXPECT_EQ(one->fieldByName(QStringLiteral("Book_Image")).asString().length(), bytes.size());
    const QString out = folder.path(QStringLiteral("Temp.jpg"));
    one->fieldByName(QStringLiteral("Book_Image")).saveToFile(out);
    EXPECT_EQ(ReadWholeFile(out), bytes);

    // Writing the empty text clears the picture.
    one->edit();
    // Setting a picture column to empty text clears it; a fresh read then reports a blob size of
    // 0.
    one->fieldByName(QStringLiteral("Book_Image")).setAsString(QString());
    one->post();
    EXPECT_EQ(OpenSql(QStringLiteral("select * from Book where Book_ID=") + id)
                  ->fieldByName(QStringLiteral("Book_Image"))
                  .blobSize(),
              0);
    // A missing file raises and leaves the pending row as it was.
    one->edit();
    EXPECT_THROW(one->fieldByName(QStringLiteral("Book_Image")).loadFromFile(folder.path(QStringLiteral("none.jpg"))),
                 FileError);
}

TEST_F(DatasetTest, WhereClausesAndNumbersAsText)
{
    auto books = OpenSql(QStringLiteral("select * from Book"));
    // Category IDs are written as text, yet `Book_Category_ID=5` with a bare number matches the
    // two rows holding "5" and not "12". `=` on text is case-sensitive, so "loan in" matches
    // nothing, while LIKE ignores case.
    for (const char* category : {"1", "5", "5", "12"}) {
        books->append();
        books->fieldByName(QStringLiteral("Book_Category_ID")).setAsString(QString::fromLatin1(category));
        books->fieldByName(QStringLiteral("Book_Onloan")).setAsString(QStringLiteral("Loan In"));
        books->post();
    }
    EXPECT_EQ(books->recordCount(), 4);
    EXPECT_EQ(OpenSql(QStringLiteral("select * from Book where Book_Category_ID=5"))->recordCount(), 2);
    EXPECT_EQ(OpenSql(QStringLiteral("select * from Book where Book_Category_ID=12"))->recordCount(), 1);
    EXPECT_EQ(
        OpenSql(QStringLiteral("select * from Book where Book_Onloan=?1"), {QStringLiteral("Loan In")})->recordCount(),
        4);
    EXPECT_EQ(
        OpenSql(QStringLiteral("select * from Book where Book_Onloan=?1"), {QStringLiteral("loan in")})->recordCount(),
        0);
    EXPECT_EQ(OpenSql(QStringLiteral("select * from Book where Book_Onloan like ?1"), {QStringLiteral("%oan%")})
                  ->recordCount(),
              4);

    // LIKE ignores case in every script; "%" and "_" are its wildcards.
    books->append();
    books->fieldByName(QStringLiteral("Book_Title")).setAsString(QStringLiteral("Die Ökonomie des Élan"));
    books->post();
    // Only the title row wrote `Book_Title`; the four rows above never did, so "%" matches one
    // row. No row wrote `Book_Memo`, so "%" matches none. "%_konomie%" matches because `_` takes
    // the single "Ö". "%konomie" fails because the title goes on after "konomie".
    struct Case {
        const char* column;
        const char* pattern;
        int rows;
    } cases[] = {
        {"Book_Title", "%ökonomie%", 1},
        {"Book_Title", "%ÉLAN", 1},
        {"Book_Title", "die_%", 1},
        {"Book_Title", "%_konomie%", 1},
        {"Book_Title", "%konomie", 0},
        {"Book_Title", "%x%", 0},
        // a column never written holds no text, which nothing matches
        {"Book_Title", "%", 1},
        {"Book_Memo", "%", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(OpenSql(QStringLiteral("select * from Book where %1 like ?1").arg(QLatin1String(c.column)),
                          {QString::fromUtf8(c.pattern)})
                      ->recordCount(),
                  c.rows);
    }
}

// Six names go in, each built to test whether a bound value could be read as statement text or
// escape its LIKE pattern.
TEST_F(DatasetTest, ParametersAreValuesNeverStatementText)
{
    for (const char* name : {"O'Brien; delete from Publisher", "50% off", "500 off", "5_0 off", "Ψυχή", "plain"})
        AppendPublisher(QString::fromUtf8(name), QString());
    const int all = 6;

    Dataset list(Cs());
    list.setCommandText(
        QStringLiteral("select * from Publisher where Publisher_Name like ?1 or Publisher_Memo like ?1"));
    // "%50%%" matches "50% off" and "500 off", since the inner % is a wildcard; "5_0 off" has no
    // "50" in a row. "%5_0%" matches "500 off" and "5_0 off" but not "50% off". The first pattern
    // finds the stored name, quote and semicolon included, as plain characters.
    struct Case {
        const char* pattern;
        int rows;
    } cases[] = {
        // quotes, semicolons and statement words are only characters
        {"%O'Brien; delete from Publisher%", 1},
        {"%'; delete from Publisher; --%", 0},
        {"%' or '1'='1%", 0},
        // "%" and "_" stay the wildcards of LIKE
        {"%50%%", 2},
        {"%5_0%", 2},
        // case folded in every script, the pattern changing between opens of one statement
        {"%ΨΥΧΉ%", 1},
        {"%ψυχή%", 1},
        {"%PLAIN%", 1},
        {"%", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // One dataset is reopened with a new value each time, so a changed parameter must take
        // effect on the next open, not on the first one only.
        list.setParameter(1, QString::fromUtf8(c.pattern));
        EXPECT_EQ(list.parameter(1), QString::fromUtf8(c.pattern));
        list.open();
        EXPECT_EQ(list.recordCount(), c.rows);
        list.close();
    }
    EXPECT_EQ(OpenSql(QStringLiteral("select * from Publisher"))->recordCount(), all);

    // Several parameters, and an equality with a value a quoted text could not hold.
    list.setCommandText(QStringLiteral("select * from Publisher where Publisher_Name=?2 or Publisher_Name like ?1"));
    // `setCommandText` drops the bound values. Then `?2` matches the quoted name exactly and `?1`
    // = "plai_" matches "plain", giving 2 rows.
    EXPECT_EQ(list.parameterValueCount(), 0); // a new statement forgets the values
    list.setParameter(1, QStringLiteral("plai_"));
    list.setParameter(2, QStringLiteral("O'Brien; delete from Publisher"));
    list.open();
    EXPECT_EQ(list.recordCount(), 2);
    list.close();

    // A parameter without a value, a value without a parameter, parameter 0.
    Dataset bad(Cs());
    bad.setCommandText(QStringLiteral("select * from Publisher where Publisher_Name=?1 or Publisher_Memo=?2"));
    bad.setParameter(1, QStringLiteral("plain"));
    EXPECT_THROW(bad.open(), DatabaseError);
    EXPECT_FALSE(bad.active());
    bad.setCommandText(QStringLiteral("select * from Publisher where Publisher_Name=?1"));
    bad.setParameter(1, QStringLiteral("plain"));
    bad.setParameter(3, QStringLiteral("plain"));
    EXPECT_THROW(bad.open(), DatabaseError);
    bad.clearParameters();
    EXPECT_THROW(bad.open(), DatabaseError);
    EXPECT_THROW(bad.setParameter(0, QStringLiteral("plain")), DatabaseError);
    bad.setParameter(1, QStringLiteral("plain"));
    bad.open();
    EXPECT_EQ(bad.recordCount(), 1);
    bad.close();

    // A value pasted into the condition as quoted text is refused before the
    // engine sees it, whatever the quote; the table is untouched.
    for (const char* condition : {"Publisher_Name='plain'", "Publisher_Name=\"plain\"", "Publisher_Name='x' or '1'='1'",
                                  "Publisher_ID=1; delete from Publisher; --'"}) {
        SCOPED_TRACE(condition);
        bad.setCommandText(QStringLiteral("select * from Publisher where ") + QString::fromUtf8(condition));
        EXPECT_THROW(bad.open(), DatabaseError);
        EXPECT_FALSE(bad.active());
    }
    EXPECT_EQ(OpenSql(QStringLiteral("select * from Publisher"))->recordCount(), all);
}

TEST_F(DatasetTest, CursorAndErrors)
{
    AppendPublisher(QStringLiteral("A"), QString());
    AppendPublisher(QStringLiteral("B"), QString());
    auto list = OpenSql(QStringLiteral("select * from Publisher"));
    // `recNo` starts at 0. Stepping past the last row sets `eof` but leaves the fields on that
    // last row, so "B" still reads back. An unknown field name throws.
    EXPECT_EQ(list->recNo(), 0);
    EXPECT_FALSE(list->eof());
    list->next();
    EXPECT_EQ(list->fieldByName(QStringLiteral("Publisher_Name")).asString(), QStringLiteral("B"));
    list->next();
    EXPECT_TRUE(list->eof());
    EXPECT_EQ(list->fieldByName(QStringLiteral("Publisher_Name")).asString(), QStringLiteral("B"));
    EXPECT_THROW(list->fieldByName(QStringLiteral("No_Such")), DatabaseError);

    // Cancel drops the pending row.
    list->append();
    list->fieldByName(QStringLiteral("Publisher_Name")).setAsString(QStringLiteral("C"));
    list->cancel();
    EXPECT_EQ(OpenSql(QStringLiteral("select * from Publisher"))->recordCount(), 2);

    // Every text that `open` refuses: an unknown table, a WHERE with nothing after it (blanks and
    // newlines count as nothing), a column list other than *, a statement that is not a select, a
    // comparison with no value, and a second statement after a semicolon.
    for (const char* bad :
         {"select * from NoTable", "select * from Book where", "select * from Book where ",
          "select * from Book where  \n ", "select Book_ID from Book", "delete from Book",
          "select * from Book where Book_ID=", "select * from Book where Book_ID=1; delete from Book"}) {
        SCOPED_TRACE(bad);
        Dataset dataset(Cs());
        dataset.setCommandText(QString::fromLatin1(bad));
        EXPECT_THROW(dataset.open(), DatabaseError);
        EXPECT_FALSE(dataset.active());
    }
}

TEST_F(DatasetTest, TransactionCommitsOnceOrRollsBack)
{
    {
        // `AppendPublisher` opens its own dataset, yet its row falls under this transaction,
        // because datasets share one connection per catalogue (see
        // `OneKeyedConnectionServesEveryDataset`). A `Transaction` destroyed without `commit`
        // rolls back, so "dropped" never reaches the file.
        Transaction transaction(Cs());
        AppendPublisher(QStringLiteral("kept"), QString());
        transaction.commit();
    }
    {
        Transaction transaction(Cs());
        AppendPublisher(QStringLiteral("dropped"), QString());
    }
    auto list = OpenSql(QStringLiteral("select * from Publisher"));
    ASSERT_EQ(list->recordCount(), 1);
    EXPECT_EQ(list->fieldByName(QStringLiteral("Publisher_Name")).asString(), QStringLiteral("kept"));
}

TEST_F(DatasetTest, OneKeyedConnectionServesEveryDataset)
{
    auto first = SharedConnectionOf(Cs());
    // Key case, value case and a lower-case source name do not matter: the same catalogue gives
    // the same connection object.
    auto again = SharedConnectionOf(QStringLiteral("data source=vellix.mdb;JET OLEDB:DATABASE PASSWORD=pinecart"));
    EXPECT_EQ(first.get(), again.get());
    // Rollback journal, never a side file that a byte copy would miss.
    Statement mode(*first, QStringLiteral("PRAGMA journal_mode"));
    ASSERT_TRUE(mode.step());
    // "delete" is the rollback-journal mode, in which the database needs no lasting side file next
    // to it.
    EXPECT_EQ(QString::fromUtf8(mode.columnBytes(0)).toLower(), QStringLiteral("delete"));
}

TEST_F(DatasetTest, TheStatementCacheKeepsWhatIsInUseAndWhatWasAskedForLately)
{
    auto connection = SharedConnectionOf(Cs());
    auto numbered = [](int n) { return QStringLiteral("SELECT %1").arg(n); };

    // A statement in use (stepped, not yet reset) while more statements than
    // the cache keeps are asked for, each used and reset in turn: it stays
    // valid and keeps its place and its row.
    Statement& held = connection->cached(QStringLiteral("SELECT 'held', 42"));
    ASSERT_TRUE(held.step());
    // Asked for again and again in between, so never the least recent one.
    const QString busy = QStringLiteral("SELECT 'busy'");
    Statement* busyStatement = &connection->cached(busy);
    busyStatement->reset();
    // Three times the capacity of distinct statements pass through. Each is used and reset, so the
    // cache must drop older ones to keep `cachedCount` within `kCachedStatements`. `busy` is asked
    // for after each one, so it is always among the most recent and is never prepared again.
    for (int n = 0; n < 3 * static_cast<int>(Connection::kCachedStatements); ++n) {
        Statement& other = connection->cached(numbered(n));
        ASSERT_TRUE(other.step());
        EXPECT_EQ(other.columnInt64(0), n);
        other.reset();
        Statement& again = connection->cached(busy);
        EXPECT_EQ(&again, busyStatement) << n; // kept, not prepared anew
        again.reset();
        EXPECT_LE(connection->cachedCount(), Connection::kCachedStatements);
    }
    EXPECT_TRUE(held.inUse());
    // `held` still holds its row. Its query yields only one row, so the next `step` returns false;
    // after `reset` it is no longer in use.
    EXPECT_EQ(held.columnInt64(1), 42);
    EXPECT_FALSE(held.step());
    held.reset();
    EXPECT_FALSE(held.inUse());
}

TEST(OpenErrorsTest, MissingForeignWrongPasswordEmptyAndIncompleteFiles)
{
    TestFolder folder;
    // Each file fails at a different check. `text.mdb` is not a database, and `good.mdb` with the
    // wrong password gets the same message. `zero.mdb` is empty, so the first table looked for,
    // Category, is missing. `partial.mdb` has Category and Book but no Publisher, so opening fails
    // on Publisher.
    const QString good = folder.makeEmptyCatalogue(QStringLiteral("good.mdb"));
    WriteWholeFile(folder.path(QStringLiteral("text.mdb")),
                   QByteArray("this is not a database at all\n").repeated(200));
    WriteWholeFile(folder.path(QStringLiteral("zero.mdb")), QByteArray());
    WriteWholeFile(folder.path(QStringLiteral("partial.mdb")), QByteArray());
    {
        // `Mode::CreateSchema` opens the empty file for building, and only two tables are created,
        // leaving the catalogue incomplete on purpose for the Publisher case.
        Connection incomplete(folder.path(QStringLiteral("partial.mdb")), QStringLiteral("pinecart"),
                              Connection::Mode::CreateSchema);
        incomplete.exec(
            "CREATE TABLE Category (Category_ID INTEGER PRIMARY KEY, Category_Name TEXT, Category_PID TEXT);"
            "CREATE TABLE Book (Book_ID INTEGER PRIMARY KEY)");
    }

    struct Case {
        const char* file;
        const char* password;
        const char* expected; // a piece of the message
    } cases[] = {
        {"missing.mdb", "pinecart", "Could not find"},         {"text.mdb", "pinecart", "is not a catalogue"},
        {"good.mdb", "another", "is not a catalogue"},         {"zero.mdb", "pinecart", "no table \"Category\""},
        {"partial.mdb", "pinecart", "no table \"Publisher\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            Connection connection(folder.path(QString::fromLatin1(c.file)), QString::fromLatin1(c.password));
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.text().contains(QString::fromLatin1(c.expected))) << error.what();
        }
    }
    // A failed open of a missing name must not leave an empty file behind.
    EXPECT_FALSE(FileExists(folder.path(QStringLiteral("missing.mdb")))); // opening never creates a file
    EXPECT_NO_THROW(Connection(good, QStringLiteral("pinecart")));
}

TEST(CreateCatalogueTest, NeverWritesOverAFile)
{
    TestFolder folder;
    const QString path = folder.path(QStringLiteral("vellix.mdb"));
    // `CreateCatalogueFile` throws on an existing path and the bytes "precious" stay as they were.
    PutFile(path, "precious");
    EXPECT_THROW(CreateCatalogueFile(path, QStringLiteral("pinecart")), DatabaseError);
    EXPECT_EQ(ReadWholeFile(path), QByteArray("precious"));
}

TEST(WriteTargetTest, NoFileIsWrittenWholeOverTheCatalogueItsFilesOrWhatIsNoFile)
{
    // Every whole-file write (exports, backups, "Temp.jpg") takes this road.
    TestFolder folder;
    const QString database = folder.makeEmptyCatalogue();
    const QByteArray catalogue = ReadWholeFile(database);
    // Makes a symbolic link named `name` to `target` inside the folder and returns its path.
    // `target` may be relative or not exist at all, as the "loop" link pointing at itself shows.
    auto link = [&](const QString& target, const QString& name) {
        const QString path = folder.path(name);
        EXPECT_EQ(::symlink(target.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
        return path;
    };
    const QString pipe = folder.path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    const QString hardLink = folder.path(QStringLiteral("hard.mdb"));
    // A hard link shares the catalogue's data under another name, so it can only be caught by
    // comparing which file the names refer to, not the path text.
    ASSERT_EQ(::link(database.toLocal8Bit().constData(), hardLink.toLocal8Bit().constData()), 0);
    struct Case {
        const char* name;
        QString path;
        const char* said;
    };
    // Every one of these targets is refused by both `WriteWholeFile` and `CopyWholeFile`: the
    // catalogue by any path, its journal, its lock, the "$$$.MDB" copy, a named pipe directly or
    // through a link, a folder, and a link loop. The catalogue's bytes are compared after each
    // attempt.
    const Case refused[] = {
        {"the catalogue", database, "is the catalogue itself"},
        {"with a detour", folder.path(QStringLiteral("folder/../vellix.mdb")), "is the catalogue itself"},
        {"a link to it, as Temp.jpg", link(database, QStringLiteral("Temp.jpg")), "is the catalogue itself"},
        {"a hard link to it", hardLink, "is the catalogue itself"},
        {"its journal", database + QStringLiteral("-journal"), "one of the catalogue's own files"},
        {"its lock", database + QStringLiteral(".lock"), "one of the catalogue's own files"},
        {"its compaction copy", folder.path(QStringLiteral("$$$.MDB")), "one of the catalogue's own files"},
        {"a named pipe", pipe, "is a named pipe"},
        {"a link to a named pipe", link(pipe, QStringLiteral("pipe link")), "is a named pipe"},
        {"a folder", folder.path(QStringLiteral("folder")), "is a folder"},
        {"a loop of links", link(QStringLiteral("loop"), QStringLiteral("loop")), "is a loop of symbolic links"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            WriteWholeFile(c.path, "not a catalogue");
            ADD_FAILURE() << "written";
        } catch (const FileError& error) {
            EXPECT_TRUE(error.text().contains(QLatin1String(c.said))) << error.text().toStdString();
        }
        EXPECT_THROW(CopyWholeFile(database, c.path), FileError);
        EXPECT_EQ(ReadWholeFile(database), catalogue);
    }
    // The refused writes left the pipe and the folder as they were, and the catalogue still opens.
    EXPECT_TRUE(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
    EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("folder"))).isDir());
    EXPECT_NO_THROW(Connection(database, QStringLiteral("pinecart")));

    // A new name, or a file of the user's, is written as ever.
    for (const QString& name : {QStringLiteral("new.csv"), QStringLiteral("new.csv")}) {
        WriteWholeFile(folder.path(name), "text");
        EXPECT_EQ(ReadWholeFile(folder.path(name)), QByteArray("text"));
    }
}
