#include "catalogue_writer/catalogue_writer.h"
#include "database/catalogue_lock.h"
#include "database/compaction.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // Some free pages, as rows deleted in use leave them: something to reclaim.
        Connection connection(database, kPassword);
        connection.exec("CREATE TABLE Scratch (Bytes BLOB);"
                        "INSERT INTO Scratch SELECT randomblob(4000) FROM Book;"
                        "DROP TABLE Scratch;");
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

TEST_F(CompactionTest, NoSuperJournalIsMadeAndStaleOnesAreRemovedOnlyWhenNothingNeedsThem)
{
    // What the engine makes beside the catalogue while the copy is written:
    // a super-journal there is what a kill at that moment would leave.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.path().toLocal8Bit().constData(), IN_CREATE), 0);
    EXPECT_TRUE(CompactDatabaseFile(database, kPassword));
    QStringList made;
    alignas(inotify_event) char events[65536];
    for (ssize_t size; (size = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0)
                made << QString::fromLocal8Bit(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_TRUE(made.contains(QStringLiteral("$$$.MDB"))); // the watch saw the compaction
    for (const QString& name : made)
        EXPECT_FALSE(name.contains(QStringLiteral("-mj"))) << name.toStdString();

    // Super-journals left by earlier versions: gone once no journal they
    // name is left; anything else stays.
    const QString journalOfAnother = folder.path(QStringLiteral("other.mdb-journal"));
    PutFile(journalOfAnother, "a journal still to be rolled back");
    const QByteArray ours = (database + QStringLiteral("-journal")).toLocal8Bit() + '\0' +
                            (temp + QStringLiteral("-journal")).toLocal8Bit() + '\0';
    struct Leftover {
        const char* name;
        QByteArray content;
        bool stays;
    };
    const Leftover leftovers[] = {
        {"vellix.mdb-mj1A2B3C9D4", ours, false},
        {"vellix.mdb-mjFFFFFF900", QByteArray(), false},
        {"vellix.mdb-mj0F0F0F90F", ours + journalOfAnother.toLocal8Bit() + '\0', true}, // still needed
        {"vellix.mdb-mj1A2B3C8D4", ours, true},                                        // not the engine's naming
        {"vellix.mdb-mj1a2b3c9d4", ours, true},
        {"vellix.mdb-mj1A2B3C9D45", ours, true},
        {"books.mdb-mj1A2B3C9D4", ours, true}, // another catalogue's
    };
    const auto put = [&] {
        for (const Leftover& leftover : leftovers)
            PutFile(folder.path(QLatin1String(leftover.name)), leftover.content);
    };
    put();
    {
        // Not while another program has the catalogue.
        CatalogueLock running(database, CatalogueLock::Kind::Shared);
        ASSERT_TRUE(running.acquired());
        EXPECT_FALSE(CompactDatabaseFile(database, kPassword));
        for (const Leftover& leftover : leftovers)
            EXPECT_TRUE(FileExists(folder.path(QLatin1String(leftover.name)))) << leftover.name;
    }
    // Also with nothing to reclaim.
    EXPECT_FALSE(CompactDatabaseFile(database, kPassword));
    for (const Leftover& leftover : leftovers)
        EXPECT_EQ(FileExists(folder.path(QLatin1String(leftover.name))), leftover.stays) << leftover.name;
    EXPECT_TRUE(FileExists(journalOfAnother));
    EXPECT_EQ(CountRows(database, QStringLiteral("Book")), 300);
}

TEST_F(CompactionTest, AFileWithNothingToReclaimIsLeftAsItIs)
{
    EXPECT_TRUE(CompactDatabaseFile(database, kPassword)); // reclaims the free pages
    struct stat before {};
    ASSERT_EQ(::stat(database.toLocal8Bit().constData(), &before), 0);
    const QByteArray bytes = ReadWholeFile(database);
    EXPECT_FALSE(CompactDatabaseFile(database, kPassword)); // a copy would be the same catalogue
    struct stat after {};
    ASSERT_EQ(::stat(database.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadWholeFile(database), bytes);
    EXPECT_FALSE(FileExists(temp));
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
            PutFile(database, c.content);
        const QByteArray before = ReadWholeFile(database);
        EXPECT_THROW(CompactDatabaseFile(database, QString::fromLatin1(c.password)), DatabaseError);
        EXPECT_EQ(ReadWholeFile(database), before);
        EXPECT_FALSE(FileExists(temp));
    }
}

TEST_F(CompactionTest, ACopyThatCannotBeWrittenIsLeftOutAndTheCatalogueStays)
{
    // The copy is a saving: a start goes on with the catalogue as it is.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> arrange; // undone when the result goes
    };
    const Case cases[] = {
        {"a folder under the copy's name",
         [&]() -> std::shared_ptr<void> {
             EXPECT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("$$$.MDB")));
             return std::shared_ptr<void>(nullptr,
                                          [&](void*) { QDir(folder.path()).rmdir(QStringLiteral("$$$.MDB")); });
         }},
        {"a full disk", [&]() -> std::shared_ptr<void> { return std::make_shared<FileSizeLimit>(8192); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = ReadWholeFile(database);
        {
            const auto state = c.arrange();
            bool compacted = true;
            EXPECT_NO_THROW(compacted = CompactDatabaseFile(database, kPassword));
            EXPECT_FALSE(compacted);
        }
        EXPECT_EQ(ReadWholeFile(database), before);
        EXPECT_FALSE(FileExists(temp));
        EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("-journal")));
    }
    EXPECT_TRUE(CompactDatabaseFile(database, kPassword));
}

TEST_F(CompactionTest, ALinkUnderTheCopysNameIsRemovedNeverFollowed)
{
    // A link named like the copy, to nowhere or to someone's file: the copy
    // must be made here, never where the link leads, and the catalogue must
    // stay a file in its folder.
    QTemporaryDir elsewhere;
    const QString nowhere = elsewhere.filePath(QStringLiteral("nowhere.mdb"));
    const QString precious = elsewhere.filePath(QStringLiteral("precious.txt"));
    PutFile(precious, "someone's own file");
    for (const QString& target : {nowhere, precious}) {
        SCOPED_TRACE(target.toStdString());
        {
            Connection connection(database, kPassword);
            connection.exec("CREATE TABLE Scratch (Bytes BLOB); INSERT INTO Scratch VALUES (randomblob(100000));"
                            "DROP TABLE Scratch;");
        }
        ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), temp.toLocal8Bit().constData()), 0);
        EXPECT_TRUE(CompactDatabaseFile(database, kPassword));
        EXPECT_FALSE(QFileInfo::exists(temp));
        EXPECT_FALSE(QFileInfo(temp).isSymLink());
        EXPECT_FALSE(QFileInfo(database).isSymLink());
        EXPECT_TRUE(QFileInfo(database).isFile());
        EXPECT_EQ(CountRows(database, QStringLiteral("Book")), 300);
    }
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_EQ(ReadWholeFile(precious), QByteArray("someone's own file"));
}

TEST_F(CompactionTest, WhatABrokenOffRestoreLeftIsRemoved)
{
    const QStringList leftovers = {
        QStringLiteral("vellix.mdb.a1B2c3.restore"), QStringLiteral("vellix.mdb.a1B2c3.restore-journal"),
        QStringLiteral("vellix.mdb.Zz9yY8.restore-old-journal"), QStringLiteral("vellix.mdb.Qq1Ww2.check"),
        QStringLiteral("vellix.mdb.Qq1Ww2.check-journal")};
    // Names of the user's that only look alike stay.
    const QStringList kept = {QStringLiteral("vellix.mdb.restore"), QStringLiteral("vellix.mdb.abc.restore"),
                              QStringLiteral("other.mdb.a1B2c3.restore"), QStringLiteral("vellix.mdb.a1B2c3.restored")};
    for (const QString& name : leftovers + kept)
        PutFile(folder.path(name), "x");
    EXPECT_TRUE(CompactDatabaseFile(database, kPassword));
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFileInfo::exists(folder.path(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder.path(name))) << name.toStdString();
}

TEST_F(CompactionTest, MissingDatabaseRaisesAndKeepsALeftoverThatIsNoCatalogue)
{
    DeleteFileOrThrow(database);
    PutFile(temp, "junk");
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
    CatalogueLock first(database, CatalogueLock::Kind::Exclusive); // the copy that got there first
    ASSERT_TRUE(first.acquired());
    PutFile(temp, "the first copy's work in progress");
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

TEST_F(CompactionTest, ARunningProgramsSharedLockKeepsTheFileInPlace)
{
    // A catalogue program holds its catalogue shared for its whole life: the
    // file it has open is never renamed away under it.
    auto running = std::make_unique<CatalogueLock>(database, CatalogueLock::Kind::Shared);
    ASSERT_TRUE(running->acquired());
    CatalogueLock secondReader(database, CatalogueLock::Kind::Shared);
    EXPECT_TRUE(secondReader.acquired()); // any number of programs may hold it shared
    struct stat before {};
    ASSERT_EQ(::stat(database.toLocal8Bit().constData(), &before), 0);
    EXPECT_FALSE(CompactDatabaseFile(database, kPassword));
    struct stat after {};
    ASSERT_EQ(::stat(database.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(FileExists(temp));

    // Nor may a restore have it while they run; once they are gone it may.
    CatalogueLock restore(database, CatalogueLock::Kind::Exclusive);
    EXPECT_FALSE(restore.acquired());
    running.reset();
    EXPECT_FALSE(restore.waitFor(50)); // the second reader still holds it
}

TEST_F(CompactionTest, ASharedLockWaitsForAReplacementToFinish)
{
    auto replacing = std::make_unique<CatalogueLock>(database, CatalogueLock::Kind::Exclusive);
    ASSERT_TRUE(replacing->acquired());
    CatalogueLock program(database, CatalogueLock::Kind::Shared);
    EXPECT_FALSE(program.acquired());
    EXPECT_FALSE(program.waitFor(100));
    replacing.reset();
    EXPECT_TRUE(program.waitFor(1000));
}

TEST_F(CompactionTest, ALinkedCatalogueIsCompactedInItsOwnFolderAndTheLinkStays)
{
    // The catalogue lives elsewhere; the program folder holds a link to it.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("books.db"));
    RenameFileOver(database, target);
    ASSERT_TRUE(QFile::link(target, database));
    // Some free pages, so that the copy differs from the original.
    {
        Connection connection(target, kPassword);
        connection.exec("DELETE FROM Book WHERE Book_ID % 2 = 0");
    }
    const qint64 sizeBefore = QFileInfo(target).size();

    EXPECT_TRUE(CompactDatabaseFile(QStringLiteral("vellix.mdb"), kPassword));
    EXPECT_TRUE(QFileInfo(database).isSymLink());
    EXPECT_EQ(QFileInfo(database).symLinkTarget(), target);
    EXPECT_LT(QFileInfo(target).size(), sizeBefore);
    EXPECT_EQ(CountRows(database, QStringLiteral("Book")), 150);
    // The copy was made beside the target, not in the link's folder.
    EXPECT_FALSE(FileExists(temp));
    EXPECT_FALSE(FileExists(elsewhere.filePath(QStringLiteral("$$$.MDB"))));
    // One lock for every name of the catalogue.
    EXPECT_EQ(CatalogueLock::lockedFolderFor(database), elsewhere.path() + QLatin1Char('/'));
    CatalogueLock throughTheLink(database, CatalogueLock::Kind::Shared);
    ASSERT_TRUE(throughTheLink.acquired());
    CatalogueLock atTheTarget(target, CatalogueLock::Kind::Exclusive);
    EXPECT_FALSE(atTheTarget.acquired());
}

TEST(CatalogueLockTest, FollowsAChainOfRelativeLinksAndOneWhoseTargetIsMissing)
{
    TestFolder folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("data/old")));
    ASSERT_EQ(::symlink("data/current.mdb", folder.path(QStringLiteral("vellix.mdb")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("old/1.mdb", folder.path(QStringLiteral("data/current.mdb")).toLocal8Bit().constData()), 0);
    EXPECT_EQ(ResolveLinks(folder.path(QStringLiteral("vellix.mdb"))), folder.path(QStringLiteral("data/old/1.mdb")));
    EXPECT_EQ(ResolveLinks(folder.path(QStringLiteral("plain.mdb"))), folder.path(QStringLiteral("plain.mdb")));
    // A loop of links ends.
    ASSERT_EQ(::symlink("b", folder.path(QStringLiteral("a")).toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("a", folder.path(QStringLiteral("b")).toLocal8Bit().constData()), 0);
    const QString end = ResolveLinks(folder.path(QStringLiteral("a")));
    EXPECT_TRUE(end == folder.path(QStringLiteral("a")) || end == folder.path(QStringLiteral("b")));
}

namespace {

// What a program in a folder it may not write sees of its catalogue: no
// compaction, no error, the catalogue readable as it is. Runs in a process
// of an unprivileged user when the tests run as root (root writes anyway).
void ExpectUnwritableFolderIsWorkedOnAsItIs(const QString& folder)
{
    const QString database = folder + QStringLiteral("/vellix.mdb");
    const QByteArray before = ReadWholeFile(database);
    bool compacted = true;
    EXPECT_NO_THROW(compacted = CompactDatabaseFile(database, kPassword));
    EXPECT_FALSE(compacted);
    // The lock needs no file of its own: a program here holds it as anywhere.
    CatalogueLock program(database, CatalogueLock::Kind::Shared);
    EXPECT_TRUE(program.acquired());
    EXPECT_EQ(CountRows(database, QStringLiteral("Book")), 300);
    EXPECT_EQ(ReadWholeFile(database), before);
    EXPECT_FALSE(FileExists(folder + QStringLiteral("/$$$.MDB")));
}

} // namespace

TEST_F(CompactionTest, AFolderThatMayNotBeWrittenIsWorkedOnAsItIs)
{
    const QString path = folder.path().chopped(1);
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0555), 0);
    ASSERT_EQ(::chmod(database.toLocal8Bit().constData(), 0644), 0);
    if (::geteuid() != 0) {
        ExpectUnwritableFolderIsWorkedOnAsItIs(path);
    } else {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOMEKEEP_UNWRITABLE_FOLDER"), path);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                     QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=UnprivilegedUser.UnwritableFolder")});
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
    }
    ::chmod(path.toLocal8Bit().constData(), 0700);
}

// The half of the test above that runs as an unprivileged user.
TEST(UnprivilegedUser, UnwritableFolder)
{
    const QString folder = qEnvironmentVariable("TOMEKEEP_UNWRITABLE_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only inside AFolderThatMayNotBeWrittenIsWorkedOnAsItIs";
    ExpectUnwritableFolderIsWorkedOnAsItIs(folder);
}
