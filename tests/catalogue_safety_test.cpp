// What no command, file or disk may do to the catalogue: the real program on
// the command line, copied into a program folder of the test's own with the
// sample catalogue.
#include "app/forms.h"
#include "catalogue_writer/catalogue_writer.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/journal_check.h"
#include "main_window/book_list.h"
#include "main_window/book_list_panel.h"
#include "main_window/category_panel.h"
#include "main_window/mainform.h"
#include "main_window/view_book_panel.h"
#include "scripted_prompt.h"
#include "test_support.h"
#include "transfer/book_transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPassword = QString::fromLatin1(kDatabasePassword);

bool IsSound(const QString& path)
{
    try {
        Connection connection(path, kPassword);
        Statement check(connection, QStringLiteral("PRAGMA integrity_check"));
        return check.step() && check.columnBytes(0) == "ok";
    } catch (const DatabaseError&) {
        return false;
    }
}

qint64 CountBooks(const QString& path)
{
    Connection connection(path, kPassword);
    Statement count(connection, QStringLiteral("SELECT count(*) FROM Book"));
    count.step();
    return count.columnInt64(0);
}

mode_t KindOf(const QString& path)
{
    struct stat info {};
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0)
        return 0;
    return info.st_mode & S_IFMT;
}

// The journal a writer of `path` has on disk while its transaction is open
// and its changes have begun to reach the file, and the file as it is then:
// what a crash at that moment leaves. The transaction is rolled back after.
struct Crash {
    QByteArray file;
    QByteArray journal;
};

Crash CrashMidWrite(const QString& path)
{
    Connection connection(path, kPassword);
    // A small cache, so that the changes spill into the file before commit.
    connection.exec("PRAGMA cache_size=10");
    connection.exec("BEGIN IMMEDIATE");
    connection.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                    "INSERT INTO Book (Book_Title, Book_Memo) SELECT 'crash ' || i, hex(randomblob(600)) FROM n");
    Crash crash{ReadWholeFile(path), ReadWholeFile(path + QStringLiteral("-journal"))};
    connection.exec("ROLLBACK");
    return crash;
}

// A disk that fills up in the middle of a write: while installed as the
// engine's default, a catalogue file cannot grow past a size (the engine
// hears SQLITE_FULL, as from a full disk); its journal can.
class DiskFullPastASize {
public:
    DiskFullPastASize()
    {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "disk-full-past-a-size";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.xOpen = &Open;
        vfs_.pAppData = this;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~DiskFullPastASize()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }
    DiskFullPastASize(const DiskFullPastASize&) = delete;
    DiskFullPastASize& operator=(const DiskFullPastASize&) = delete;

    // From now on a catalogue file cannot grow past `bytes`.
    void arm(qint64 bytes) { limit_ = bytes; }
    bool struck() const { return full_; }

private:
    struct File {
        sqlite3_file base;
        DiskFullPastASize* owner;
        bool journal;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static File* Of(sqlite3_file* file) { return reinterpret_cast<File*>(file); }

    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* self = static_cast<DiskFullPastASize*>(vfs->pAppData);
        File* wrapped = Of(file);
        wrapped->owner = self;
        wrapped->journal = (flags & SQLITE_OPEN_MAIN_DB) == 0;
        const int rc = self->base_->xOpen(self->base_, name, wrapped->real(), flags, outFlags);
        wrapped->base.pMethods = rc == SQLITE_OK && wrapped->real()->pMethods ? &Methods() : nullptr;
        return rc;
    }

    static const sqlite3_io_methods& Methods()
    {
        static const sqlite3_io_methods methods = [] {
            sqlite3_io_methods m{};
            m.iVersion = 1;
            m.xClose = [](sqlite3_file* f) { return Of(f)->real()->pMethods->xClose(Of(f)->real()); };
            m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
                return Of(f)->real()->pMethods->xRead(Of(f)->real(), b, n, o);
            };
            m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
                DiskFullPastASize* owner = Of(f)->owner;
                if (!Of(f)->journal && owner->limit_ > 0 && o + n > owner->limit_) {
                    owner->full_ = true;
                    return SQLITE_FULL;
                }
                return Of(f)->real()->pMethods->xWrite(Of(f)->real(), b, n, o);
            };
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) {
                return Of(f)->real()->pMethods->xTruncate(Of(f)->real(), s);
            };
            m.xSync = [](sqlite3_file* f, int flags) { return Of(f)->real()->pMethods->xSync(Of(f)->real(), flags); };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) {
                return Of(f)->real()->pMethods->xFileSize(Of(f)->real(), s);
            };
            m.xLock = [](sqlite3_file* f, int l) { return Of(f)->real()->pMethods->xLock(Of(f)->real(), l); };
            m.xUnlock = [](sqlite3_file* f, int l) { return Of(f)->real()->pMethods->xUnlock(Of(f)->real(), l); };
            m.xCheckReservedLock = [](sqlite3_file* f, int* r) {
                return Of(f)->real()->pMethods->xCheckReservedLock(Of(f)->real(), r);
            };
            m.xFileControl = [](sqlite3_file* f, int op, void* a) {
                return Of(f)->real()->pMethods->xFileControl(Of(f)->real(), op, a);
            };
            m.xSectorSize = [](sqlite3_file* f) { return Of(f)->real()->pMethods->xSectorSize(Of(f)->real()); };
            m.xDeviceCharacteristics = [](sqlite3_file* f) {
                return Of(f)->real()->pMethods->xDeviceCharacteristics(Of(f)->real());
            };
            return m;
        }();
        return methods;
    }

    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    std::atomic<qint64> limit_{0};
    std::atomic<bool> full_{false};
};

class CatalogueSafetyTest : public ::testing::Test {
protected:
    CatalogueSafetyTest()
    {
        program = programFolder.filePath(QStringLiteral("tomekeep"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(TOMEKEEP_PROGRAM), program));
        database = programFolder.filePath(QStringLiteral("vellix.mdb"));
        WriteSampleCatalogue(database);
        Connection::ReleaseAllShared();
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    ~CatalogueSafetyTest() override { Connection::ReleaseAllShared(); }

    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Runs the program without a display in `folder` (the work folder when
    // empty); `fileSizeLimit` > 0 makes the disk full at that file size.
    Run run(const QStringList& arguments, const QString& folder = QString(), long fileSizeLimit = 0)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.isEmpty() ? work.path() : folder);
        if (fileSizeLimit > 0) {
            process.setChildProcessModifier([fileSizeLimit] {
                // A write past the limit fails (EFBIG) instead of ending the process.
                ::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(300000)) << arguments.join(QLatin1Char(' ')).toStdString();
        Run result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    QTemporaryDir programFolder;
    QTemporaryDir work;
    QTemporaryDir runtime;
    QString program;
    QString database;
};

} // namespace

TEST_F(CatalogueSafetyTest, AnExportNeverLandsOnTheCatalogueItsFilesOrWhatIsNoFile)
{
    const QString pipe = work.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const QString folder = work.filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("folder.csv")));
    auto link = [&](const QString& target, const QString& name) {
        const QString path = work.filePath(name);
        EXPECT_EQ(::symlink(target.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
        return path;
    };
    struct Case {
        const char* name;
        QString target;
        QString where; // the folder the command is typed in
    };
    const Case cases[] = {
        {"the catalogue by its full name", database, {}},
        {"the catalogue by a relative name", QStringLiteral("vellix.mdb"), programFolder.path()},
        {"a link to the catalogue", link(database, QStringLiteral("link.csv")), {}},
        {"a second link on the way", link(work.filePath(QStringLiteral("link.csv")), QStringLiteral("link2.csv")), {}},
        {"its journal", database + QStringLiteral("-journal"), {}},
        {"its lock", database + QStringLiteral(".lock"), {}},
        {"its compaction copy", programFolder.filePath(QStringLiteral("$$$.MDB")), {}},
        {"a named pipe", pipe, {}},
        {"a folder", folder, {}},
        {"a link to a named pipe", link(pipe, QStringLiteral("pipelink.csv")), {}},
    };
    const QByteArray before = ReadWholeFile(database);
    const QStringList programFiles = FolderEntries(programFolder.path());
    for (const Case& c : cases) {
        for (const bool covers : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (covers ? " with covers" : ""));
            QStringList arguments{QStringLiteral("--export"), c.target};
            if (covers)
                arguments << QStringLiteral("--covers");
            const Run result = run(arguments, c.where);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.err.contains(QStringLiteral("nothing was written"))) << result.err.toStdString();
            EXPECT_EQ(ReadWholeFile(database), before);
            EXPECT_EQ(FolderEntries(programFolder.path()), programFiles);
            EXPECT_EQ(KindOf(pipe), mode_t(S_IFIFO));
            EXPECT_EQ(KindOf(folder), mode_t(S_IFDIR));
            EXPECT_TRUE(FolderEntries(folder).isEmpty());
        }
    }
    EXPECT_EQ(CountBooks(database), 12);
    // And a file of its own is written as ever.
    const Run written = run({QStringLiteral("--export"), QStringLiteral("books.csv")});
    EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
}

TEST_F(CatalogueSafetyTest, AJournalOfAnotherCatalogueIsSetAsideAndOneOfItsOwnIsReplayed)
{
    const QString journal = database + QStringLiteral("-journal");
    const QString aside = journal + QStringLiteral(".other-catalogue");
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("vellix.mdb"));
    WriteSampleCatalogue(other);
    Connection::ReleaseAllShared();
    const Crash foreign = CrashMidWrite(other);
    ASSERT_GT(foreign.journal.size(), 4096);

    // The same journal with its record of the first page numbered as
    // another: nothing in it names its catalogue, and only a trial tells.
    QByteArray renumbered = foreign.journal;
    {
        const quint32 sector = qFromBigEndian<quint32>(renumbered.constData() + 20);
        const quint32 page = qFromBigEndian<quint32>(renumbered.constData() + 24);
        bool found = false;
        for (qsizetype at = sector; at + 4 + page + 4 <= renumbered.size(); at += 4 + page + 4) {
            if (qFromBigEndian<quint32>(renumbered.constData() + at) == 1) {
                qToBigEndian<quint32>(3, renumbered.data() + at);
                found = true;
                break;
            }
        }
        ASSERT_TRUE(found);
    }

    const QByteArray before = ReadWholeFile(database);
    for (const auto& [name, bytes] :
         {std::pair{"its first page says whose it is", foreign.journal}, std::pair{"only a trial tells", renumbered}}) {
        SCOPED_TRACE(name);
        PutFile(journal, bytes);
        const Run exported = run({QStringLiteral("--export"), QStringLiteral("books.csv")});
        EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        EXPECT_TRUE(exported.err.contains(QStringLiteral("belongs to another catalogue")))
            << exported.err.toStdString();
        EXPECT_TRUE(exported.out.startsWith(QStringLiteral("12 books exported"))) << exported.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_EQ(ReadWholeFile(aside), bytes);
        EXPECT_EQ(ReadWholeFile(database), before);
        EXPECT_TRUE(IsSound(database));
        ASSERT_TRUE(QFile::remove(aside));
        EXPECT_TRUE(FolderEntries(programFolder.path()).filter(QStringLiteral(".check")).isEmpty());
    }

    // A crash of its own: the file torn, its journal beside it. The journal
    // is replayed and the catalogue is whole as before the write.
    const Crash own = CrashMidWrite(database);
    Connection::ReleaseAllShared();
    ASSERT_NE(own.file, before);
    PutFile(database, own.file);
    PutFile(journal, own.journal);
    const Run exported = run({QStringLiteral("--export"), QStringLiteral("books.csv")});
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_FALSE(exported.err.contains(QStringLiteral("another catalogue"))) << exported.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_TRUE(IsSound(database));
    EXPECT_EQ(CountBooks(database), 12);
}

TEST_F(CatalogueSafetyTest, AnImportOnAFullDiskLeavesTheCatalogueWholeWithNoJournal)
{
    // More than the engine's page cache holds, so that pages reach the file
    // before the disk is full, in the middle of the import.
    QByteArray csv = "Title,Memo\r\n";
    for (int i = 0; i < 4000; ++i)
        csv += "Book " + QByteArray::number(i) + "," + QByteArray(10000, 'm') + "\r\n";
    PutFile(work.filePath(QStringLiteral("many.csv")), csv);
    const QByteArray before = ReadWholeFile(database);
    const Run full = run({QStringLiteral("--import"), QStringLiteral("many.csv")}, QString(), 20 * 1024 * 1024);
    EXPECT_EQ(full.exitCode, 1) << full.out.toStdString();
    EXPECT_FALSE(full.err.isEmpty());
    // Whole as it was in the file itself, with nothing beside it: a copy of
    // the one file taken now is the catalogue. (Its bytes differ: the pages
    // put back were encrypted anew.)
    EXPECT_FALSE(QFileInfo::exists(database + QStringLiteral("-journal")));
    EXPECT_EQ(ReadWholeFile(database).size(), before.size());
    QTemporaryDir copy;
    PutFile(copy.filePath(QStringLiteral("copy.mdb")), ReadWholeFile(database));
    EXPECT_TRUE(IsSound(copy.filePath(QStringLiteral("copy.mdb"))));
    EXPECT_TRUE(IsSound(database));
    EXPECT_EQ(CountBooks(database), 12);
}

TEST(FailedWriteTest, AWriteCutOffByAFullDiskIsUndoneBeforeTheProgramGoesOn)
{
    // An import larger than the engine's cache: pages reach the file, then
    // the disk is full and the journal cannot grow. The file must be whole
    // again, with no journal beside it, as soon as the import has failed:
    // the program may end or copy the file next.
    TestFolder folder;
    const QString database = folder.path(QStringLiteral("vellix.mdb"));
    WriteSampleCatalogue(database);
    Connection::ReleaseAllShared();
    QByteArray csv = "Title,Memo\r\n";
    for (int i = 0; i < 4000; ++i)
        csv += "Book " + QByteArray::number(i) + "," + QByteArray(10000, 'm') + "\r\n";
    const QString file = folder.path(QStringLiteral("many.csv"));
    PutFile(file, csv);
    const QByteArray before = ReadWholeFile(database);
    {
        DiskFullPastASize disk;
        const QString connection = ConnectionStringFor(database);
        ImportMapping mapping = SuggestedMapping(ReadCsvPreview(file));
        disk.arm(before.size() + 8 * 1024 * 1024);
        EXPECT_THROW(ImportBooks(connection, file, mapping), DatabaseError);
        EXPECT_TRUE(disk.struck());
        // Looked at before anything else reads the catalogue.
        EXPECT_FALSE(QFileInfo::exists(database + QStringLiteral("-journal")));
        QTemporaryDir copy;
        PutFile(copy.filePath(QStringLiteral("copy.mdb")), ReadWholeFile(database));
        EXPECT_TRUE(IsSound(copy.filePath(QStringLiteral("copy.mdb"))));
        EXPECT_EQ(CountBooks(copy.filePath(QStringLiteral("copy.mdb"))), 12);
        Connection::ReleaseAllShared();
    }
    EXPECT_EQ(ReadWholeFile(database).size(), before.size());
}

TEST(ForeignJournalAtStartTest, TheWindowSaysSoAndOpensItsOwnCatalogue)
{
    QCoreApplication::setApplicationName(QStringLiteral("Tomekeep"));
    TestFolder folder;
    ScriptedPrompt prompt;
    const QString database = folder.path(QStringLiteral("vellix.mdb"));
    WriteSampleCatalogue(database);
    QTemporaryDir elsewhere;
    WriteSampleCatalogue(elsewhere.filePath(QStringLiteral("vellix.mdb")));
    Connection::ReleaseAllShared();
    const Crash foreign = CrashMidWrite(elsewhere.filePath(QStringLiteral("vellix.mdb")));
    Connection::ReleaseAllShared();
    PutFile(database + QStringLiteral("-journal"), foreign.journal);

    EXPECT_TRUE(CreateForms());
    const QStringList messages = prompt.texts(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("belongs to another catalogue"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(database + QStringLiteral("-journal.other-catalogue")));
    EXPECT_EQ(Form_Main->Panel_Book->ListView_Book->rowCount(), 12);
    DestroyForms();
    Connection::ReleaseAllShared();
    EXPECT_TRUE(IsSound(database));
}
