// The automatic daily backups: the copies' names, which copies the thinning
// keeps, the start that makes them, their settings dialog, and the restore
// tool's Open dialog that starts in their folder.

#include "app/forms.h"
#include "auto_backup/autobackupform.h"
#include "database/auto_backup.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "main_window_fixture.h"
#include "restore_tool/mainform.h"
#include "widgets/elided_label.h"
#include "widgets/user_settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// Tests for the automatic daily backups, covering the copy names, which copies are thinned away,
// making a copy, the main window's start, the settings dialog and where the restore tool's Open
// dialog begins. Pure functions are checked against tables of cases. Each file-system case is set
// up by an `arrange` function that returns a `std::shared_ptr<void>`, and its deleter undoes the
// setup when that pointer goes out of scope. The start tests rebuild the forms with a fixed day
// set through SetAutoBackupToday. UserDataFolder points XDG_DATA_HOME at a temporary folder, so
// the fallback location of the copies is a fresh folder for each test.
const QString kPassword = QString::fromLatin1(kDatabasePassword);

// The name the copy of the given day is stored under.
QString Copy(int year, int month, int day)
{
    return AutoBackupFileName(QDate(year, month, day));
}

// The names of copies of every day from `first` to `last`.
QStringList EveryDay(QDate first, QDate last)
{
    QStringList names;
    for (QDate day = first; day <= last; day = day.addDays(1))
        names << AutoBackupFileName(day);
    return names;
}

// Takes the list by value and returns it sorted, so two lists can be compared whatever order each
// was built in.
QStringList Sorted(QStringList names)
{
    names.sort();
    return names;
}

// While it lives, the folder counts as read-only: its owner's write bit is
// off (which the backups heed even where the system would let root write).
class ReadOnlyFolder {
public:
    // Makes the folder first, because chmod fails on a missing path. Mode 0555 keeps read and
    // traverse permission and removes every write bit.
    explicit ReadOnlyFolder(QString path) : path_(std::move(path))
    {
        QDir().mkpath(path_);
        EXPECT_EQ(::chmod(path_.toLocal8Bit().constData(), 0555), 0) << path_.toStdString();
    }
    // Puts the write bit back so the temporary folder that holds this one can still be removed.
    // The return value is not checked, because a destructor cannot fail a test.
    ~ReadOnlyFolder() { ::chmod(path_.toLocal8Bit().constData(), 0755); }
    // Copying is deleted so that only one destructor restores the mode.
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    QString path_;
};

// A data folder of the user's for one test (XDG_DATA_HOME).
class UserDataFolder {
public:
    // Saves the variable before replacing it, and the destructor puts the saved value back. The
    // temporary folder is deleted with the object, so nothing from one test reaches the next.
    UserDataFolder() : saved_(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit()); }
    ~UserDataFolder() { qputenv("XDG_DATA_HOME", saved_); }
    UserDataFolder(const UserDataFolder&) = delete;
    UserDataFolder& operator=(const UserDataFolder&) = delete;
    // The fallback folder the copies go to when the folder beside the catalogue cannot be written.
    // The tests check it to see whether that fallback was used.
    QString backups() const { return dir_.path() + QStringLiteral("/Tomekeep/backups"); }

private:
    QByteArray saved_;
    QTemporaryDir dir_;
};

// Removes the whole "Backups" group, so the next read falls back to the defaults (on, 7 daily, 4
// weekly).
void ForgetAutoBackupSettings()
{
    QSettings settings = UserSettings();
    settings.remove(QStringLiteral("Backups"));
}

} // namespace

// ---------------------------------------------------------------- names and thinning

TEST(AutoBackupNames, AreTheDayWrittenOutAndNothingElseReadsAsOne)
{
    EXPECT_EQ(AutoBackupFileName(QDate(2026, 1, 5)), QStringLiteral("vellix-2026-01-05.vlb"));
    EXPECT_EQ(AutoBackupDay(QStringLiteral("vellix-2026-01-05.vlb")), QDate(2026, 1, 5));
    EXPECT_EQ(AutoBackupDay(AutoBackupFileName(QDate(999, 12, 31))), QDate(999, 12, 31));
    // Each of these names is rejected: an impossible day or month, an unpadded month, an extra
    // suffix, a different letter case in the extension or prefix, a missing extension, a text
    // before the name, and a sign inside the year.
    for (const char* name :
         {"", "vellix-2026-02-30.vlb", "vellix-2026-13-01.vlb", "vellix-2026-1-05.vlb", "vellix-2026-01-05.vlb.tmp",
          "vellix-2026-01-05.VLB", "Vellix-2026-01-05.vlb", "old vellix-2026-01-05.vlb", "vellix-2026-01-05",
          "vellixbk.vlb", "vellix-+026-01-05.vlb"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(AutoBackupDay(QString::fromUtf8(name)).isValid());
    }
}

TEST(AutoBackupThinning, KeepsTheNewestDailyCopiesAndTheNewestCopyOfEachEarlierWeek)
{
    // One thinning scenario. `deleted` holds exactly the names AutoBackupsToDelete must return,
    // and every other name must be kept.
    struct Case {
        const char* name;
        QStringList names;
        QDate today;
        int daily;
        int weekly;
        QStringList deleted;
    };
    // Eight weeks of daily starts up to Wednesday 25 February 2026: the
    // last seven days (back to Thursday 19th, weeks 8 and 9), then the
    // Sundays that end weeks 7, 6, 5 and 4.
    const QStringList eightWeeks = EveryDay(QDate(2026, 1, 1), QDate(2026, 2, 25));
    // Starts from every day's copy and strips out the eleven that are kept, which leaves exactly
    // the ones to delete.
    QStringList eightWeeksGone = eightWeeks;
    for (const QString& kept : QStringList{Copy(2026, 1, 25), Copy(2026, 2, 1), Copy(2026, 2, 8), Copy(2026, 2, 15)} +
                                   EveryDay(QDate(2026, 2, 19), QDate(2026, 2, 25)))
        eightWeeksGone.removeOne(kept);
    // In the gaps case (today is 1 April), daily=2 keeps the copies of the 31st and 20th. Weekly
    // copies then come only from weeks before the week of the oldest daily copy. The 18th shares a
    // week with the 20th and goes. The 10th is kept, and the 27th is kept over the 26th because it
    // is the newest copy of its week. In the new-year case the 3rd and the 30th fall in one ISO
    // week, so the 30th goes. Weekly=3 keeps the 3rd, the 28th and the 21st, and the 14th falls
    // outside.
    const Case cases[] = {
        {"every day for eight weeks", eightWeeks, QDate(2026, 2, 25), 7, 4, eightWeeksGone},
        {"starts with gaps: copies are counted, not days",
         {Copy(2026, 3, 31), Copy(2026, 3, 20), Copy(2026, 3, 18), Copy(2026, 3, 10), Copy(2026, 2, 27),
          Copy(2026, 2, 26)},
         QDate(2026, 4, 1),
         2,
         2,
         {Copy(2026, 3, 18), Copy(2026, 2, 26)}},
        {"ISO weeks across the new year",
         {Copy(2026, 1, 10), Copy(2026, 1, 3), Copy(2025, 12, 30), Copy(2025, 12, 28), Copy(2025, 12, 22),
          Copy(2025, 12, 21), Copy(2025, 12, 14)},
         QDate(2026, 1, 10),
         1,
         3,
         {Copy(2025, 12, 30), Copy(2025, 12, 22), Copy(2025, 12, 14)}},
        {"no weekly copies",
         EveryDay(QDate(2026, 6, 1), QDate(2026, 6, 5)),
         QDate(2026, 6, 5),
         3,
         0,
         {Copy(2026, 6, 1), Copy(2026, 6, 2)}},
        {"no daily copy counts as one",
         {Copy(2026, 6, 5), Copy(2026, 6, 4)},
         QDate(2026, 6, 5),
         0,
         0,
         {Copy(2026, 6, 4)}},
        {"copies of days to come and other names stay, uncounted",
         {Copy(2026, 5, 11), Copy(2027, 1, 1), Copy(2026, 5, 10), Copy(2026, 5, 9), QStringLiteral("notes.txt"),
          QStringLiteral("vellix-2026-05-08.vlb.tmp"), QStringLiteral("vellix-2026-02-30.vlb"),
          QStringLiteral("Vellix-2026-05-07.vlb")},
         QDate(2026, 5, 10),
         1,
         0,
         {Copy(2026, 5, 9)}},
        {"fewer copies than kept", {Copy(2026, 5, 10)}, QDate(2026, 5, 10), 7, 4, {}},
    };
    // Both sides are sorted because the order of the returned names is not part of what is
    // checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sorted(AutoBackupsToDelete(c.names, c.today, c.daily, c.weekly)), Sorted(c.deleted));
    }
}

// ---------------------------------------------------------------- the copy itself

namespace {

class DailyBackupTest : public ::testing::Test {
protected:
    // Makes the catalogue, then calls ReleaseAllShared before any backup is made.
    void SetUp() override
    {
        database = folder.makeEmptyCatalogue();
        Connection::ReleaseAllShared();
    }
    // The defaults match the defaults of the settings (7 daily, 4 weekly). The catalogue is named
    // relative to the program folder, which TestFolder provides.
    AutoBackupOutcome backUp(QDate today, int daily = 7, int weekly = 4)
    {
        return MakeDailyBackup(QStringLiteral("vellix.mdb"), kPassword, today, daily, weekly);
    }
    // The first folder the copies are written to: `backups` inside the program folder.
    QString beside() const { return folder.path(QStringLiteral("backups")); }

    TestFolder folder;
    UserDataFolder userData;
    QString database;
};

} // namespace

// Each day from New Year to 25 February starts twice. The second start must write and delete
// nothing, so it shows that a day's copy is made once and the thinning runs only when a copy is
// written. At the end only the eleven kept copies and the user's own entries remain.
TEST_F(DailyBackupTest, EightWeeksOfStartsLeaveTheCopiesKeptAndTouchNothingElse)
{
    // Things of the user's in the folder, under names like the copies' and not.
    QDir().mkpath(beside());
    const QString notes = beside() + QStringLiteral("/notes.txt");
    PutFile(notes, "my notes");
    // A file, a folder and a symbolic link that look like copies but are not regular files with
    // the exact name. The thinning must not touch any of them.
    PutFile(beside() + QStringLiteral("/vellix-2025-12-01.vlb.part"), "half");
    QDir(beside()).mkdir(QStringLiteral("vellix-2025-12-02.vlb"));
    ASSERT_EQ(::symlink(notes.toLocal8Bit().constData(),
                        (beside() + QStringLiteral("/vellix-2025-12-03.vlb")).toLocal8Bit().constData()),
              0);
    const QStringList theirs = FolderEntries(beside());

    for (QDate day(2026, 1, 1); day <= QDate(2026, 2, 25); day = day.addDays(1)) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        const AutoBackupOutcome made = backUp(day);
        EXPECT_EQ(made.folder, beside());
        EXPECT_EQ(made.written, beside() + QLatin1Char('/') + AutoBackupFileName(day));
        // A later start on the same day makes no second copy.
        const AutoBackupOutcome again = backUp(day);
        EXPECT_TRUE(again.written.isEmpty());
        EXPECT_TRUE(again.deleted.isEmpty());
    }
    const QStringList kept = QStringList{Copy(2026, 1, 25), Copy(2026, 2, 1), Copy(2026, 2, 8), Copy(2026, 2, 15)} +
                             EveryDay(QDate(2026, 2, 19), QDate(2026, 2, 25));
    EXPECT_EQ(FolderEntries(beside()), Sorted(kept + theirs));
    EXPECT_EQ(ReadWholeFile(notes), QByteArray("my notes"));
    // The newest copy holds the same bytes as the catalogue.
    EXPECT_EQ(ReadWholeFile(beside() + QLatin1Char('/') + Copy(2026, 2, 25)), ReadWholeFile(database));
    // While the folder beside the catalogue can be written, the user's fallback folder is never
    // created.
    EXPECT_FALSE(QDir(userData.backups()).exists());
}

TEST_F(DailyBackupTest, WhatFailsIsSaidWithItsFolderAndLeavesNothingUnderACopysName)
{
    const QDate today(2026, 3, 14);
    const QString copy = beside() + QLatin1Char('/') + AutoBackupFileName(today);
    // `arrange` returns a guard, and destroying it undoes the setup. That happens at the end of
    // the inner block, before the catalogue is compared and the folder is cleared.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> arrange; // undone when the result goes
        QStringList said;                               // in the message
        QStringList left;                               // in the folder beside afterwards
    };
    // The cases are two unwritable folders (the message names both and says "neither"), a
    // file-size limit below the catalogue's size (EFBIG), a FIFO under today's name, and a
    // catalogue that has been renamed away.
    const Case cases[] = {
        {"both folders read-only",
         [&] { return std::make_shared<std::pair<ReadOnlyFolder, ReadOnlyFolder>>(beside(), userData.backups()); },
         {beside(), userData.backups(), QStringLiteral("neither")},
         {}},
        {"the disk fills up",
         [] { return std::make_shared<FileSizeLimit>(4096); },
         {beside(), QString::fromLocal8Bit(std::strerror(EFBIG))},
         {}},
        {"a named pipe under today's name",
         [&]() -> std::shared_ptr<void> {
             QDir().mkpath(beside());
             EXPECT_EQ(::mkfifo(copy.toLocal8Bit().constData(), 0644), 0);
             return std::shared_ptr<void>(nullptr, [&](void*) { ::unlink(copy.toLocal8Bit().constData()); });
         },
         {beside(), QStringLiteral("named pipe")},
         {AutoBackupFileName(today)}},
        {"the catalogue gone",
         [&]() -> std::shared_ptr<void> {
             RenameFileOver(database, database + QStringLiteral(".away"));
             // Renames the file back when the guard goes, so later cases and the final backup find
             // the catalogue again.
             return std::shared_ptr<void>(nullptr,
                                          [&](void*) { RenameFileOver(database + QStringLiteral(".away"), database); });
         },
         {beside(), QStringLiteral("does not exist")},
         {}},
    };
    const QByteArray before = ReadWholeFile(database);
    // The catalogue must be larger than the 4096-byte limit of the full-disk case, otherwise the
    // copy would fit and no error would be thrown.
    ASSERT_GT(before.size(), 4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto state = c.arrange();
            try {
                backUp(today);
                ADD_FAILURE() << "no error";
            } catch (const FileError& error) {
                for (const QString& part : c.said)
                    EXPECT_TRUE(error.text().contains(part)) << error.text().toStdString();
            }
            // Only what `left` lists may remain beside the catalogue, so a failed copy leaves no
            // partial file under a copy's name.
            EXPECT_EQ(FolderEntries(beside()), c.left);
        }
        // The fallback folder may have been created during an attempt, but it must be empty
        // afterwards.
        EXPECT_FALSE(QDir(userData.backups()).exists() && !FolderEntries(userData.backups()).isEmpty());
        EXPECT_EQ(ReadWholeFile(database), before);
        // Clears the folder so that each case starts with no backups folder at all.
        QDir(beside()).removeRecursively();
    }
    // With nothing in the way the same day's copy is made.
    EXPECT_EQ(backUp(today).written, copy);
}

namespace {

// A folder this user may not write although its owner's write bit is on (it
// is another user's): the backups go to the user's own folder, and where that
// cannot be made either, nothing is written and the message says why.
void ExpectAnotherUsersFolderIsNotWritten(const QString& programFolder, const QString& dataFolder)
{
    // The program folder belongs to root, so this unprivileged process falls back to `dataFolder`.
    // That folder is also root's, with mode 0755, so creating the fallback fails with EACCES.
    SetProgramFolder(programFolder);
    const QString userBackups = dataFolder + QStringLiteral("/Tomekeep/backups");
    EXPECT_EQ(AutoBackupFolder(), userBackups);
    try {
        MakeDailyBackup(QStringLiteral("vellix.mdb"), kPassword, QDate(2026, 3, 14), 7, 4);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_TRUE(error.text().contains(userBackups)) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << error.text().toStdString();
    }
    EXPECT_TRUE(FolderEntries(programFolder + QStringLiteral("backups")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dataFolder + QStringLiteral("/Tomekeep")));
    // Resets the override so that later code in the same process uses the default program folder.
    SetProgramFolder(QString());
}

} // namespace

TEST_F(DailyBackupTest, AFolderOfAnotherUserIsNotWrittenEvenWithItsOwnersWriteBitOn)
{
    QDir().mkpath(beside());
    QTemporaryDir data;
    // Mode 0755 lets another user enter and read these folders but not write to them. The
    // catalogue gets 0644 so that it can still be read and copied.
    for (const QString& path : {folder.path().chopped(1), beside(), data.path()})
        ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0755), 0);
    ASSERT_EQ(::chmod(database.toLocal8Bit().constData(), 0644), 0);
    // The permissions are set before this check, so they are applied even when the test is
    // skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run its other half as another user";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOMEKEEP_OTHERS_PROGRAM_FOLDER"), folder.path());
    environment.insert(QStringLiteral("TOMEKEEP_OTHERS_DATA_FOLDER"), data.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Runs this same test binary again as nobody/nogroup, with no supplementary groups, and a
    // gtest filter selects the half below. The two folders are passed through environment
    // variables. The exit code is 0 only if every expectation in the child passed.
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                            QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                                            QStringLiteral("--gtest_filter=UnprivilegedUser.AnotherUsersFolders")});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

// The half of the test above that runs as an unprivileged user.
TEST(UnprivilegedUser, AnotherUsersFolders)
{
    const QString programFolder = qEnvironmentVariable("TOMEKEEP_OTHERS_PROGRAM_FOLDER");
    // Without the variable this half was not started by the parent test, so it skips instead of
    // failing.
    if (programFolder.isEmpty())
        GTEST_SKIP() << "runs only inside AFolderOfAnotherUserIsNotWrittenEvenWithItsOwnersWriteBitOn";
    // The test program's own start gave it a data folder of its own.
    const QString dataFolder = qEnvironmentVariable("TOMEKEEP_OTHERS_DATA_FOLDER");
    // Points XDG_DATA_HOME at the root-owned folder the parent passed. The user's fallback
    // location then lies where this user cannot create it.
    qputenv("XDG_DATA_HOME", dataFolder.toLocal8Bit());
    ExpectAnotherUsersFolderIsNotWritten(programFolder, dataFolder);
}

// ---------------------------------------------------------------- the start

namespace {

class AutoBackupStartTest : public MainWindowFixture {
protected:
    // Each start test begins with default settings (on, 7/4), one book in the catalogue, and
    // "today" fixed to a Monday, before any window is made.
    void SetUp() override
    {
        ForgetAutoBackupSettings();
        makeCatalogue();
        AddBookIn(QStringLiteral("Atlas"), 1, QStringLiteral("All Category"));
        Connection::ReleaseAllShared();
        SetAutoBackupToday(monday);
    }
    void TearDown() override
    {
        // The override is cleared only after the base teardown has run, so the forms are torn down
        // while the fixed day still holds.
        MainWindowFixture::TearDown();
        SetAutoBackupToday(QDate());
        ForgetAutoBackupSettings();
    }

    QString beside() const { return folder.path(QStringLiteral("backups")); }
    QString copyOf(QDate day) const { return beside() + QLatin1Char('/') + AutoBackupFileName(day); }
    QString catalogue() const { return folder.path(QStringLiteral("vellix.mdb")); }
    QStatusBar* statusBar() const { return Form_Main->findChild<QStatusBar*>(QStringLiteral("StatusBar_Main")); }
    QString statusPanel() const
    {
        return Form_Main->findChild<QLabel*>(QStringLiteral("StatusBar_Main_Panel0"))->text();
    }

    // The program ends and is started again on `day`.
    void restartOn(QDate day)
    {
        DestroyForms();
        Connection::ReleaseAllShared();
        SetAutoBackupToday(day);
        createForms();
    }

    // The program ends and starts again as main() starts it: the window
    // shown at once, the creation step behind it. Gives the texts the status
    // bar said meanwhile; `meanwhile` runs every few milliseconds until then.
    QStringList startAsTheProgramDoes(const std::function<void()>& meanwhile = {}, int width = 1000)
    {
        DestroyForms();
        Connection::ReleaseAllShared();
        std::optional<bool> created;
        // `created` stays empty until the creation step reports whether the catalogue opened. The
        // first wait below polls for that value.
        StartCreatingForms([&created](bool opened) { created = opened; });
        QStringList said;
        // Serves as the context of the connection. The connection ends with this function, so the
        // lambda never writes to `said` after `said` is gone.
        const QObject listening;
        QObject::connect(statusBar(), &QStatusBar::messageChanged, &listening, [&said](const QString& text) {
            if (!text.isEmpty())
                said << text;
        });
        QTimer ticks;
        if (meanwhile) {
            QObject::connect(&ticks, &QTimer::timeout, meanwhile);
            ticks.start(1);
        }
        // The width is set before the window is shown, so the status bar lays out its message at
        // that width. The narrow-window test passes 640 here.
        Form_Main->resize(width, 700);
        Form_Main->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return created.has_value(); }, 60000));
        EXPECT_TRUE(created.value_or(false));
        // The copy is flushed and renamed while the window goes on.
        EXPECT_TRUE(QTest::qWaitFor([] { return !Form_Main->IsBackingUp(); }, 60000));
        return said;
    }

    // The window after its start: the list read, the commands open.
    void expectStarted()
    {
        // Needs the "Atlas" book added in SetUp, the Add command enabled, and the idle text back
        // in the first panel.
        EXPECT_EQ(column(ColTitle), QStringList{"Atlas"});
        EXPECT_TRUE(action("AddaBook1")->isEnabled());
        EXPECT_EQ(statusPanel(), QStringLiteral("  Tomekeep"));
    }

    const QDate monday = QDate(2026, 3, 9);
    UserDataFolder userData;
};

} // namespace

// Traces the settings across four starts. Monday makes the copy. A later Monday start keeps the
// old bytes even though the catalogue changed. Off means no copy on Tuesday. On with (1, 0) writes
// Wednesday's copy, and the thinning removes Monday's because only one daily copy and no weekly
// copy is kept.
TEST_F(AutoBackupStartTest, TheFirstStartOfADayCopiesTheCatalogueLaterStartsAndOffDoNot)
{
    createForms();
    expectStarted();
    EXPECT_EQ(FolderEntries(beside()), QStringList{AutoBackupFileName(monday)});
    const QByteArray mondays = ReadWholeFile(copyOf(monday));
    EXPECT_EQ(mondays, ReadWholeFile(catalogue()));
    // A copy that succeeds leaves the status bar empty.
    EXPECT_TRUE(statusBar()->currentMessage().isEmpty()); // a copy made says nothing

    // Changed, then started again the same day: Monday's copy stays as it was.
    AddBookIn(QStringLiteral("Bestiary"), 1, QStringLiteral("All Category"));
    restartOn(monday);
    EXPECT_EQ(FolderEntries(beside()), QStringList{AutoBackupFileName(monday)});
    EXPECT_EQ(ReadWholeFile(copyOf(monday)), mondays);

    // Off: Tuesday has no copy.
    SaveAutoBackupSettings({false, 1, 0});
    restartOn(monday.addDays(1));
    EXPECT_EQ(FolderEntries(beside()), QStringList{AutoBackupFileName(monday)});

    // On again with one daily copy and no weekly one: Wednesday's replaces Monday's.
    SaveAutoBackupSettings({true, 1, 0});
    restartOn(monday.addDays(2));
    EXPECT_EQ(FolderEntries(beside()), QStringList{AutoBackupFileName(monday.addDays(2))});
    EXPECT_EQ(ReadWholeFile(copyOf(monday.addDays(2))), ReadWholeFile(catalogue()));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(AutoBackupStartTest, AFailureIsSaidOnceInTheStatusBarAndTheStartGoesOn)
{
    // The same guard scheme as in DailyBackupTest. Each case lists the parts its whole message
    // must contain.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> arrange; // undone when the result goes
        QStringList said;
    };
    const Case cases[] = {
        {"read-only folders",
         [&] { return std::make_shared<std::pair<ReadOnlyFolder, ReadOnlyFolder>>(beside(), userData.backups()); },
         {beside(), userData.backups(), QStringLiteral("neither")}},
        {"a full disk",
         [] { return std::make_shared<FileSizeLimit>(4096); },
         {beside(), QString::fromLocal8Bit(std::strerror(EFBIG))}},
        {"a folder under today's name",
         [&] {
             QDir().mkpath(copyOf(monday));
             return std::shared_ptr<void>();
         },
         {beside(), QStringLiteral("is a folder")}},
    };
    ASSERT_GT(ReadWholeFile(catalogue()).size(), 4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList said;
        {
            const auto state = c.arrange();
            said = startAsTheProgramDoes();
        }
        expectStarted();
        ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(statusBar()->currentMessage(), said[0]);
        // Whole in the bar's tool tip (the bar itself may show it shortened).
        const QString whole = statusBar()->toolTip();
        for (const QString& part : c.said)
            EXPECT_TRUE(whole.contains(part)) << whole.toStdString();
        EXPECT_TRUE(said[0].endsWith(QLatin1Char('.'))) << said[0].toStdString();
        EXPECT_TRUE(whole.endsWith(QLatin1Char('.'))) << whole.toStdString();
        EXPECT_TRUE(prompt.shown().empty()); // no box, no question
        // No file under a copy's name, nor a piece of one.
        for (const QString& name : FolderEntries(beside()))
            EXPECT_FALSE(QFileInfo(beside() + QLatin1Char('/') + name).isFile()) << name.toStdString();
        QDir(beside()).removeRecursively();
    }
    // With nothing in the way, the next start makes the copy and says nothing.
    EXPECT_TRUE(startAsTheProgramDoes().isEmpty());
    EXPECT_EQ(FolderEntries(beside()), QStringList{AutoBackupFileName(monday)});
}

TEST_F(AutoBackupStartTest, AFailureSaidInANarrowWindowKeepsItsReasonInSight)
{
    // The folders and files come first in the text and the reason last: in
    // a window narrower than the text the reason must still be seen.
    QStringList said;
    {
        // The limit lasts only for the start inside this block, so the catalogue can be used
        // normally afterwards.
        const FileSizeLimit fullDisk(4096);
        said = startAsTheProgramDoes({}, 640);
    }
    expectStarted();
    ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('\n')).toStdString();
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG)) + QLatin1Char('.');
    const QString whole = statusBar()->toolTip();
    EXPECT_TRUE(whole.contains(beside())) << whole.toStdString();
    EXPECT_TRUE(whole.endsWith(reason)) << whole.toStdString();
    EXPECT_TRUE(said[0].endsWith(reason)) << said[0].toStdString();
    // All of what the bar says fits beside the count.
    const auto* count = Form_Main->findChild<QLabel*>(QStringLiteral("StatusBar_Main_Count"));
    ASSERT_TRUE(count);
    // The whole message must fit to the left of the count label, so shortening it must not push
    // the reason out of sight.
    EXPECT_LE(statusBar()->fontMetrics().horizontalAdvance(said[0]), count->x()) << said[0].toStdString();
    // The tool tip goes with the message.
    statusBar()->showMessage(QStringLiteral("Something else"));
    EXPECT_TRUE(statusBar()->toolTip().isEmpty());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(AutoBackupStartTest, ALinkUnderTodaysNameIsReplacedByTheCopyAndWhatItLeadsToStays)
{
    // The day's name is the program's own: a symbolic link under it is never
    // written through, whatever it leads to; a real copy takes its place.
    QTemporaryDir home;
    const QString letter = home.filePath(QStringLiteral("letter.txt"));
    const QString nowhere = home.filePath(QStringLiteral("nowhere.vlb"));
    const QByteArray letterText = "Dear Anna, the books are yours.";
    PutFile(letter, letterText);
    const QByteArray catalogueBefore = ReadWholeFile(catalogue());
    struct Case {
        const char* name;
        QString target;
    };
    const Case cases[] = {
        {"the user's letter", letter},
        {"the catalogue itself", catalogue()},
        {"nowhere", nowhere},
        {"the user's letter, by a relative path", QDir(beside()).relativeFilePath(letter)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(beside());
        ASSERT_EQ(::symlink(c.target.toLocal8Bit().constData(), copyOf(monday).toLocal8Bit().constData()), 0);
        EXPECT_TRUE(startAsTheProgramDoes().isEmpty());
        expectStarted();
        EXPECT_FALSE(QFileInfo(copyOf(monday)).isSymLink());
        EXPECT_EQ(FolderEntries(beside()), QStringList{AutoBackupFileName(monday)});
        EXPECT_EQ(ReadWholeFile(copyOf(monday)), catalogueBefore);
        EXPECT_EQ(ReadWholeFile(catalogue()), catalogueBefore);
        EXPECT_EQ(ReadWholeFile(letter), letterText);
        // A link to a missing path must not create that path, so the temporary folder still holds
        // only the letter.
        EXPECT_EQ(FolderEntries(home.path()), QStringList{QStringLiteral("letter.txt")});
        // The copy is a catalogue of its own.
        EXPECT_NO_THROW(Connection(copyOf(monday), kPassword));
        QDir(beside()).removeRecursively();
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(AutoBackupStartTest, ClosingTheWindowDuringTheCopyNeitherHangsNorLeavesAPieceOfACopy)
{
    {
        // A catalogue whose copy takes a while.
        Connection connection(catalogue(), kPassword);
        // About 40 MB of random bytes make the copy last long enough for a tick of `meanwhile` to
        // land during it.
        connection.exec("CREATE TABLE Ballast (Bytes BLOB); INSERT INTO Ballast VALUES (randomblob(40000000))");
    }
    bool closedDuringCopy = false;
    // Closes the window once, on the first tick that sees the "Backing up" panel text. Because
    // startAsTheProgramDoes waits for IsBackingUp to turn false, this also checks that closing
    // does not hang.
    startAsTheProgramDoes([&] {
        if (!closedDuringCopy && Form_Main->isVisible() &&
            statusPanel() == QStringLiteral("  Backing up the catalogue...")) {
            closedDuringCopy = true;
            Form_Main->close();
        }
    });
    ASSERT_TRUE(closedDuringCopy);
    EXPECT_FALSE(Form_Main->isVisible());
    // The copy under way ended whole.
    EXPECT_EQ(FolderEntries(beside()), QStringList{AutoBackupFileName(monday)});
    EXPECT_EQ(ReadWholeFile(copyOf(monday)), ReadWholeFile(catalogue()));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(AutoBackupStartTest, WhereTheProgramFolderMayNotBeWrittenTheCopiesGoToTheUsersOwnFolder)
{
    {
        // The program folder itself is made read-only, so `backups` cannot be created there. The
        // guard restores the mode before the checks below.
        const ReadOnlyFolder programFolder(folder.path().chopped(1));
        createForms();
        expectStarted();
        // Falling back to the user's folder is not a failure, so nothing is reported.
        EXPECT_TRUE(statusBar()->currentMessage().isEmpty()) << statusBar()->currentMessage().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(beside()));
    EXPECT_EQ(FolderEntries(userData.backups()), QStringList{AutoBackupFileName(monday)});
    EXPECT_EQ(ReadWholeFile(userData.backups() + QLatin1Char('/') + AutoBackupFileName(monday)),
              ReadWholeFile(catalogue()));
}

TEST_F(AutoBackupStartTest, TheSettingsDialogShowsTheChoiceAndKeepsItOnOkOnly)
{
    createForms();
    auto* form = Form_Main->findChild<QDialog*>(QStringLiteral("Form_AutoBackup"));
    ASSERT_TRUE(form);
    auto* automatic = form->findChild<QCheckBox*>(QStringLiteral("CheckBox_AutoBackup"));
    auto* daily = form->findChild<QSpinBox*>(QStringLiteral("SpinBox_DailyBackups"));
    auto* weekly = form->findChild<QSpinBox*>(QStringLiteral("SpinBox_WeeklyBackups"));
    auto* where = form->findChild<ElidedLabel*>(QStringLiteral("Label_AutoBackupFolder"));
    auto* ok = form->findChild<QPushButton*>(QStringLiteral("Button_AutoBackupOk"));
    auto* cancel = form->findChild<QPushButton*>(QStringLiteral("Button_AutoBackupCancel"));
    ASSERT_TRUE(automatic && daily && weekly && where && ok && cancel);

    // Through the File menu, with the defaults; counts typed, the backups switched off.
    bool shown = false;
    // The check runs in a zero-delay timer, because `trigger()` returns only after the dialog has
    // closed. The lambda therefore runs while the dialog is open, and `shown` proves that it did.
    QTimer::singleShot(0, [&] {
        shown = true;
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Automatic Backups"));
        EXPECT_TRUE(automatic->isChecked());
        EXPECT_EQ(daily->value(), 7);
        EXPECT_EQ(weekly->value(), 4);
        EXPECT_EQ(where->fullText(), beside());
        ExpectNothingClipped(form, true);
        for (QSpinBox* count : {daily, weekly}) {
            // Ctrl+A selects the current value, so typing replaces it instead of appending to it.
            QTest::keyClick(count, Qt::Key_A, Qt::ControlModifier);
            TypeInto(count, count == daily ? QStringLiteral("3") : QStringLiteral("0"));
        }
        // Unchecking the box disables both counts. The typed values are still kept on OK.
        QTest::mouseClick(automatic, Qt::LeftButton);
        EXPECT_FALSE(daily->isEnabled());
        EXPECT_FALSE(weekly->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    action("AutoBackup1")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(form->isVisible());
    AutoBackupSettings kept = ReadAutoBackupSettings();
    EXPECT_EQ(std::tuple(kept.automatic, kept.daily, kept.weekly), std::tuple(false, 3, 0));

    // Shown again as kept; what is changed and then cancelled is not kept.
    shown = false;
    QTimer::singleShot(0, [&] {
        shown = true;
        EXPECT_FALSE(automatic->isChecked());
        EXPECT_FALSE(daily->isEnabled());
        EXPECT_EQ(daily->value(), 3);
        EXPECT_EQ(weekly->value(), 0);
        // Checking the box again enables the counts. The new value is dropped on Cancel, so the
        // stored settings still read (false, 3, 0).
        QTest::mouseClick(automatic, Qt::LeftButton);
        EXPECT_TRUE(daily->isEnabled());
        daily->setValue(9);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    action("AutoBackup1")->trigger();
    ASSERT_TRUE(shown);
    kept = ReadAutoBackupSettings();
    EXPECT_EQ(std::tuple(kept.automatic, kept.daily, kept.weekly), std::tuple(false, 3, 0));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST(AutoBackupSettingsTest, AreReadWithTheirDefaultsAndRanges)
{
    struct Case {
        const char* name;
        // An empty optional means the key is not written at all, as opposed to a key written with
        // an empty value.
        std::optional<QString> automatic, daily, weekly; // as written in the file; nothing: not there
        AutoBackupSettings read;
    };
    // These cases show how each value is read. A missing key or unreadable text falls back to the
    // default. "0" reads as off, and surrounding spaces are ignored. Counts are clamped, daily to
    // at least 1 and weekly to 0–99. A daily value too large for an int does not parse, so the
    // default 7 applies, while 1000 weekly is clamped to 99.
    const Case cases[] = {
        {"nothing kept", {}, {}, {}, {true, 7, 4}},
        {"as the dialog keeps them", QStringLiteral("false"), QStringLiteral("3"), QStringLiteral("0"), {false, 3, 0}},
        {"numbers for the switch", QStringLiteral("0"), QStringLiteral(" 12 "), QStringLiteral("2"), {false, 12, 2}},
        {"texts that do not read", QStringLiteral("maybe"), QStringLiteral("lots"), QStringLiteral(""), {true, 7, 4}},
        {"counts out of range", QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("-5"), {true, 1, 0}},
        {"huge counts",
         QStringLiteral("true"),
         QStringLiteral("99999999999999999999"),
         QStringLiteral("1000"),
         {true, 7, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetAutoBackupSettings();
        {
            QSettings settings = UserSettings();
            for (const auto& [key, value] :
                 {std::pair{"Backups/Automatic", c.automatic}, std::pair{"Backups/Daily", c.daily},
                  std::pair{"Backups/Weekly", c.weekly}})
                if (value)
                    settings.setValue(QLatin1String(key), *value);
        }
        const AutoBackupSettings read = ReadAutoBackupSettings();
        EXPECT_EQ(std::tuple(read.automatic, read.daily, read.weekly),
                  std::tuple(c.read.automatic, c.read.daily, c.read.weekly));
    }
    // Removes the values the last case wrote, so later tests start from the defaults.
    ForgetAutoBackupSettings();
}

// ---------------------------------------------------------------- the restore tool

namespace {

class RestoreToolOpenTest : public ::testing::Test {
protected:
    // The application name is changed for as long as the restore tool's forms exist, and the
    // destructor sets it back to "Tomekeep".
    RestoreToolOpenTest() { QCoreApplication::setApplicationName(QStringLiteral("vellixrdata")); }
    ~RestoreToolOpenTest() override
    {
        RestoreTool::DestroyForms();
        QCoreApplication::setApplicationName(QStringLiteral("Tomekeep"));
    }

    // Where the tool's Open dialog starts.
    QString openDialogFolder()
    {
        RestoreTool::CreateForms();
        RestoreTool::Form_Main->show();
        // One scripted answer with no file chosen, so the Open dialog returns at once, as if
        // cancelled.
        prompt.fileAnswers = {std::nullopt};
        QTest::mouseClick(RestoreTool::Form_Main->Button_Find, Qt::LeftButton);
        const auto shown = prompt.take();
        RestoreTool::DestroyForms();
        // Exactly one prompt must have been an Open dialog. Otherwise the failure is recorded and
        // an empty path is returned, which fails the comparison in the caller.
        if (shown.size() != 1 || shown[0].kind != QStringLiteral("open")) {
            ADD_FAILURE() << "no open dialog";
            return QString();
        }
        return shown[0].request.directory;
    }

    TestFolder folder;
    UserDataFolder userData;
    ScriptedPrompt prompt;
};

} // namespace

TEST_F(RestoreToolOpenTest, TheOpenDialogStartsWhereTheDailyBackupsAre)
{
    const QString beside = folder.path(QStringLiteral("backups"));
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> arrange; // undone when the result goes
        QString expected;
    };
    // Creates the folders and returns a guard whose deleter removes them, so each case starts
    // without either backups folder.
    auto make = [](const QStringList& folders) {
        for (const QString& path : folders)
            QDir().mkpath(path);
        return std::shared_ptr<void>(nullptr, [folders](void*) {
            for (const QString& path : folders)
                QDir(path).removeRecursively();
        });
    };
    // The dialog prefers the folder beside the catalogue when it exists and can be written, and
    // otherwise uses the user's folder if that exists. A read-only folder beside the catalogue is
    // still used when there is no user folder. When neither folder exists, the dialog starts in
    // the program folder.
    const Case cases[] = {
        {"none made yet", [] { return std::shared_ptr<void>(); }, folder.path()},
        {"beside the catalogue", [&] { return make({beside}); }, beside},
        {"in both folders",
         [&] {
             return make({beside, userData.backups()});
         },
         beside},
        {"in the user's own folder only", [&] { return make({userData.backups()}); }, userData.backups()},
        {"beside, read-only, and in the user's own folder",
         [&] {
             auto both = make({beside, userData.backups()});
             auto readOnly = std::make_shared<ReadOnlyFolder>(beside);
             // The deleter does nothing itself. It captures both guards so that they live exactly
             // as long as the case's state, and then undo their setup.
             return std::shared_ptr<void>(nullptr, [both, readOnly](void*) {});
         },
         userData.backups()},
        {"beside, read-only, and none in the user's folder",
         [&] {
             auto made = make({beside});
             auto readOnly = std::make_shared<ReadOnlyFolder>(beside);
             return std::shared_ptr<void>(nullptr, [made, readOnly](void*) {});
         },
         beside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `state` is declared inside the loop body, so each case's folders and modes are undone
        // before the next case is arranged.
        const auto state = c.arrange();
        EXPECT_EQ(openDialogFolder(), c.expected);
    }
}
