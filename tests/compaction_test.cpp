#include "catalogue_writer/catalogue_writer.h"
#include "database/compaction.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kPassword = QStringLiteral("pinecart");

int CountRows(const QString& path, const QString& table, const QString& password = kPassword)
{
    Connection connection(path, password);
    Statement count(connection, QStringLiteral("SELECT count(*) FROM ") + table);
    count.step();
    return static_cast<int>(count.columnInt64(0));
}

mode_t ModeOf(const QString& path)
{
    struct stat info {};
    ::stat(path.toLocal8Bit().constData(), &info);
    return info.st_mode & 07777;
}

class CompactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        database = folder.path(QStringLiteral("vellix.mdb"));
        temp = folder.path(QStringLiteral("$$$.MDB"));
        GeneratedCatalogue shape;
        shape.books = 300;
        shape.categories = 20;
        WriteGeneratedCatalogue(database, shape);
        Connection::ReleaseAllShared();
    }
    TestFolder folder;
    QString database;
    QString temp;
};

} // namespace

TEST(CompactionTempPathTest, BesideTheDatabase)
{
    TestFolder folder;
    EXPECT_EQ(CompactionTempPath(QStringLiteral("/data/books/vellix.mdb")), QStringLiteral("/data/books/$$$.MDB"));
    EXPECT_EQ(CompactionTempPath(QStringLiteral("vellix.mdb")), QStringLiteral("$$$.MDB"));
}

TEST_F(CompactionTest, KeepsDataKeysAndPasswordAndLeavesNoTemp)
{
    // Delete most books so there is something to win.
    {
        Connection connection(database, kPassword);
        connection.exec("DELETE FROM Book WHERE Book_ID > 10");
    }
    const qint64 before = QFileInfo(database).size();
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);

    // A bare name is taken in the program folder.
    EXPECT_TRUE(CompactDatabaseFile(QStringLiteral("vellix.mdb"), kPassword));

    EXPECT_LT(QFileInfo(database).size(), before);
    EXPECT_FALSE(FileExists(temp));
    EXPECT_FALSE(FileExists(temp + QStringLiteral("-journal")));
    EXPECT_FALSE(FileExists(database + QStringLiteral("-journal")));
    EXPECT_EQ(ModeOf(database), mode_t(0600));
    EXPECT_EQ(CountRows(database, QStringLiteral("Book")), 10);
    EXPECT_EQ(CountRows(database, QStringLiteral("Category")), 20);
    EXPECT_THROW(Connection(database, QStringLiteral("other")), DatabaseError);

    Dataset book(CatalogueConnectionString());
    book.setCommandText(QStringLiteral("select * from Book where Book_ID=7"));
    book.open();
    ASSERT_EQ(book.recordCount(), 1); // keys survive the copy

    // ... and so does the count of keys given out: the deleted ones stay unused.
    book.setCommandText(QStringLiteral("select * from Book"));
    book.open();
    book.append();
    book.fieldByName(QStringLiteral("Book_Title")).setAsString(QStringLiteral("After compaction"));
    book.post();
    EXPECT_GT(book.fieldByName(QStringLiteral("Book_ID")).asString().toLongLong(), 300);
}

TEST_F(CompactionTest, FolderInTheNameAndLeftoverTemp)
{
    QDir(folder.path()).mkdir(QStringLiteral("books"));
    const QString inFolder = folder.path(QStringLiteral("books/vellix.mdb"));
    RenameFileOver(database, inFolder);
    const QString leftover = folder.path(QStringLiteral("books/$$$.MDB"));
    WriteWholeFile(leftover, "half a copy from a start that broke off");

    EXPECT_TRUE(CompactDatabaseFile(inFolder, kPassword));
    EXPECT_FALSE(FileExists(leftover));
    EXPECT_FALSE(FileExists(temp)); // nothing in the program folder
    EXPECT_EQ(CountRows(inFolder, QStringLiteral("Book")), 300);
}

TEST_F(CompactionTest, RefusalsLeaveTheFileUntouched)
{
    struct Case {
        const char* name;
        QByteArray content; // empty: keep the generated catalogue
        const char* password;
    } cases[] = {
        {"text", QByteArray("not a catalogue\n").repeated(100), "pinecart"},
        {"wrong password", QByteArray(), "another"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.content.isEmpty())
            WriteWholeFile(database, c.content);
        const QByteArray before = ReadWholeFile(database);
        EXPECT_THROW(CompactDatabaseFile(database, QString::fromLatin1(c.password)), DatabaseError);
        EXPECT_EQ(ReadWholeFile(database), before);
        EXPECT_FALSE(FileExists(temp));
    }
}

TEST_F(CompactionTest, CopyThatCannotBeWrittenRaises)
{
    QDir(folder.path()).mkdir(QStringLiteral("$$$.MDB")); // no file can be made under that name
    const QByteArray before = ReadWholeFile(database);
    EXPECT_THROW(CompactDatabaseFile(database, kPassword), TomekeepError);
    EXPECT_EQ(ReadWholeFile(database), before);
}

TEST_F(CompactionTest, MissingDatabaseRaisesAndKeepsALeftoverThatIsNoCatalogue)
{
    DeleteFileOrThrow(database);
    WriteWholeFile(temp, "junk");
    EXPECT_THROW(CompactDatabaseFile(database, kPassword), DatabaseError);
    EXPECT_EQ(ReadWholeFile(temp), QByteArray("junk"));
    EXPECT_FALSE(FileExists(database));
}

TEST_F(CompactionTest, CompleteCopyIsPutBackWhenTheDatabaseIsMissing)
{
    // The state a crash between delete and rename would leave.
    RenameFileOver(database, temp);
    EXPECT_TRUE(CompactDatabaseFile(database, kPassword));
    EXPECT_FALSE(FileExists(temp));
    EXPECT_EQ(CountRows(database, QStringLiteral("Book")), 300);
}

TEST_F(CompactionTest, ReadOnlyFileStaysAsItIs)
{
    const QByteArray before = ReadWholeFile(database);
    QFile::setPermissions(database, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_FALSE(CompactDatabaseFile(database, kPassword));
    EXPECT_EQ(ReadWholeFile(database), before);
    EXPECT_FALSE(FileExists(temp));
    EXPECT_EQ(ModeOf(database), mode_t(0444));
}

TEST_F(CompactionTest, AnotherCopyCompactingIsLeftAlone)
{
    CatalogueLock first(database); // the copy that got there first
    ASSERT_TRUE(first.acquired());
    WriteWholeFile(temp, "the first copy's work in progress");
    const QByteArray before = ReadWholeFile(database);
    EXPECT_FALSE(CompactDatabaseFile(database, kPassword));
    EXPECT_EQ(ReadWholeFile(temp), QByteArray("the first copy's work in progress"));
    EXPECT_EQ(ReadWholeFile(database), before);
}

TEST_F(CompactionTest, OpenDatasetBlocksTheReplacement)
{
    Dataset books(ConnectionStringFor(database));
    books.setCommandText(QStringLiteral("select * from Book"));
    books.open();
    EXPECT_THROW(CompactDatabaseFile(database, kPassword), DatabaseError);
    books.close();
    EXPECT_TRUE(CompactDatabaseFile(database, kPassword));
    books.open(); // a fresh connection on the new file
    EXPECT_EQ(books.recordCount(), 300);
}
