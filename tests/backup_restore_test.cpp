// The main window's "Backup Data" and "Restore Data" commands.

#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "main_window/cover_shelf.h"
#include "main_window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// Gives the file-system identity of the file at the path, so a test can tell the file the program
// has open from another one put under the same name, whatever their bytes.
ino_t InodeOf(const QString& path)
{
    struct stat info {};
    ::stat(path.toLocal8Bit().constData(), &info);
    return info.st_ino;
}

class BackupRestoreTest : public MainWindowFixture {
protected:
    // Three books filed under the root category are stored before the forms are created, so the
    // window lists them from its first showing.
    void SetUp() override
    {
        makeCatalogue();
        for (const char* title : {"Atlas", "Bestiary", "Chronicle"})
            AddBookIn(QString::fromUtf8(title), 1, QStringLiteral("All Category"));
        createForms();
        // The catalogue file in the test folder; every successful backup is compared with its
        // bytes.
        database = folder.path(QStringLiteral("vellix.mdb"));
        // The list's first page has asked the cover shelf for its covers
        // and they are read: no reader of the window's own touches the
        // catalogue after a test has set it up.
        list()->iconView()->viewport()->grab();
        // Waiting until the shelf has no pending covers keeps a background read from touching or
        // holding the catalogue while a test copies, locks or compares it.
        EXPECT_TRUE(QTest::qWaitFor([] { return Form_Main->Panel_Book->Covers()->pendingCount() == 0; }));
    }

    QByteArray catalogueBytes() const { return ReadWholeFile(database); }

    // "Backup Data" with the save dialog answering `answer`.
    void backUp(const std::optional<QString>& answer)
    {
        // The next file dialog takes its answer from the front of this queue; std::nullopt answers
        // as if the dialog were cancelled.
        prompt.fileAnswers.push_back(answer);
        action("BackupDate1")->trigger();
    }

    // "Restore Data" with the question answered `yes`.
    void restore(bool yes)
    {
        // Queued before the command runs, because the command asks its question at once and takes
        // the first queued answer.
        prompt.questionAnswers.push_back(yes);
        action("RestoreDate1")->trigger();
    }

    // A stand-in for the restore tool beside the program.
    QString placeTool(QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
    {
        // The restore command is expected to start the program at exactly this path, as the test
        // of the Yes answer checks against the returned path.
        const QString tool = folder.path(QStringLiteral("vellixrdata"));
        // Only a shell header, so the file can be run whenever its permissions allow it.
        WriteWholeFile(tool, "#!/bin/sh\n");
        // Callers pass permissions without the execute bit to get a tool that cannot be started.
        EXPECT_TRUE(QFile::setPermissions(tool, permissions));
        return tool;
    }

    QString database;
};

} // namespace

TEST_F(BackupRestoreTest, BackupIsAByteCopyUnderTheChosenNameAndTheDialogIsSetUpAnewEachTime)
{
    const QString first = folder.path(QStringLiteral("first.vlb"));
    // The second backup goes to another folder and over an existing file, so the dialog must start
    // from the program folder and the default name again, not from the last choice.
    QDir(folder.path()).mkdir(QStringLiteral("elsewhere"));
    const QString second = folder.path(QStringLiteral("elsewhere/second.vlb"));
    WriteWholeFile(second, "an older file under that name");

    backUp(first);
    backUp(second); // the dialog has asked before accepting an existing name
    EXPECT_EQ(ReadWholeFile(first), catalogueBytes());
    EXPECT_EQ(ReadWholeFile(second), catalogueBytes());

    // take() hands back every prompt shown so far and clears the record, so later checks see only
    // new prompts.
    const auto requests = prompt.take();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& shown : requests) {
        EXPECT_EQ(shown.kind, QStringLiteral("save"));
        const FileDialogRequest& request = shown.request;
        EXPECT_TRUE(request.title.isEmpty());                        // the platform's own title
        EXPECT_EQ(request.fileName, QStringLiteral("vellixbk.vlb")); // not the name chosen before
        EXPECT_EQ(request.directory, ProgramFolder());
        EXPECT_EQ(request.defaultSuffix, QStringLiteral("vlb"));
        ASSERT_EQ(request.filters.size(), 1u);
        EXPECT_EQ(request.filters[0].text, QStringLiteral("Vellix Data File (*.vlb)"));
        EXPECT_EQ(request.filters[0].patterns, QStringLiteral("*.vlb"));
        EXPECT_TRUE(request.confirmOverwrite);
    }
    // Nothing is left beside the backups.
    EXPECT_EQ(FolderEntries(folder.path(QStringLiteral("elsewhere"))), QStringList{QStringLiteral("second.vlb")});
}

TEST_F(BackupRestoreTest, ABackupSaysInTheStatusBarWhereItWentAndHowBigItIs)
{
    // German groups thousands with a point, so a size over 1000 shows a separator a plain number
    // would not have.
    const DefaultLocale german("de_DE");
    auto* bar = Form_Main->findChild<QStatusBar*>(QStringLiteral("StatusBar_Main"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->currentMessage().isEmpty());
    const QString backup = folder.path(QStringLiteral("saved books.vlb"));
    backUp(backup);
    prompt.take();
    const qint64 size = QFileInfo(backup).size();
    ASSERT_GT(size, 1000); // the size shows a group separator
    EXPECT_EQ(bar->currentMessage(),
              QStringLiteral("The catalogue was backed up to \"%1\" (%2 bytes).")
                  .arg(QDir::toNativeSeparators(backup), QLocale(QLocale::German).toString(size)));

    // Cancelled, nothing changes; failed, no word of success stays behind.
    const QString shown = bar->currentMessage();
    // A cancelled dialog must leave the earlier message standing.
    backUp(std::nullopt);
    EXPECT_EQ(bar->currentMessage(), shown);
    {
        // The limit holds only inside this block, so the backup written there fails part way and
        // later writes are free again.
        const FileSizeLimit limit(4096);
        backUp(folder.path(QStringLiteral("second.vlb")));
    }
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    prompt.take();
    // After a failed backup the status bar is empty, so the earlier success message no longer
    // stands.
    EXPECT_TRUE(bar->currentMessage().isEmpty());
}

TEST_F(BackupRestoreTest, CancellingTheBackupCopiesNothing)
{
    const QStringList before = FolderEntries(folder.path());
    backUp(std::nullopt);
    EXPECT_EQ(FolderEntries(folder.path()), before);
    // One save dialog and nothing else was shown, so cancelling raises no error either.
    EXPECT_EQ(prompt.texts(QStringLiteral("save")).size(), 1);
}

TEST_F(BackupRestoreTest, TheSaveDialogOpensInTheProgramFolderAndAddsVlbToABareName)
{
    backUp(std::nullopt);
    const FileDialogRequest request = prompt.take().at(0).request;

    // Qt's own dialog, set up as the real prompt sets it up from the request.
    QFileDialog dialog;
    // The request is applied to a real QFileDialog, so the checks see what a user would see rather
    // than the request's fields.
    ConfigureFileDialog(dialog, request, QFileDialog::AcceptSave);
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    // Qt appends the pattern to a filter's text, so the pattern shows twice in the filter name.
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("Vellix Data File (*.vlb) (*.vlb)")});
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("vellixbk.vlb"));
    name->setText(QStringLiteral("mine"));
    static_cast<QDialog&>(dialog).accept(); // as the Save button does
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    // The bare name typed gets the request's default suffix when the dialog accepts.
    EXPECT_EQ(QFileInfo(dialog.selectedFiles()[0]).fileName(), QStringLiteral("mine.vlb"));
}

TEST_F(BackupRestoreTest, AFailedCopyIsReportedAndTheOlderBackupUnderThatNameSurvives)
{
    const QString backup = folder.path(QStringLiteral("vellixbk.vlb"));
    WriteWholeFile(backup, "last week's backup");
    // The catalogue must be bigger than the limit, else the copy would finish before the limit
    // bites.
    ASSERT_GT(catalogueBytes().size(), 4096);
    {
        const FileSizeLimit limit(4096); // the disk fills up half-way
        backUp(backup);
    }
    const QStringList errors = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(backup)) << errors[0].toStdString();
    // The report carries both the target path and the system text for EFBIG, the error a write
    // past the size limit gets.
    EXPECT_TRUE(errors[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << errors[0].toStdString();
    EXPECT_EQ(prompt.shown().back().caption, QStringLiteral("Tomekeep"));
    EXPECT_EQ(ReadWholeFile(backup), QByteArray("last week's backup"));
    // No file named after the backup with a further suffix is left, so whatever partial copy the
    // failed backup wrote is gone.
    EXPECT_FALSE(FolderEntries(folder.path()).join(QLatin1Char(' ')).contains(QStringLiteral("vellixbk.vlb.")));
    EXPECT_TRUE(Form_Main->isVisible());
}

TEST_F(BackupRestoreTest, NoBackupWhileTheCatalogueIsNotConsistentOnDisk)
{
    const QString backup = folder.path(QStringLiteral("vellixbk.vlb"));
    struct Case {
        const char* name;
        // The shared_ptr's deleter runs when it is released, even around a null pointer, which
        // undoes the arrangement at the end of the inner block.
        std::function<std::shared_ptr<void>()> arrange; // undone when the result goes
    };
    const Case cases[] = {
        {"a journal beside the catalogue",
         [&]() -> std::shared_ptr<void> {
             // A journal file beside the catalogue marks a write not yet finished, so the
             // catalogue file alone would not be whole.
             PutFile(database + QStringLiteral("-journal"), "journal");
             return std::shared_ptr<void>(nullptr,
                                          [&](void*) { QFile::remove(database + QStringLiteral("-journal")); });
         }},
        {"a write of this program under way",
         []() -> std::shared_ptr<void> { return std::make_shared<Transaction>(CatalogueConnectionString()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten for each case, so the check after it proves this case left the older backup as
        // it was.
        WriteWholeFile(backup, "the backup before");
        {
            const auto state = c.arrange();
            backUp(backup);
        }
        const QStringList errors = prompt.texts(QStringLiteral("error"));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("no backup was made"))) << errors[0].toStdString();
        EXPECT_EQ(ReadWholeFile(backup), QByteArray("the backup before"));
        prompt.take();
    }
    // Once the catalogue is whole again, the backup is made.
    backUp(backup);
    EXPECT_EQ(ReadWholeFile(backup), catalogueBytes());
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
}

TEST_F(BackupRestoreTest, TheWindowGoesOnShowingItIsBusyWhileTheCopyWaitsAndTheCopyThenComesThrough)
{
    const QString backup = folder.path(QStringLiteral("vellixbk.vlb"));
    const QByteArray bytes = catalogueBytes();
    // Another program holds the catalogue: the copy waits for it.
    auto holder = std::make_unique<Connection>(database, QLatin1String(kDatabasePassword));
    holder->exec("BEGIN EXCLUSIVE");
    struct During {
        bool fired = false, barShown = false, busyCursor = false, noCopyYet = false;
    } during;
    // The timer fires inside backUp(), which proves events are handled while the copy waits; it
    // records the busy signs, then rolls back so the copy can go on.
    QTimer::singleShot(100, [&] {
        during.fired = true;
        during.barShown = Form_Main->Panel_Book->ProgressBar_Temp->isVisible();
        during.busyCursor = QApplication::overrideCursor() != nullptr;
        during.noCopyYet = !QFileInfo::exists(backup);
        holder->exec("ROLLBACK");
    });
    backUp(backup);
    EXPECT_TRUE(during.fired);
    EXPECT_TRUE(during.barShown);
    EXPECT_TRUE(during.busyCursor);
    EXPECT_TRUE(during.noCopyYet);
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
    prompt.take();
    // Byte-equal to the catalogue as read before the lock was taken.
    EXPECT_TRUE(ReadWholeFile(backup) == bytes);
    EXPECT_FALSE(Form_Main->Panel_Book->ProgressBar_Temp->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Form_Main->statusBar()->currentMessage().startsWith(QStringLiteral("The catalogue was backed up to")));
}

TEST_F(BackupRestoreTest, ABackupNeverTakesThePlaceOfTheCatalogueItself)
{
    const QByteArray before = catalogueBytes();
    // Taken before the attempt, so a catalogue replaced under its own name would show a different
    // inode.
    const ino_t inode = InodeOf(database);
    // The save dialog is answered with the catalogue's own path.
    backUp(database);
    const QStringList errors = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("is the catalogue itself"))) << errors[0].toStdString();
    // Still the file the program has open.
    EXPECT_EQ(InodeOf(database), inode);
    EXPECT_EQ(catalogueBytes(), before);
}

TEST_F(BackupRestoreTest, AnsweringNoToTheRestoreQuestionStartsNothing)
{
    placeTool();
    restore(false);
    const auto shown = prompt.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, QStringLiteral("question"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Warning"));
    // The question's text is checked exactly as shown, spacing and punctuation included.
    EXPECT_EQ(shown[0].text, QStringLiteral("Now will open Data Restore Program , continue ?"));
    EXPECT_TRUE(Form_Main->isVisible());
}

TEST_F(BackupRestoreTest, YesStartsTheToolBesideTheProgramAndClosesTheCatalogue)
{
    const QString tool = placeTool();
    restore(true);
    EXPECT_EQ(prompt.texts(QStringLiteral("question")).size(), 1);
    EXPECT_EQ(prompt.texts(QStringLiteral("program")), QStringList{tool});
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
    // With Yes the tool is started and the main window is no longer shown.
    EXPECT_FALSE(Form_Main->isVisible());
}

TEST_F(BackupRestoreTest, AToolThatCannotBeStartedIsReportedAndTheCatalogueStaysOpen)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int reason;
    };
    const QString tool = folder.path(QStringLiteral("vellixrdata"));
    // Each case leaves vellixrdata in a state that cannot be started and names the system error
    // whose text the report must carry.
    const Case cases[] = {
        {"missing", [] {}, ENOENT},
        {"not executable", [&] { placeTool(QFile::ReadOwner | QFile::WriteOwner); }, EACCES},
        {"a folder", [&] { QDir(folder.path()).mkdir(QStringLiteral("vellixrdata")); }, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        restore(true);
        const QStringList errors = prompt.texts(QStringLiteral("error"));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(tool)) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromLocal8Bit(std::strerror(c.reason)))) << errors[0].toStdString();
        EXPECT_TRUE(prompt.texts(QStringLiteral("program")).isEmpty());
        EXPECT_TRUE(Form_Main->isVisible());
        prompt.take();
        // Both removals run after every case; the one that does not fit what is at the path just
        // fails, so the next case starts with nothing there.
        QFile::remove(tool);
        QDir(folder.path()).rmdir(QStringLiteral("vellixrdata"));
    }
}

TEST_F(BackupRestoreTest, TheRealSeamAsksWithYesAsDefaultAndNoOnEscapeAndReportsAProgramThatWillNotStart)
{
    // With nullptr, Prompts() gives the real prompt instead of the scripted one until it is set
    // back at the end.
    SetPrompt(nullptr);
    // Presses a key in the question box once it is up, after looking at it.
    auto answerWith = [](Qt::Key key) {
        // A zero-delay timer runs once the message box's own event loop is running, so the box can
        // be checked and answered from inside that loop.
        QTimer::singleShot(0, [key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning"));
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&Yes"));
            EXPECT_EQ(qobject_cast<QPushButton*>(box->escapeButton())->text(), QStringLiteral("&No"));
            QTest::keyClick(box, key);
            // A box left open would hold the test: close it whatever happened.
            QTimer::singleShot(1000, box, &QMessageBox::reject);
        });
    };
    answerWith(Qt::Key_Escape);
    // Escape takes the escape button, No, so the question returns false.
    EXPECT_FALSE(Prompts().warningQuestion(QStringLiteral("Warning"), QStringLiteral("Go on?")));
    answerWith(Qt::Key_Return);
    // Return presses the default button, Yes, so the question returns true.
    EXPECT_TRUE(Prompts().warningQuestion(QStringLiteral("Warning"), QStringLiteral("Go on?")));

    // Marked executable, but no program the system can run.
    const QString broken = placeTool();
    // Bytes the system cannot run, with the execute bit set just below, so the failure comes from
    // the content and not from the permissions.
    WriteWholeFile(broken, QByteArray("\x01\x02\x03 not a program", 18));
    ASSERT_TRUE(QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    try {
        // A program that cannot be started must throw FileError naming its path; returning
        // normally fails the test.
        Prompts().startProgram(broken);
        ADD_FAILURE() << "started";
    } catch (const FileError& error) {
        EXPECT_TRUE(error.text().contains(broken)) << error.what();
    }
    // The scripted prompt is put back for what follows.
    SetPrompt(&prompt);
}
