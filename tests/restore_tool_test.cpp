// The restore tool's window, and the replacement of the catalogue it runs.

#include "catalogue_writer/catalogue_writer.h"
#include "database/catalogue_lock.h"
#include "database/catalogue_replace.h"
#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "restore_tool/mainform.h"
#include "scripted_prompt.h"
#include "test_support.h"
#include "widgets/readable_colour.h"
#include "widgets/header_band.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using RestoreTool::Form_Main;

namespace {

const QString kPassword = QString::fromLatin1(kDatabasePassword);

// Opens the catalogue at `path` with the tests' password and reads the one row of count(*) over
// Book, which tells the 40-book backup apart from the 5-book catalogue.
int CountBooks(const QString& path)
{
    Connection connection(path, kPassword);
    Statement count(connection, QStringLiteral("SELECT count(*) FROM Book"));
    count.step();
    return static_cast<int>(count.columnInt64(0));
}

// A catalogue with `books` books, written under `path`.
void WriteCatalogue(const QString& path, int books)
{
    // The file is removed first, so each call starts with no file at `path`.
    QFile::remove(path);
    GeneratedCatalogue shape;
    shape.books = books;
    shape.categories = 3;
    WriteGeneratedCatalogue(path, shape);
    // Shared connections are let go once the catalogue is written, so no handle the test holds
    // stays open on the file while the tool reads or replaces it.
    Connection::ReleaseAllShared();
}

// A copy of the catalogue `from` under `path`, with these statements run on it.
void WriteAlteredCopy(const QString& from, const QString& path, const char* sql)
{
    // The copy is made byte for byte first, so the result differs from `from` only by what `sql`
    // changes.
    PutFile(path, ReadWholeFile(from));
    {
        Connection connection(path, kPassword);
        connection.exec(sql);
    }
    Connection::ReleaseAllShared();
}

// The tool's window on a program folder of the test's own, with a catalogue
// of 5 books in it and a backup of 40 books beside it.
class RestoreToolTest : public ::testing::Test {
protected:
    RestoreToolTest()
    {
        // Error reports are captioned with the application name, and the refusal tests expect
        // "vellixrdata" there; the destructor sets "Tomekeep" again.
        QCoreApplication::setApplicationName(QStringLiteral("vellixrdata"));
        database = folder.path(QStringLiteral("vellix.mdb"));
        backup = folder.path(QStringLiteral("vellixbk.vlb"));
        WriteCatalogue(database, 5);
        WriteCatalogue(backup, 40);
        // The two files must differ, or every byte-for-byte comparison of catalogue and backup
        // after a restore would pass with no restore done.
        EXPECT_NE(ReadWholeFile(database), ReadWholeFile(backup));
        // A stand-in for the catalogue program beside the tool.
        catalogueProgram = folder.path(QStringLiteral("tomekeep"));
        // A shell script with the owner's execute bit, so the tool can start it; tests compare the
        // path handed to startProgram with this one.
        WriteWholeFile(catalogueProgram, "#!/bin/sh\n");
        EXPECT_TRUE(QFile::setPermissions(catalogueProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    ~RestoreToolTest() override
    {
        // Runs whether or not the test opened the window; tests that loop also call DestroyForms
        // between rounds, so each open builds fresh forms.
        RestoreTool::DestroyForms();
        QCoreApplication::setApplicationName(QStringLiteral("Tomekeep"));
    }

    // Creates the forms, shows the main one, makes it active and waits until it is exposed, so
    // focus checks and key clicks reach it.
    void open()
    {
        RestoreTool::CreateForms();
        Form_Main->show();
        QApplication::setActiveWindow(Form_Main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form_Main));
    }

    // Types a path into the edit and presses "Restore".
    void restoreFrom(const QString& path)
    {
        // The button is clicked rather than Enter pressed in the edit, because Enter in the edit
        // does nothing (the first test checks this).
        Form_Main->Edit_Data->setText(path);
        QTest::mouseClick(Form_Main->Button_Restore, Qt::LeftButton);
    }

    QStringList entries() const { return FolderEntries(folder.path()); }

    // Nothing but what the test put there (and the catalogue program).
    void expectNoLeftovers(QStringList expected)
    {
        // The catalogue program always sits in the folder. Any other name, such as a temporary
        // copy a restore left behind, makes the lists differ.
        expected << QStringLiteral("tomekeep");
        expected.sort();
        EXPECT_EQ(entries(), expected);
    }

    // After a restore from `source` (a full path): the tool said so, started
    // the catalogue program beside it, and closed.
    void expectRestoredAndCatalogueStarted(const QString& source)
    {
        // take() empties the record, so a later restore in the same test starts from nothing. The
        // restore must show exactly two prompts: the message first, then the program start.
        const auto shown = prompt.take();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].kind, QStringLiteral("message"));
        EXPECT_EQ(shown[0].caption, QStringLiteral("Tomekeep"));
        EXPECT_EQ(shown[0].text, QStringLiteral("The catalogue was restored from \"%1\".").arg(source));
        EXPECT_EQ(shown[1].kind, QStringLiteral("program"));
        EXPECT_EQ(shown[1].text, catalogueProgram);
        // A hidden window is how the tool's end shows here.
        EXPECT_FALSE(Form_Main->isVisible());
    }

    TestFolder folder;
    // Built as a member, it is registered as the prompt for the whole test, and at destruction it
    // fails the test for any prompt nobody took or looked at.
    ScriptedPrompt prompt;
    QString database;
    QString backup;
    QString catalogueProgram;
};

} // namespace

TEST_F(RestoreToolTest, TheWindowHoldsItsControlsInTabOrderWithNoDefaultOrCancelButton)
{
    open();
    EXPECT_EQ(Form_Main->objectName(), QStringLiteral("Form_Main"));
    EXPECT_EQ(Form_Main->windowTitle(), QStringLiteral("Tomekeep"));
    // Only the close box is offered, and a minimum size equal to the maximum keeps the window from
    // being resized.
    const Qt::WindowFlags flags = Form_Main->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Form_Main->minimumSize(), Form_Main->maximumSize());

    auto* band = Form_Main->findChild<HeaderBand*>(QStringLiteral("LMDFill1"));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->caption(), QStringLiteral("Tomekeep Data Restore :"));
    const std::pair<const char*, const char*> labels[] = {
        {"Label1", "Waring :"},
        {"Label2", "This operation will delete all quondam data !"},
        {"Label3", "Data File"},
    };
    // Each label is looked up by its object name, and its text is compared exactly.
    for (const auto& [name, text] : labels) {
        auto* label = Form_Main->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromUtf8(text));
    }
    auto* warning = Form_Main->findChild<QLabel*>(QStringLiteral("Label1"));
    // Red, as dark as the window's colour needs to read it.
    const QColor red = warning->palette().color(warning->foregroundRole());
    // Hue 0 is red. The contrast against the label's own background must reach kTextContrast, so
    // the red may not be too light to read.
    EXPECT_EQ(red.hue(), 0);
    EXPECT_GE(ContrastRatio(red, warning->palette().color(warning->backgroundRole())), kTextContrast);
    EXPECT_TRUE(warning->font().bold());
    EXPECT_NE(Form_Main->findChild<QFrame*>(QStringLiteral("Bevel1")), nullptr);

    auto* edit = Form_Main->findChild<QLineEdit*>(QStringLiteral("Edit_Data"));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->text().isEmpty());
    // The edit gets focus when the window opens, but only after some events have been processed,
    // so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    const std::pair<const char*, const char*> buttons[] = {
        {"Button_Find", "Open"}, {"Button_Restore", "Restore"}, {"Button_Cancel", "Cancel"}};
    QWidget* previous = edit;
    // Tab is pressed on the widget checked last, so the order is edit, Open, Restore, Cancel; each
    // button must also carry its text.
    for (const auto& [name, text] : buttons) {
        auto* button = Form_Main->findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(text));
        // Tab goes from one to the next.
        QTest::keyClick(previous, Qt::Key_Tab);
        EXPECT_TRUE(button->hasFocus()) << name;
        previous = button;
    }
    EXPECT_FALSE(Form_Main->Button_Restore->icon().isNull());
    EXPECT_FALSE(Form_Main->Button_Cancel->icon().isNull());

    // Enter in the edit and Escape anywhere do nothing.
    const QByteArray before = ReadWholeFile(database);
    // A valid backup path is typed first, so a restore started by Enter or Escape would show as a
    // changed catalogue or a closed window.
    edit->setFocus();
    edit->setText(backup);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(Form_Main->Button_Cancel, Qt::Key_Escape);
    EXPECT_TRUE(Form_Main->isVisible());
    EXPECT_EQ(ReadWholeFile(database), before);
    // Enter on a button presses it.
    Form_Main->Button_Restore->setFocus();
    // Enter on the focused Restore button restores, unlike Enter in the edit.
    QTest::keyClick(Form_Main->Button_Restore, Qt::Key_Return);
    expectRestoredAndCatalogueStarted(backup);
    EXPECT_EQ(ReadWholeFile(database), ReadWholeFile(backup));
}

TEST_F(RestoreToolTest, OpenPutsTheChosenPathInTheEditAndOffersItAgain)
{
    open();
    Form_Main->Edit_Data->setText(QStringLiteral("typed before"));
    const QString chosen = folder.path(QStringLiteral("some.vlb"));
    // The first click gets `chosen`, and the second gets a cancel (nullopt). Both answers must be
    // used, or the prompt fails the test when it is destroyed.
    prompt.fileAnswers = {chosen, std::nullopt};
    QTest::mouseClick(Form_Main->Button_Find, Qt::LeftButton);
    EXPECT_EQ(Form_Main->Edit_Data->text(), chosen);
    // A cancelled dialog leaves the edit as it was.
    Form_Main->Edit_Data->setText(QStringLiteral("typed after"));
    QTest::mouseClick(Form_Main->Button_Find, Qt::LeftButton);
    EXPECT_EQ(Form_Main->Edit_Data->text(), QStringLiteral("typed after"));

    const auto shown = prompt.take();
    ASSERT_EQ(shown.size(), 2u);
    // Both dialogs ask the same things: suffix vlb, one filter, a file that need not exist, and
    // the program folder as the starting directory.
    for (const auto& dialog : shown) {
        EXPECT_EQ(dialog.kind, QStringLiteral("open"));
        EXPECT_EQ(dialog.request.defaultSuffix, QStringLiteral("vlb"));
        ASSERT_EQ(dialog.request.filters.size(), 1u);
        EXPECT_EQ(dialog.request.filters[0].text, QStringLiteral("Vellix Data File(*.vlb)"));
        EXPECT_EQ(dialog.request.filters[0].patterns, QStringLiteral("*.vlb"));
        EXPECT_FALSE(dialog.request.mustExist);
        EXPECT_EQ(dialog.request.directory, ProgramFolder());
    }
    // The text in the edit ("typed before") is not offered as the file name; only a name chosen in
    // an earlier dialog is.
    EXPECT_TRUE(shown[0].request.fileName.isEmpty());
    EXPECT_EQ(shown[1].request.fileName, chosen); // the name chosen last
    EXPECT_TRUE(Form_Main->isVisible());
}

TEST_F(RestoreToolTest, ABackupReplacesTheCatalogueByteForByteFromAnyCurrentFolder)
{
    // This folder becomes the current directory. A file named "saved" in it means that resolving
    // the typed relative path against the current directory would reach a file instead of the
    // backup.
    QTemporaryDir elsewhere;
    QDir(folder.path()).mkdir(QStringLiteral("saved"));
    const QString typed = QStringLiteral("saved/old books.txt"); // any extension will do
    ASSERT_TRUE(QFile::copy(backup, folder.path(typed)));
    WriteWholeFile(elsewhere.filePath(typed.section(QLatin1Char('/'), 0, 0)), "not this one");

    struct Case {
        const char* name;
        QString path;
        bool catalogueBefore;
    };
    // The last case types a relative path, which the tool must resolve against its program folder;
    // the first two give the absolute path of the backup.
    const Case cases[] = {
        {"picked, over a catalogue", backup, true},
        {"picked, with no catalogue before", backup, false},
        {"typed relative to the tool's folder", typed, true},
    };
    const QString saved = QDir::currentPath();
    // Switched for all cases, so no case depends on the current directory being the program
    // folder.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Either a 5-book catalogue is put back, or there is none, so the restore both replaces a
        // catalogue and creates one.
        if (c.catalogueBefore)
            WriteCatalogue(database, 5);
        else
            QFile::remove(database);
        open();
        restoreFrom(c.path);
        // The message names the full path: for "saved/old books.txt" that is the program folder
        // joined with it, and an absolute path stays as it is.
        expectRestoredAndCatalogueStarted(QDir(folder.path()).absoluteFilePath(c.path));
        EXPECT_EQ(ReadWholeFile(database), ReadWholeFile(backup));
        EXPECT_EQ(CountBooks(database), 40);
        // The connection CountBooks opened is let go before the folder is listed and before the
        // next round replaces the file.
        Connection::ReleaseAllShared();
        expectNoLeftovers({QStringLiteral("saved"), QStringLiteral("vellix.mdb"), QStringLiteral("vellixbk.vlb")});
        RestoreTool::DestroyForms();
    }
    // Nothing was written into the current directory: only the decoy "saved" file is there.
    EXPECT_EQ(FolderEntries(elsewhere.path()), QStringList{QStringLiteral("saved")});
    QDir::setCurrent(saved);
}

TEST_F(RestoreToolTest, EveryRefusalIsReportedAndLeavesTheCatalogueAsItWas)
{
    const QString foreign = folder.path(QStringLiteral("notes.vlb"));
    // 20000 bytes of 'x', which no catalogue file begins with.
    WriteWholeFile(foreign, QByteArray(20000, 'x'));
    const QString otherPassword = folder.path(QStringLiteral("other.vlb"));
    CreateCatalogueFile(otherPassword, QStringLiteral("another password"));
    const QString plain = folder.path(QStringLiteral("plain.vlb"));
    CreateCatalogueFile(plain, QString());
    const QString missingTable = folder.path(QStringLiteral("three.vlb"));
    // An empty file opened with CreateSchema gets only Book and Category, so the tool's check for
    // the catalogue's tables finds one missing.
    WriteWholeFile(missingTable, QByteArray());
    {
        Connection connection(missingTable, kPassword, Connection::Mode::CreateSchema);
        connection.exec("CREATE TABLE Book (Book_ID INTEGER PRIMARY KEY, Book_Title TEXT);"
                        "CREATE TABLE Category (Category_ID INTEGER PRIMARY KEY, Category_Name TEXT);");
    }
    // The backup cut short: the first pages only.
    const QString cut = folder.path(QStringLiteral("cut.vlb"));
    // The first half of the backup's bytes, which cuts the file partway through its pages.
    WriteWholeFile(cut, ReadWholeFile(backup).left(ReadWholeFile(backup).size() / 2));
    // Schema objects the program never makes, laid on a backup by another
    // program: the first would delete every other book at the next import.
    const QString trigger = folder.path(QStringLiteral("trigger.vlb"));
    WriteAlteredCopy(backup, trigger,
                     "CREATE TRIGGER evil2 AFTER INSERT ON Book BEGIN DELETE FROM Book WHERE Book_ID<>NEW.Book_ID; END;");
    const QString view = folder.path(QStringLiteral("view.vlb"));
    WriteAlteredCopy(backup, view, "CREATE VIEW Books AS SELECT * FROM Book;");
    const QString index = folder.path(QStringLiteral("index.vlb"));
    WriteAlteredCopy(backup, index, "CREATE INDEX Title_Index ON Book (Book_Title);");
    const QString ourIndexOtherwise = folder.path(QStringLiteral("our index.vlb"));
    // Same name as an index of the catalogue but built otherwise, unique and over two columns, so
    // the check must compare how an index is made, not only its name.
    WriteAlteredCopy(backup, ourIndexOtherwise,
                     "DROP INDEX Book_Onloan_Index; CREATE UNIQUE INDEX Book_Onloan_Index ON Book (Book_ID, Book_Onloan);");
    const QString table = folder.path(QStringLiteral("table.vlb"));
    WriteAlteredCopy(backup, table, "CREATE TABLE Notes (Text TEXT);");
    // A folder whose name looks like a backup file.
    QDir(folder.path()).mkdir(QStringLiteral("a folder.vlb"));
    // A file of 4 GB that takes no room on disk: it must be turned away
    // before anything is copied (the limit would make a copy fail otherwise).
    const QString sparse = folder.path(QStringLiteral("sparse.vlb"));
    // An empty file grown to 4 << 30 = 4294967296 bytes by truncate, so its length is 4 GiB while
    // it holds no data blocks.
    PutFile(sparse, QByteArray());
    ASSERT_EQ(::truncate(sparse.toLocal8Bit().constData(), 4ll << 30), 0);
    Connection::ReleaseAllShared();

    struct Case {
        const char* name;
        QString typed;
        QString expected; // in the report
        // Each case's arrange returns an owner whose release undoes the setup; the default owns
        // nothing.
        std::function<std::shared_ptr<void>()> arrange = [] { return std::shared_ptr<void>(); };
    };
    // One report covers foreign files, other or no passwords, cut files and the oversized sparse
    // file, because the tool does not tell these apart.
    const QString notBackup = QStringLiteral("it is not a catalogue backup, or it has another password");
    const Case cases[] = {
        {"empty", QString(), QStringLiteral("Type the path of a backup file")},
        {"no such file", QStringLiteral("nowhere.vlb"), QStringLiteral("does not exist")},
        {"blanks around a name", QStringLiteral(" vellixbk.vlb"), QStringLiteral("does not exist")},
        {"a folder", QStringLiteral("a folder.vlb"), QStringLiteral("is not a file")},
        {"not a catalogue", foreign, notBackup},
        {"another password", otherPassword, notBackup},
        {"no password", plain, notBackup},
        {"tables missing", missingTable, QStringLiteral("has no table")},
        {"cut short", cut, notBackup},
        {"a trigger", trigger, QStringLiteral("holds what no catalogue of this program holds (trigger \"evil2\" on table "
                                              "\"Book\")")},
        {"a view", view, QStringLiteral("(view \"Books\")")},
        {"an index of its own", index, QStringLiteral("(index \"Title_Index\" on table \"Book\")")},
        {"an index of ours made otherwise", ourIndexOtherwise,
         QStringLiteral("(index \"Book_Onloan_Index\" on table \"Book\")")},
        {"a table of its own", table, QStringLiteral("(table \"Notes\")")},
        {"huge and sparse", sparse, notBackup, [] { return std::make_shared<FileSizeLimit>(1 << 20); }},
        {"a catalogue program is running on it", backup, QStringLiteral("in use by a running catalogue program"),
         [&] { return std::make_shared<CatalogueLock>(database, CatalogueLock::Kind::Shared); }},
        {"the catalogue is read-only", backup, QStringLiteral("is read-only"),
         [&] {
             QFile::setPermissions(database, QFile::ReadOwner | QFile::ReadGroup);
             return std::shared_ptr<void>(nullptr, [&](void*) {
                 QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
             });
         }},
    };
    // Snapshots taken before the first refusal; after every case the catalogue's bytes and the
    // folder's names must match them.
    const QByteArray before = ReadWholeFile(database);
    const QStringList names = entries();
    open();
    // All cases share one window, which also checks that a refusal leaves the tool ready for the
    // next try.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The lock, size limit or read-only mode lasts only through the restore; it is
            // released at the end of the block, before the catalogue is read back.
            const auto state = c.arrange();
            restoreFrom(c.typed);
        }
        const auto shown = prompt.take();
        // Exactly one error and nothing else, so no success message, and no program is started.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, QStringLiteral("error"));
        EXPECT_EQ(shown[0].caption, QStringLiteral("vellixrdata"));
        EXPECT_TRUE(shown[0].text.contains(c.expected)) << shown[0].text.toStdString();
        EXPECT_TRUE(Form_Main->isVisible());
        EXPECT_EQ(Form_Main->Edit_Data->text(), c.typed); // left to correct
        EXPECT_EQ(ReadWholeFile(database), before);
        // An unchanged listing means no temporary copy was left behind.
        EXPECT_EQ(entries(), names);
    }
    // After all refusals the catalogue still opens with its 5 books.
    EXPECT_EQ(CountBooks(database), 5);
}

TEST_F(RestoreToolTest, OnlyTheBackupsOwnPagesAreRestoredNotWhatIsPaddedPastThem)
{
    // Zeros past the last page, as a backup padded out to gigabytes: the
    // catalogue gets the pages its catalogue uses, and works.
    const QByteArray pages = ReadWholeFile(backup);
    const QString padded = folder.path(QStringLiteral("padded.vlb"));
    // 3 << 20 = 3145728 zero bytes are appended after the backup's own bytes.
    PutFile(padded, pages + QByteArray(3 << 20, '\0'));
    open();
    restoreFrom(padded);
    expectRestoredAndCatalogueStarted(padded);
    // The catalogue is exactly as long as the unpadded backup, so the zeros were not copied.
    EXPECT_EQ(QFileInfo(database).size(), pages.size());
    EXPECT_EQ(ReadWholeFile(database), pages);
    EXPECT_EQ(CountBooks(database), 40);
    {
        Connection connection(database, kPassword);
        // integrity_check returns a single row "ok" when the database is sound.
        Statement check(connection, QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.columnBytes(0), QByteArray("ok"));
    }
    Connection::ReleaseAllShared();
    expectNoLeftovers({QStringLiteral("padded.vlb"), QStringLiteral("vellix.mdb"), QStringLiteral("vellixbk.vlb")});
}

TEST_F(RestoreToolTest, WhatTheEngineKeepsInAProgramsOwnBackupIsNoReasonToRefuseIt)
{
    // Statistics of the engine's own (ANALYZE), and a catalogue of an older
    // layout (keys without AUTOINCREMENT, so no counter table).
    const QString analysed = folder.path(QStringLiteral("analysed.vlb"));
    WriteAlteredCopy(backup, analysed, "ANALYZE;");
    const QString older = folder.path(QStringLiteral("older.vlb"));
    WriteWholeFile(older, QByteArray());
    {
        Connection connection(older, kPassword, Connection::Mode::CreateSchema);
        QString schema = CatalogueSchemaSql();
        // Every " AUTOINCREMENT" is removed from the schema text before it is run on the empty
        // file.
        schema.remove(QStringLiteral(" AUTOINCREMENT"));
        connection.exec(schema.toUtf8().constData());
    }
    Connection::ReleaseAllShared();
    // Both files must be accepted and copied unchanged, even though each holds schema the
    // program's own writer does not make.
    for (const QString& source : {analysed, older}) {
        SCOPED_TRACE(source.toStdString());
        open();
        restoreFrom(source);
        expectRestoredAndCatalogueStarted(source);
        EXPECT_EQ(ReadWholeFile(database), ReadWholeFile(source));
        // The forms are destroyed so the next round's open starts a new window.
        RestoreTool::DestroyForms();
    }
}

TEST_F(RestoreToolTest, ACopyThatFailsPartWayLeavesNoPartialCatalogue)
{
    const QByteArray before = ReadWholeFile(database);
    // The backup must be larger than the limit, or the copy would finish under it and nothing
    // would fail.
    ASSERT_GT(ReadWholeFile(backup).size(), 8192);
    open();
    {
        // Writes past 8192 bytes fail only while this limit is in scope, which is the restore
        // alone.
        const FileSizeLimit limit(8192); // the disk fills up half-way
        restoreFrom(backup);
    }
    const QStringList errors = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    // The report carries the system text for EFBIG, the error a write past the size limit gets.
    EXPECT_TRUE(errors[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << errors[0].toStdString();
    EXPECT_EQ(ReadWholeFile(database), before);
    // The failed copy leaves no temporary file behind, and the old catalogue keeps its bytes.
    expectNoLeftovers({QStringLiteral("vellix.mdb"), QStringLiteral("vellixbk.vlb")});
    EXPECT_TRUE(Form_Main->isVisible());
    // The error is taken out so the second restore's check sees only its own two prompts.
    prompt.take();

    // With room again, the same restore goes through.
    restoreFrom(backup);
    expectRestoredAndCatalogueStarted(backup);
    EXPECT_EQ(ReadWholeFile(database), ReadWholeFile(backup));
}

TEST_F(RestoreToolTest, AJournalTheOldCatalogueLeftIsRemovedSoItIsNeverReplayedIntoTheNewOne)
{
    // A journal beside the old file, as a catalogue program that crashed
    // mid-write leaves it.
    const QString journal = database + QStringLiteral("-journal");
    // The journal holds the first 4096 bytes of the old catalogue.
    PutFile(journal, ReadWholeFile(database).left(4096));
    open();
    restoreFrom(backup);
    expectRestoredAndCatalogueStarted(backup);
    // The journal must be gone, or opening the restored file could apply the old catalogue's pages
    // to it.
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_EQ(ReadWholeFile(database), ReadWholeFile(backup));
    // Opening the result shows the 40 books of the backup, not the 5 of the old catalogue.
    EXPECT_EQ(CountBooks(database), 40);
}

TEST_F(RestoreToolTest, ALinkNamedLikeTheCatalogueIsFollowedAndStays)
{
    QTemporaryDir store;
    const QString real = store.filePath(QStringLiteral("books.mdb"));
    // The catalogue moves into another folder, and a link under its old name points to it.
    ASSERT_TRUE(QFile::rename(database, real));
    ASSERT_EQ(::symlink(real.toLocal8Bit().constData(), database.toLocal8Bit().constData()), 0);
    // The target gets mode 0600, which the restore must carry over.
    QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner);

    open();
    // A bare name is resolved against the program folder, so the message names the full backup
    // path.
    restoreFrom(QStringLiteral("vellixbk.vlb"));
    expectRestoredAndCatalogueStarted(backup);
    // The link stays a link to the same target; the new bytes went into the target.
    EXPECT_TRUE(QFileInfo(database).isSymLink());
    EXPECT_EQ(QFileInfo(database).symLinkTarget(), real);
    EXPECT_EQ(ReadWholeFile(real), ReadWholeFile(backup));
    // The replaced file keeps the permissions the old one had.
    struct stat info {};
    ASSERT_EQ(::stat(real.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // No temporary file is left beside the target.
    EXPECT_EQ(FolderEntries(store.path()), QStringList{QStringLiteral("books.mdb")});
}

TEST_F(RestoreToolTest, ARestoredCatalogueIsANewFileOfTheUsersAndOldLeftoversGo)
{
    // What a restore killed half-way left, and a file of the user's that
    // only looks alike.
    const QString leftover = folder.path(QStringLiteral("vellix.mdb.Ab3dE9.restore"));
    const QString alike = folder.path(QStringLiteral("vellix.mdb.restore"));
    // With umask 022 the new file gets 0666 & ~022 = 0644; with 077 it gets 0600.
    for (const mode_t umask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(umask);
        // The previous round's forms are destroyed before new ones are built.
        RestoreTool::DestroyForms();
        open();
        PutFile(leftover, "half a copy");
        PutFile(alike, "the user's");
        // With no old catalogue there is no mode to copy, so the new file's mode comes from the
        // umask.
        ASSERT_TRUE(QFile::remove(database)); // none was there
        // The umask is changed only around the restore and is set back before the checks.
        const mode_t saved = ::umask(umask);
        restoreFrom(backup);
        ::umask(saved);
        expectRestoredAndCatalogueStarted(backup);
        EXPECT_EQ(ReadWholeFile(database), ReadWholeFile(backup));
        struct stat info {};
        ASSERT_EQ(::stat(database.toLocal8Bit().constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~umask);
        EXPECT_FALSE(QFileInfo::exists(leftover));
        EXPECT_EQ(ReadWholeFile(alike), QByteArray("the user's"));
    }
}

TEST_F(RestoreToolTest, ACatalogueProgramThatCannotBeStartedIsReportedAfterTheRestore)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int reason;
    };
    // "missing" arranges nothing after the clean-up below, so the program file is simply absent
    // and the start fails with ENOENT.
    const Case cases[] = {
        {"missing", [] {}, ENOENT},
        {"not executable",
         [&] {
             WriteWholeFile(catalogueProgram, "#!/bin/sh\n");
             QFile::setPermissions(catalogueProgram, QFile::ReadOwner | QFile::WriteOwner);
         },
         EACCES},
        {"a folder", [&] { QDir(folder.path()).mkdir(QStringLiteral("tomekeep")); }, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program file and a folder of the same name are both removed, so each case's arrange
        // starts from neither.
        QFile::remove(catalogueProgram);
        QDir(folder.path()).rmdir(QStringLiteral("tomekeep"));
        // A fresh 5-book catalogue each round, so every round's restore has something to change.
        WriteCatalogue(database, 5);
        c.arrange();
        open();
        restoreFrom(backup);
        const auto shown = prompt.take();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].kind, QStringLiteral("message"));
        EXPECT_EQ(shown[0].text, QStringLiteral("The catalogue was restored from \"%1\".").arg(backup));
        EXPECT_EQ(shown[1].kind, QStringLiteral("error"));
        EXPECT_EQ(shown[1].caption, QStringLiteral("vellixrdata"));
        // The error names the program path, the system's reason, and that the restore still holds.
        for (const QString& part : {catalogueProgram, QString::fromLocal8Bit(std::strerror(c.reason)),
                                    QStringLiteral("The catalogue was restored all the same")})
            EXPECT_TRUE(shown[1].text.contains(part)) << shown[1].text.toStdString();
        // The restore stands, and the tool's work is done.
        EXPECT_EQ(ReadWholeFile(database), ReadWholeFile(backup));
        EXPECT_FALSE(Form_Main->isVisible());
        RestoreTool::DestroyForms();
    }
}

TEST_F(RestoreToolTest, CancelAndTheCloseBoxChangeNothing)
{
    const QByteArray before = ReadWholeFile(database);
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        open();
        Form_Main->Edit_Data->setText(backup);
        if (closeBox)
            Form_Main->close();
        else
            QTest::mouseClick(Form_Main->Button_Cancel, Qt::LeftButton);
        EXPECT_FALSE(Form_Main->isVisible());
        EXPECT_EQ(ReadWholeFile(database), before);
        // No prompt at all: no message, no error, no program start.
        EXPECT_TRUE(prompt.shown().empty());
        RestoreTool::DestroyForms();
    }
}

namespace {

// The section of a document from `from` to the next `to`, its blanks and
// line breaks made single spaces.
QString DocumentSection(const char* document, const QString& from, const QString& to)
{
    // Documents are read from the source tree named by TOMEKEEP_SOURCE_DIR.
    QFile file(QStringLiteral(TOMEKEEP_SOURCE_DIR "/") + QLatin1String(document));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << document;
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype start = text.indexOf(from);
    EXPECT_GE(start, 0) << document;
    // The search for `to` starts after `from`, so a `to` that also begins `from` (such as "<h2")
    // does not end the section at its own heading.
    const qsizetype end = text.indexOf(to, start + from.size());
    // With no later `to`, the section runs to the end. simplified() joins wrapped lines, so
    // phrases split across lines in the document still match.
    return text.mid(start, end < 0 ? -1 : end - start).simplified();
}

} // namespace

// The README and the user guide say what the tool does at each of its ends:
// whether it starts the catalogue program or leaves that to the user.
TEST_F(RestoreToolTest, TheDocumentsSayWhenTheToolStartsTheCatalogueProgram)
{
    const QString readme =
        DocumentSection("README.md", QStringLiteral("## Backup and restore"), QStringLiteral("\n## "));
    const QString guide =
        DocumentSection("docs/vellixhelp.html", QStringLiteral("<h2 id=\"backup\">"), QStringLiteral("<h2"));
    struct Case {
        const char* name;
        std::function<void()> act;
        bool started;
        const char* readme;
        const char* guide;
    };
    // Each case pairs what the tool does at one of its ends with the sentence the README and the
    // guide must each contain about it.
    const Case cases[] = {
        {"restored", [&] { restoreFrom(backup); }, true,
         "then starts the `tomekeep` beside it on the restored catalogue and closes",
         "then starts Tomekeep again on the restored catalogue and closes; you need not start it yourself"},
        {"refused", [&] { restoreFrom(QStringLiteral("nowhere.vlb")); }, false,
         "the tool then stays open with the path as typed, to correct or to cancel, and starts nothing",
         "the tool stays open to correct the path or to cancel, and Tomekeep is not started"},
        {"cancelled", [&] { QTest::mouseClick(Form_Main->Button_Cancel, Qt::LeftButton); }, false,
         "\"Cancel\" or the close box end the tool without a restore and without starting `tomekeep`: start it "
         "yourself",
         "\"Cancel\" or the close box end the tool without restoring anything and without starting Tomekeep: start "
         "it yourself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        c.act();
        bool started = false;
        // Started means some prompt was a program start of the catalogue program beside the tool.
        for (const auto& shown : prompt.take())
            started = started || (shown.kind == QStringLiteral("program") && shown.text == catalogueProgram);
        EXPECT_EQ(started, c.started);
        EXPECT_TRUE(readme.contains(QLatin1String(c.readme))) << readme.toStdString();
        EXPECT_TRUE(guide.contains(QLatin1String(c.guide))) << guide.toStdString();
        // The forms are destroyed so the next case opens a new window, even after a restore has
        // hidden this one.
        RestoreTool::DestroyForms();
    }
    // What becomes of the catalogue the window has open.
    EXPECT_TRUE(readme.contains(QStringLiteral("closes its window, which ends `tomekeep` and lets go of the open "
                                               "catalogue")))
        << readme.toStdString();
    EXPECT_TRUE(guide.contains(QStringLiteral("and closes its window, which lets go of the open catalogue")))
        << guide.toStdString();
}

TEST(BackupCatalogueFileTest, ACopyThroughALinkAndARelativeName)
{
    TestFolder folder;
    QTemporaryDir store;
    // The real catalogue lives in another folder, reached only through a link named vellix.mdb in
    // the test folder.
    const QString real = store.filePath(QStringLiteral("books.mdb"));
    CreateCatalogueFile(real, kPassword);
    ASSERT_EQ(
        ::symlink(real.toLocal8Bit().constData(), folder.path(QStringLiteral("vellix.mdb")).toLocal8Bit().constData()),
        0);
    // Relative names are read and written in the test folder, as the reads through folder.path
    // show, and the link is followed to the real file.
    BackupCatalogueFile(QStringLiteral("vellix.mdb"), QStringLiteral("copy.vlb"), kPassword);
    EXPECT_EQ(ReadWholeFile(folder.path(QStringLiteral("copy.vlb"))), ReadWholeFile(real));
    // A missing source throws FileError.
    EXPECT_THROW(BackupCatalogueFile(QStringLiteral("missing.mdb"), QStringLiteral("copy.vlb"), kPassword), FileError);
    // The earlier copy.vlb is left as it was.
    EXPECT_EQ(ReadWholeFile(folder.path(QStringLiteral("copy.vlb"))), ReadWholeFile(real));
}
