// The real program on the command line (`tomekeep --export`, `--import`),
// copied into a program folder of the test's own with its catalogue, started
// where no display can be had.
#include "catalogue_writer/catalogue_writer.h"
#include "database/catalogue_lock.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/date_text.h"
#include "database/file_ops.h"
#include "database/program_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// Texts in a failure report as text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Each test gets three private temporary folders: the program folder holding the copy of the
// program and its catalogue, a working folder where relative file names resolve, and a folder
// given to the program as XDG_RUNTIME_DIR.
class CommandLineTest : public ::testing::Test {
protected:
    CommandLineTest()
    {
        program = programFolder.filePath(QStringLiteral("tomekeep"));
        // EXPECT rather than ASSERT, since a constructor cannot return early on a fatal assertion;
        // a failed copy then shows as failing runs.
        EXPECT_TRUE(QFile::copy(QStringLiteral(TOMEKEEP_PROGRAM), program));
        database = programFolder.filePath(QStringLiteral("vellix.mdb"));
        // The sample catalogue: twelve books, eleven of them with a cover, as the export test
        // counts them.
        WriteSampleCatalogue(database);
        // Owner-only access, as the toolkit expects of a runtime folder.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Runs before the temporary folders are removed, so this process no longer holds the catalogue
    // open when its folder goes.
    ~CommandLineTest() override { Connection::ReleaseAllShared(); }

    // exitCode is -1 for a crash, kStillRunning after a timeout; out and err are decoded with the
    // local 8-bit encoding.
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Runs the program in the working folder. A window program could not
    // start here: the platform asked for needs a display, and there is none.
    Run run(const QStringList& arguments, const QString& language = QString())
    {
        // Uses the fixture's program with the default platform and up to five minutes (300000 ms)
        // to finish.
        QProcess process;
        start(process, program, arguments, language);
        return finish(process, arguments, 300000);
    }

    // The same with another copy of the program (in another folder), or on
    // a platform a window could start on; a program still running after
    // `timeoutMs` is ended, and its exit code is then kStillRunning.
    static constexpr int kStillRunning = -2;
    // The default platform cannot reach a display once start removes DISPLAY and WAYLAND_DISPLAY.
    // Passing "offscreen" gives one where a window could start.
    Run runWith(const QString& programFile, const QStringList& arguments, const char* platform = "xcb",
                int timeoutMs = 300000)
    {
        QProcess process;
        start(process, programFile, arguments, QString(), platform);
        return finish(process, arguments, timeoutMs);
    }

    void start(QProcess& process, const QString& programFile, const QStringList& arguments,
               const QString& language = QString(), const char* platform = "xcb")
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides every other locale variable, so inherited ones cannot mask the language
        // asked for.
        if (!language.isEmpty()) {
            environment.insert(QStringLiteral("LANG"), language);
            environment.insert(QStringLiteral("LC_ALL"), language);
        }
        // With both display variables gone, the xcb and wayland platforms have nothing to connect
        // to.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(platform));
        // A runtime folder of this test's own: the window test watches it for a listener's entry,
        // which no other process can put there.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProcessEnvironment(environment);
        // Relative CSV names given as arguments resolve in the working folder.
        process.setWorkingDirectory(work.path());
        process.start(programFile, arguments);
    }

    static Run finish(QProcess& process, const QStringList& arguments, int timeoutMs)
    {
        Run result;
        // A run past the timeout is killed and given up to ten more seconds to end; its output is
        // still read.
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished(10000);
            result.exitCode = kStillRunning;
        } else {
            // A crash is recorded as -1, since exitCode() has no meaning after an abnormal exit.
            result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        }
        // A timeout fails the test, naming the arguments that hung.
        EXPECT_NE(result.exitCode, kStillRunning) << arguments.join(QLatin1Char(' ')).toStdString();
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    QString connection() const { return ConnectionStringFor(database); }

    // Counts through a dataset in this process, then closes it and releases every shared
    // connection, so no connection to the catalogue stays open here when the next run starts.
    int bookCount()
    {
        Dataset books(connection());
        books.setCommandText(QStringLiteral("select * from Book"));
        books.open();
        const int count = books.recordCount();
        books.close();
        Connection::ReleaseAllShared();
        return count;
    }

    // The catalogue beside the program becomes an empty one.
    void emptyCatalogue()
    {
        // Connections are released first, because the file they are open on is about to be deleted
        // and replaced.
        Connection::ReleaseAllShared();
        DeleteFileOrThrow(database);
        WriteEmptyCatalogue(database);
    }

    QTemporaryDir programFolder;
    QTemporaryDir work;
    QTemporaryDir runtime;
    QString program;
    QString database;
};

// Each argument list must end with exit code 64, the usage text on the error stream and nothing on
// the standard output.
TEST_F(CommandLineTest, ArgumentsThatMakeNoCommandAreRefusedWithTheUsage)
{
    const QByteArray before = ReadWholeFile(database);
    const std::vector<QStringList> cases = {
        {QStringLiteral("--export")},
        {QStringLiteral("--category"), QStringLiteral("Fiction")},
        {QStringLiteral("--import"), QStringLiteral("a.csv"), QStringLiteral("--covers")},
        {QStringLiteral("--export"), QStringLiteral("a.csv"), QStringLiteral("--import"), QStringLiteral("b.csv")},
        {QStringLiteral("--export"), QStringLiteral("a.csv"), QStringLiteral("--category"), QStringLiteral("X")},
        {QStringLiteral("--import"), QStringLiteral("a.csv"), QStringLiteral("--duplicates"), QStringLiteral("maybe")},
        {QStringLiteral("--import=a.csv"), QStringLiteral("--import=b.csv")},
        {QStringLiteral("--export"), QStringLiteral("a.csv"), QStringLiteral("--frobnicate")},
    };
    for (const QStringList& arguments : cases) {
        const Run result = run(arguments);
        EXPECT_EQ(result.exitCode, 64) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("Usage: tomekeep --export FILE.csv")))
            << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    }
    // No list got far enough to create a.csv, and the catalogue is unchanged byte for byte.
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("a.csv"))));
    EXPECT_EQ(ReadWholeFile(database), before);
}

// Run under a platform where a window could start, to check that unknown arguments are refused
// instead of opening one.
TEST_F(CommandLineTest, AnUnknownArgumentIsRefusedWithTheUsageWhereAWindowCouldOpen)
{
    // A platform a window starts on: an argument that is neither a command
    // of ours nor one of the toolkit's options must not open one.
    const QByteArray before = ReadWholeFile(database);
    // A misspelt command, a bare file name, and an unknown option following a toolkit option with
    // its value.
    const std::vector<QStringList> cases = {
        {QStringLiteral("--bogus")},
        {QStringLiteral("--exprot"), QStringLiteral("books.csv")},
        {QStringLiteral("books.csv")},
        {QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("-x")},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Run result = runWith(program, arguments, "offscreen", 60000);
        EXPECT_EQ(result.exitCode, 64);
        // For "-style Fusion -x", -style takes Fusion as its value, so -x is the argument named as
        // unknown.
        const QString unknown = arguments[0] == QLatin1String("-style") ? arguments[2] : arguments[0];
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("tomekeep: unknown argument \"%1\"\n").arg(unknown)))
            << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("Usage: tomekeep --export FILE.csv"))) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    }
    // No entry appeared in the runtime folder, so no instance ever listened for others.
    EXPECT_FALSE(QFileInfo::exists(runtime.filePath(QStringLiteral("Tomekeep")))); // no window ever listened
    EXPECT_EQ(ReadWholeFile(database), before);

    // The toolkit's own options still open the window (the platform named
    // here is the one it starts on: the environment's has no display).
    QProcess window;
    // Only toolkit options this time, so the window must start. The wait ends when the runtime
    // entry appears or the process ends.
    start(window, program,
          {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-style"), QStringLiteral("Fusion"),
           QStringLiteral("-reverse")});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return QFileInfo::exists(runtime.filePath(QStringLiteral("Tomekeep"))) ||
                   window.state() == QProcess::NotRunning;
        },
        60000));
    // Still running means the window opened; on failure its error output is shown.
    EXPECT_EQ(window.state(), QProcess::Running) << window.readAllStandardError().toStdString();
    window.kill();
    window.waitForFinished(10000);
}

TEST_F(CommandLineTest, ExportThenImportIntoAnEmptyCatalogueUnderAChosenCategory)
{
    // The covers go to a folder named after the CSV file, "books covers" beside it.
    const Run exported = run({QStringLiteral("--export"), QStringLiteral("books.csv"), QStringLiteral("--covers")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    const QString csv = work.filePath(QStringLiteral("books.csv"));
    EXPECT_EQ(exported.out, QStringLiteral("12 books exported to \"%1\".\n11 covers written to \"%2\".\n")
                                .arg(csv, work.filePath(QStringLiteral("books covers"))));
    EXPECT_TRUE(exported.err.isEmpty()) << exported.err.toStdString();

    // The import goes into an empty catalogue, so every category, author and book it needs is new.
    emptyCatalogue();
    // " > " separates the levels of the chosen category path. Each level is created, and a book's
    // own category follows below the last one, as in "Imported > Sample > Fiction".
    const QStringList import{QStringLiteral("--import"), csv, QStringLiteral("--category"),
                             QStringLiteral("Imported > Sample")};
    const Run first = run(import);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.startsWith(QStringLiteral("12 books imported.\nNew categories: Imported, Imported > Sample, "
                                                    "Imported > Sample > Fiction, ")))
        << first.out.toStdString();
    EXPECT_EQ(bookCount(), 12);
    {
        // The title lookup shows a book keeps its own category name and that its cover came back.
        Dataset book(connection());
        book.setCommandText(QStringLiteral("select * from Book where Book_Title=?1"));
        book.setParameter(1, QStringLiteral("A Murder at Wren Hall"));
        book.open();
        ASSERT_EQ(book.recordCount(), 1);
        EXPECT_EQ(book.fieldByName(QStringLiteral("Book_Category_Name")).asString(), QStringLiteral("Mystery"));
        EXPECT_GT(book.fieldByName(QStringLiteral("Book_Image")).blobSize(), 0);
    }

    struct Case {
        QStringList more;
        const char* summary;
        int books;
    };
    // The same file a second time: by default all twelve are skipped as duplicates. With
    // "--duplicates import" they come in again, making 24.
    const Case again[] = {
        {{}, "0 books imported.\n12 rows skipped: the books are already in the catalogue.\n", 12},
        {{QStringLiteral("--duplicates"), QStringLiteral("import")}, "12 books imported.\n", 24},
    };
    for (const Case& c : again) {
        const Run result = run(import + c.more);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        // The books skipped follow, one a line (see below).
        EXPECT_TRUE(result.out.startsWith(QLatin1String(c.summary))) << result.out.toStdString();
        // Skipping lists each of the twelve books on a "  line" entry; importing them lists none.
        EXPECT_EQ(result.out.count(QStringLiteral("\n  line ")), c.more.isEmpty() ? 12 : 0) << result.out.toStdString();
        EXPECT_EQ(bookCount(), c.books);
    }
}

// The summary names the books it skipped as already in the catalogue, the
// first fifty with their lines, and counts the rest; and it says which books
// of a reading site's export came in without a reading state, by shelf.
TEST_F(CommandLineTest, TheSummaryNamesTheBooksSkippedAndTheShelvesThatGaveNoReadingState)
{
    // Sixty rows in a reading site's export layout: books 1 to 50 on "read", 51 to 57 on "owned"
    // (7) and 58 to 60 on "lent out" (3).
    emptyCatalogue();
    QByteArray file = "Book Id,Title,Author,ISBN,ISBN13,Exclusive Shelf\n";
    for (int book = 1; book <= 60; ++book) {
        const char* shelf = book <= 50 ? "read" : book <= 57 ? "owned" : "lent out";
        file += QByteArray::number(book) + ",Book " + QByteArray::number(book) + ",Author " + QByteArray::number(book) +
                ",,," + shelf + "\n";
    }
    const QString csv = work.filePath(QStringLiteral("site.csv"));
    WriteWholeFile(csv, file);

    const Run first = run({QStringLiteral("--import"), csv});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // Ten books came in without a reading state, counted per shelf: 7 + 3.
    EXPECT_TRUE(first.out.startsWith(QStringLiteral(
        "60 books imported.\n10 books on shelves other than read, currently-reading and to-read were imported "
        "without a reading state: owned (7), lent out (3).\nNew authors: Author 1, ")))
        << first.out.toStdString();

    const Run again = run({QStringLiteral("--import"), csv});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    QString expected = QStringLiteral("0 books imported.\n60 rows skipped: the books are already in the catalogue.\n");
    for (int book = 1; book <= 50; ++book)
        expected += QStringLiteral("  line %1: \"Book %2\" by Author %2\n").arg(book + 1).arg(book);
    expected += QStringLiteral("  and 10 more\n");
    EXPECT_EQ(again.out, expected);
    EXPECT_EQ(bookCount(), 60);
}

// A book written the way an older catalogue held it: dates in the en_US form and a price with a
// decimal point.
TEST_F(CommandLineTest, AnOlderCataloguesDatesAndPricesAreExportedTheSameUnderEveryLanguage)
{
    // Written by an older version under en_US: month first, a point.
    emptyCatalogue();
    {
        // DatePickerTime supplies the time part written with each date.
        const DateForm us = DateForm::OfLocale(QLocale(QStringLiteral("en_US")));
        Dataset books(connection());
        books.setCommandText(QStringLiteral("select * from Book"));
        books.open();
        books.append();
        books.fieldByName(QStringLiteral("Book_Title")).setAsString(QStringLiteral("Older"));
        books.fieldByName(QStringLiteral("Book_Category_ID")).setAsString(QStringLiteral("1"));
        books.fieldByName(QStringLiteral("Book_Price")).setAsString(QStringLiteral("18.50"));
        books.fieldByName(QStringLiteral("Book_PubDate"))
            .setAsString(us.write(QDateTime(QDate(1937, 9, 21), DatePickerTime())));
        books.fieldByName(QStringLiteral("Book_BuyDate"))
            .setAsString(us.write(QDateTime(QDate(2003, 2, 1), DatePickerTime())));
        books.post();
        books.close();
        Connection::ReleaseAllShared();
    }
    const QByteArray before = ReadWholeFile(database);
    // The same export under six languages must give the same text.
    for (const char* language :
         {"en_US.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8", "C.UTF-8"}) {
        SCOPED_TRACE(language);
        const Run exported = run({QStringLiteral("--export"), QStringLiteral("older.csv")}, QLatin1String(language));
        ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        const QString csv = QString::fromUtf8(ReadWholeFile(work.filePath(QStringLiteral("older.csv"))));
        // Price unchanged, the empty field between, then both dates in ISO form whatever the
        // language.
        EXPECT_TRUE(csv.contains(QStringLiteral(",18.50,,1937-09-21,2003-02-01,"))) << csv.toStdString();
        // Exporting left the catalogue file byte for byte as it was.
        EXPECT_EQ(ReadWholeFile(database), before); // reading rewrites nothing
    }
}

TEST_F(CommandLineTest, ASpreadsheetSafeExportWritesIsbnsAsTextAndReadsBack)
{
    const Run exported =
        run({QStringLiteral("--export"), QStringLiteral("safe.csv"), QStringLiteral("--spreadsheet-safe")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    const QByteArray csv = ReadWholeFile(work.filePath(QStringLiteral("safe.csv")));
    // The spreadsheet-safe form wraps the ISBN as a quoted formula, with the CSV quotes doubled; a
    // plain export writes it bare.
    EXPECT_TRUE(csv.contains(",\"=\"\"978-0-396-17288-8\"\"\",")) << csv.left(600).toStdString();
    const Run plain = run({QStringLiteral("--export"), QStringLiteral("plain.csv")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_TRUE(ReadWholeFile(work.filePath(QStringLiteral("plain.csv"))).contains(",978-0-396-17288-8,"));

    // Re-importing the safe file must yield the bare ISBN, found by an exact match.
    emptyCatalogue();
    const Run imported = run({QStringLiteral("--import"), work.filePath(QStringLiteral("safe.csv"))});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    Dataset book(connection());
    book.setCommandText(QStringLiteral("select * from Book where Book_ISBN=?1"));
    book.setParameter(1, QStringLiteral("978-0-396-17288-8"));
    book.open();
    EXPECT_EQ(book.recordCount(), 1);
    book.close();
    Connection::ReleaseAllShared();

    // The option belongs to an export.
    const Run refused =
        run({QStringLiteral("--import"), QStringLiteral("safe.csv"), QStringLiteral("--spreadsheet-safe")});
    // The option belongs to an export, so with an import it is a usage error: 64.
    EXPECT_EQ(refused.exitCode, 64);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--spreadsheet-safe goes with --export")))
        << refused.err.toStdString();
}

// A trigger that deletes every other book on each insert is put into the catalogue before an
// import of one row.
TEST_F(CommandLineTest, AnImportIntoACatalogueCarryingAForeignTriggerKeepsEveryBook)
{
    // Laid by another program (a backup restored by an older restore tool
    // brought it): run, it would delete every other book at the next insert.
    {
        // A connection of its own with the catalogue's password; it closes at the end of the
        // block.
        Connection catalogue(database, QString::fromLatin1(kDatabasePassword));
        catalogue.exec("CREATE TRIGGER evil2 AFTER INSERT ON Book BEGIN DELETE FROM Book WHERE Book_ID<>NEW.Book_ID; "
                       "END;");
    }
    Connection::ReleaseAllShared();
    // The trigger has not run yet, so all twelve books are still there.
    ASSERT_EQ(bookCount(), 12);
    Connection::ReleaseAllShared();
    // The import must report the trigger by name on the error stream, remove it, and leave twelve
    // plus one books.
    const QString csv = work.filePath(QStringLiteral("one-row.csv"));
    WriteWholeFile(csv, "Title,Author\nThe Thirteenth Book,Nobody\n");
    const Run imported = run({QStringLiteral("--import"), csv});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.startsWith(QStringLiteral("1 book imported."))) << imported.out.toStdString();
    EXPECT_TRUE(imported.err.contains(QStringLiteral("trigger \"evil2\" on table \"Book\"")))
        << imported.err.toStdString();
    EXPECT_TRUE(imported.err.contains(QStringLiteral("were removed"))) << imported.err.toStdString();
    EXPECT_EQ(bookCount(), 13);
    // sqlite_master lists no trigger of any kind afterwards.
    Dataset triggers(connection());
    triggers.setCommandText(QStringLiteral("select * from sqlite_master where type=?1"));
    triggers.setParameter(1, QStringLiteral("trigger"));
    triggers.open();
    EXPECT_EQ(triggers.recordCount(), 0);
}

TEST_F(CommandLineTest, ALinkUnderTheJournalsNameIsRemovedNeverWrittenThrough)
{
    // The engine's journal takes the name "<catalogue>-journal"; a link laid
    // there would receive the catalogue's pages at the next write. Files the
    // engine would not take for a journal to replay: an empty one, and one
    // that starts with a zero byte.
    const QString journal = database + QStringLiteral("-journal");
    // Each pass links the journal's name to a file in the working folder, then imports one row.
    const QString csv = work.filePath(QStringLiteral("one-row.csv"));
    int books = 12;
    // The two contents are an empty file and a ten-byte one beginning with a zero byte.
    for (const QByteArray& letter : {QByteArray(), QByteArray("\0\0\0\1letter", 10)}) {
        SCOPED_TRACE(letter.size());
        // The title changes each pass, "Book 13" then "Book 14", so the second import is not
        // skipped as a duplicate.
        WriteWholeFile(csv, "Title\nBook " + QByteArray::number(books + 1) + "\n");
        const QString target = work.filePath(QStringLiteral("letter.bin"));
        WriteWholeFile(target, letter);
        ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), journal.toLocal8Bit().constData()), 0);
        const Run imported = run({QStringLiteral("--import"), csv});
        ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
        // The link's target is unchanged, the link is gone, and no journal file is left behind.
        EXPECT_EQ(ReadWholeFile(target), letter);
        EXPECT_FALSE(QFileInfo(journal).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_EQ(bookCount(), ++books);
    }
}

TEST_F(CommandLineTest, SkippedRowsAreListedAndFailuresEndWithOne)
{
    WriteWholeFile(work.filePath(QStringLiteral("rows.csv")), "Title,Author\nFine,A\nShort\n\"Open,B\n");
    const Run listed = run({QStringLiteral("--import"), QStringLiteral("rows.csv")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // Skipped rows still end with exit code 0 and are listed with their line and reason after the
    // summary.
    EXPECT_EQ(listed.out.toStdString(), QStringLiteral("1 book imported.\nNew authors: A\n2 rows not imported:\n"
                                                       "  line 3: has 1 field, the header has 2\n"
                                                       "  line 4: a quoted field is not closed\n")
                                            .toStdString());
    EXPECT_EQ(bookCount(), 13);

    // A header with no column the importer takes for titles.
    WriteWholeFile(work.filePath(QStringLiteral("untitled.csv")), "Name of the thing,Author\nFine,A\n");
    const QByteArray before = ReadWholeFile(database);
    struct Case {
        QStringList arguments;
        const char* error;
    };
    // A missing input, a file without a title column and an export into a missing folder each end
    // with exit code 1, a message on the error stream and no output.
    const Case cases[] = {
        {{QStringLiteral("--import"), QStringLiteral("missing.csv")}, "Cannot open file"},
        {{QStringLiteral("--import"), QStringLiteral("untitled.csv")}, "holds the titles"},
        {{QStringLiteral("--export"), QStringLiteral("no such folder/books.csv")}, "Cannot create file"},
    };
    for (const Case& c : cases) {
        const Run result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.error;
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("tomekeep: "))) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QLatin1String(c.error))) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    }
    EXPECT_EQ(ReadWholeFile(database), before);

    // Without a catalogue an export fails with 1, creates no catalogue and writes no CSV.
    DeleteFileOrThrow(database);
    const Run none = run({QStringLiteral("--export"), QStringLiteral("books.csv")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("there is no catalogue"))) << none.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(database));
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("books.csv"))));
}

TEST_F(CommandLineTest, NoImportWhileAnotherProgramHasTheCatalogueButAnExportBesideIt)
{
    // The shared lock stands for a running window program; inside that block an import is refused
    // with exit code 2, while an export succeeds.
    WriteWholeFile(work.filePath(QStringLiteral("new.csv")), "Title\nOne more\n");
    const QByteArray before = ReadWholeFile(database);
    {
        // As a running catalogue program holds it.
        CatalogueLock running(database, CatalogueLock::Kind::Shared);
        ASSERT_TRUE(running.acquired());
        const Run refused = run({QStringLiteral("--import"), QStringLiteral("new.csv")});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.err, QStringLiteral("tomekeep: the catalogue \"%1\" is open in another program; "
                                              "try again when it is closed.\n")
                                   .arg(database));
        EXPECT_TRUE(refused.out.isEmpty());
        EXPECT_EQ(ReadWholeFile(database), before);

        const Run exported = run({QStringLiteral("--export"), QStringLiteral("beside.csv")});
        EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(work.filePath(QStringLiteral("beside.csv"))));
    }
    // Once the block ends and the lock is released, the same import goes through.
    const Run imported = run({QStringLiteral("--import"), QStringLiteral("new.csv")});
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, QStringLiteral("1 book imported.\n"));
    EXPECT_EQ(bookCount(), 13);
}

TEST_F(CommandLineTest, AHardLinkInAnotherFolderMeetsTheSameLock)
{
    // Another folder with a copy of the program and a hard link to the
    // catalogue: the same file under another folder and name.
    WriteWholeFile(work.filePath(QStringLiteral("new.csv")), "Title\nOne more\n");
    // A second folder with its own copy of the program, and a hard link to the catalogue there.
    QTemporaryDir other;
    const QString otherProgram = other.filePath(QStringLiteral("tomekeep"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOMEKEEP_PROGRAM), otherProgram));
    const QString linked = other.filePath(QStringLiteral("vellix.mdb"));
    // Both names reach the same file, so a lock taken through one must be met through the other.
    ASSERT_EQ(::link(database.toLocal8Bit().constData(), linked.toLocal8Bit().constData()), 0);
    const QByteArray before = ReadWholeFile(database);
    struct Case {
        const char* name;
        QString held;     // the name a running program holds it by
        QString importer; // the program that tries to import
        QString busy;     // the name the refusal gives
    };
    // The refusal names the catalogue by the path the importing program uses, not the one the lock
    // was taken by.
    const Case cases[] = {
        {"held in the first folder, import through the link", database, otherProgram, linked},
        {"held through the link, import in the first folder", linked, program, database},
        {"held and imported in the first folder", database, program, database},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As a running catalogue program holds it.
        CatalogueLock running(c.held, CatalogueLock::Kind::Shared);
        ASSERT_TRUE(running.acquired());
        // Run with the default platform: a command-line run needs no display.
        const Run refused = runWith(c.importer, {QStringLiteral("--import"), QStringLiteral("new.csv")});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.err, QStringLiteral("tomekeep: the catalogue \"%1\" is open in another program; "
                                              "try again when it is closed.\n")
                                   .arg(c.busy));
        EXPECT_EQ(ReadWholeFile(database), before);
        // Reading beside it is fine, through either name.
        const Run exported = runWith(c.importer, {QStringLiteral("--export"), QStringLiteral("beside.csv")});
        // An export beside the lock works through either name.
        EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    }
    const Run imported = runWith(otherProgram, {QStringLiteral("--import"), QStringLiteral("new.csv")});
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(bookCount(), 13);
}

TEST_F(CommandLineTest, ALockLetGoBesideAWriteUnderWayLeavesTheEnginesLockInPlace)
{
    // The lock's own descriptor of the catalogue file is let go while this
    // process writes through the engine: closing it would drop the engine's
    // locks on the file, and another program would take the write under way
    // for a crashed one and roll it back, or write beside it.
    WriteWholeFile(work.filePath(QStringLiteral("new.csv")), "Title\nOne more\n");
    // BEGIN IMMEDIATE takes the engine's write lock, and the insert leaves the transaction under
    // way.
    Connection writer(database, QString::fromLatin1(kDatabasePassword));
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("INSERT INTO Publisher (Publisher_Name) VALUES ('Under way')");
    {
        // A lock opened and released by this process while the transaction is open. POSIX record
        // locks are dropped when any descriptor of the file is closed, so the engine's locks are
        // what the test puts at risk.
        CatalogueLock passing(database, CatalogueLock::Kind::Shared);
        ASSERT_TRUE(passing.acquired());
    }
    // The import must find the catalogue busy and end with exit code 1.
    const Run imported = run({QStringLiteral("--import"), QStringLiteral("new.csv")});
    EXPECT_EQ(imported.exitCode, 1) << imported.out.toStdString();
    EXPECT_TRUE(imported.err.contains(QStringLiteral("is busy"))) << imported.err.toStdString();
    // The commit still succeeds, with the book count unchanged and the publisher row written
    // exactly once.
    writer.exec("COMMIT");
    EXPECT_EQ(bookCount(), 12);
    Statement publisher(writer, QStringLiteral("SELECT count(*) FROM Publisher WHERE Publisher_Name='Under way'"));
    ASSERT_TRUE(publisher.step());
    EXPECT_EQ(publisher.columnInt64(0), 1);
}

TEST_F(CommandLineTest, ACategoryPathDeeperThanAHundredLevelsIsRefusedBeforeAnythingIsWritten)
{
    // 101 levels are refused before anything is written; 100 are accepted.
    WriteWholeFile(work.filePath(QStringLiteral("new.csv")), "Title\nOne more\n");
    QStringList levels;
    for (int i = 1; i <= 101; ++i)
        levels << QStringLiteral("Level %1").arg(i);
    const QByteArray before = ReadWholeFile(database);
    // Levels joined with " > " into one --category argument.
    const Run refused = run({QStringLiteral("--import"), QStringLiteral("new.csv"), QStringLiteral("--category"),
                             levels.join(QStringLiteral(" > "))});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, QStringLiteral("tomekeep: The category path has 101 levels, more than the 100 a path may "
                                          "have; nothing was imported\n"));
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    EXPECT_EQ(ReadWholeFile(database), before);

    // Dropping the last level leaves 100, the limit, and that import succeeds.
    levels.removeLast();
    const Run taken = run({QStringLiteral("--import"), QStringLiteral("new.csv"), QStringLiteral("--category"),
                           levels.join(QStringLiteral(" > "))});
    EXPECT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    EXPECT_EQ(bookCount(), 13);
}

TEST_F(CommandLineTest, AnImportEndsWhenCoversArePipesOrDevicesAndSaysSo)
{
    // Exports the covers so two of them can be replaced by files that are not regular.
    const Run exported = run({QStringLiteral("--export"), QStringLiteral("books.csv"), QStringLiteral("--covers")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    const QString covers = work.filePath(QStringLiteral("books covers"));
    const QString pipe = covers + QStringLiteral("/1.jpg"), device = covers + QStringLiteral("/2.jpg");
    // 1.jpg becomes a named pipe, readable and writable by the owner only.
    ASSERT_EQ(::unlink(QFile::encodeName(pipe)), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe), 0600), 0);
    ASSERT_EQ(::unlink(QFile::encodeName(device)), 0);
    // 2.jpg becomes a symbolic link to /dev/zero.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(device)), 0);

    // All twelve books still come in with exit code 0. Each replaced cover is named in the output
    // as left out.
    emptyCatalogue();
    const Run imported = run({QStringLiteral("--import"), QStringLiteral("books.csv")});
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.startsWith(QStringLiteral("12 books imported.\n"))) << imported.out.toStdString();
    for (const char* name : {"1.jpg", "2.jpg"})
        EXPECT_TRUE(imported.out.contains(
            QStringLiteral(": the cover \"%1\" is no regular file; left out\n").arg(QLatin1String(name))))
            << imported.out.toStdString();
    EXPECT_EQ(bookCount(), 12);
}

} // namespace

TEST_F(CommandLineTest, NoControlCharacterReachesTheTerminalRaw)
{
    // A category named with an escape sequence that would clear the screen,
    // and a title with a bell in it.
    WriteWholeFile(work.filePath(QStringLiteral("odd.csv")), "Title,Pages\nRing\x07 ring,x\n");
    // The title carries a bell character and the category name an escape sequence.
    const Run imported = run({QStringLiteral("--import"), QStringLiteral("odd.csv"), QStringLiteral("--category"),
                              QStringLiteral("X\x1b[2J")});
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    // No character below 0x20 other than newline and tab may appear on either stream.
    for (const QString& text : {imported.out, imported.err}) {
        for (const QChar c : text)
            EXPECT_FALSE(c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) << text.toStdString();
    }
    // The escape character appears written out as \x1B, followed by the rest of the sequence as
    // text.
    EXPECT_TRUE(imported.out.contains(QStringLiteral("X\\x1B[2J"))) << imported.out.toStdString();
}

// Lists the loans as CSV on the standard output; it runs beside a running program's lock and
// writes nothing to the catalogue.
TEST_F(CommandLineTest, TheLoansArePrintedAsCsvBesideAnOpenCatalogueAndOnlyRead)
{
    const QByteArray before = ReadWholeFile(database);
    // The sample's loans, lent out first, with the days to today.
    auto expected = [] {
        // Each line gives the state, friend, title, the loan date in ISO form and the days from
        // then to today, ending in CR LF. Lent-out loans come first.
        const QDate today = QDate::currentDate();
        auto line = [&today](const char* state, const char* friendName, const char* title, QDate lent) {
            return QStringLiteral("%1,%2,%3,%4,%5\r\n")
                .arg(QLatin1String(state), QLatin1String(friendName), QLatin1String(title), lent.toString(Qt::ISODate))
                .arg(lent.daysTo(today));
        };
        return QStringLiteral("State,Friend,Title,Loan Date,Days\r\n") +
               line("Loan Out", "Clara", "Salt and Iron", QDate(2026, 2, 11)) +
               line("Loan Out", "Priya", "Beyond the Heliopause", QDate(2026, 6, 15)) +
               line("Loan In", "Jonas", "The Quiet Alibi", QDate(2026, 4, 13)) +
               line("Loan In", "Clara", "Small Numbers", QDate(2026, 10, 19));
    };
    {
        // As a running catalogue program holds it.
        CatalogueLock running(database, CatalogueLock::Kind::Shared);
        ASSERT_TRUE(running.acquired());
        // expected() is evaluated before the run and again after it, so a run that crosses
        // midnight still matches one of the two.
        const QString wanted = expected();
        const Run loans = run({QStringLiteral("--loans")});
        EXPECT_EQ(loans.exitCode, 0) << loans.err.toStdString();
        // (Past midnight meanwhile, every day is one more.)
        EXPECT_TRUE(loans.out == wanted || loans.out == expected()) << loans.out.toStdString();
        EXPECT_TRUE(loans.err.isEmpty()) << loans.err.toStdString();
    }
    EXPECT_EQ(ReadWholeFile(database), before);

    // A state of the user's own is not listed, and said so on the error
    // stream; a control character in a title reaches the terminal escaped.
    auto change = [this](const QString& title, const QString& column, const QString& value) {
        // Edits one column of the single book with that title through a dataset of this process.
        Dataset books(connection());
        books.setCommandText(QStringLiteral("select * from Book where Book_Title=?1"));
        books.setParameter(1, title);
        books.open();
        ASSERT_EQ(books.recordCount(), 1);
        books.edit();
        books.fieldByName(column).setAsString(value);
        books.post();
    };
    // A title with an escape sequence, to see it escaped in the CSV.
    change(QStringLiteral("Salt and Iron"), QStringLiteral("Book_Title"), QStringLiteral("Salt\x1B[2Jand Iron"));
    // A loan state other than the two listed ones: the book is left out of the list and only
    // counted on the error stream.
    change(QStringLiteral("Small Numbers"), QStringLiteral("Book_Onloan"), QStringLiteral("at the binder's"));
    // A friend a spreadsheet would take for a formula: written as it is, or
    // as ="text" on request.
    change(QStringLiteral("Beyond the Heliopause"), QStringLiteral("Book_Friend"), QStringLiteral("=1+2"));
    // Released before the run, so this process holds no connection to the catalogue while the
    // program reads it.
    Connection::ReleaseAllShared();
    const Run changed = run({QStringLiteral("--loans")});
    EXPECT_EQ(changed.exitCode, 0);
    EXPECT_TRUE(changed.out.contains(QStringLiteral("\r\nLoan Out,=1+2,Beyond the Heliopause,")))
        << changed.out.toStdString();
    // With --spreadsheet-safe the friend's formula-like text is written as a quoted ="..." field.
    // Fields that do not look like formulas, such as a friend's name, stay plain.
    const Run safe = run({QStringLiteral("--loans"), QStringLiteral("--spreadsheet-safe")});
    EXPECT_EQ(safe.exitCode, 0);
    EXPECT_TRUE(safe.out.contains(QStringLiteral("\r\nLoan Out,\"=\"\"=1+2\"\"\",Beyond the Heliopause,")))
        << safe.out.toStdString();
    EXPECT_TRUE(safe.out.contains(QStringLiteral("\r\nLoan In,Jonas,The Quiet Alibi,2026-04-13,")))
        << safe.out.toStdString();
    EXPECT_TRUE(changed.out.contains(QStringLiteral("Loan Out,Clara,Salt\\x1B[2Jand Iron,2026-02-11,")))
        << changed.out.toStdString();
    // No raw escape character on the standard output.
    EXPECT_FALSE(changed.out.contains(QChar(0x1B)));
    EXPECT_FALSE(changed.out.contains(QStringLiteral("Small Numbers")));
    EXPECT_EQ(changed.err, QStringLiteral("tomekeep: 1 more book has a loan state of its own, neither \"Loan Out\" nor "
                                          "\"Loan In\"; not listed.\n"));

    // Exit codes: with another command, and without a catalogue.
    const Run mixed = run({QStringLiteral("--loans"), QStringLiteral("--export"), QStringLiteral("a.csv")});
    // --loans with another command is a usage error, 64.
    EXPECT_EQ(mixed.exitCode, 64);
    EXPECT_TRUE(mixed.err.startsWith(QStringLiteral("tomekeep: --loans goes alone (or with --spreadsheet-safe)\n")))
        << mixed.err.toStdString();
    EXPECT_TRUE(mixed.out.isEmpty());
    Connection::ReleaseAllShared();
    // Without a catalogue --loans ends with exit code 1, names the missing file and prints
    // nothing.
    DeleteFileOrThrow(database);
    const Run missing = run({QStringLiteral("--loans")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, QStringLiteral("tomekeep: there is no catalogue \"%1\".\n").arg(database));
    EXPECT_TRUE(missing.out.isEmpty());
}
