// The start as the program runs it: the window on show first, the catalogue
// compacted on a worker behind it, then the loads on the window's thread.
//
// A compaction is held up for as long as a test needs by a write lock of the
// engine that the test takes on the catalogue: the compaction's copy waits
// for it (the engine's busy wait) and goes on once the test lets go.

#include "about/aboutform.h"
#include "app/forms.h"
#include "book_editor/newbookform.h"
#include "database/compaction.h"
#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "main_window_fixture.h"
#include "search_stats/searchform.h"
#include "search_stats/statform.h"

#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

class StartupTest : public MainWindowFixture {
protected:
    QString catalogue() const { return folder.path(QStringLiteral("vellix.mdb")); }
    QString compactionCopy() const { return CompactionTempPath(catalogue()); }

    // A catalogue with two books and free pages, so that a start compacts it.
    void makeCatalogueToCompact()
    {
        makeCatalogue();
        AddBookIn(QStringLiteral("Dune"), 1, QStringLiteral("All Category"));
        AddBookIn(QStringLiteral("Emma"), 1, QStringLiteral("All Category"));
        Connection connection(catalogue(), QString::fromLatin1(kDatabasePassword));
        connection.exec("CREATE TABLE Filler (x); INSERT INTO Filler VALUES (zeroblob(200000)); DROP TABLE Filler");
        Connection::ReleaseAllShared();
        inodeBefore = inode();
    }

    ino_t inode() const
    {
        struct stat info {};
        ::stat(catalogue().toLocal8Bit().constData(), &info);
        return info.st_ino;
    }

    // Takes the engine's write lock on the catalogue: a compaction's copy
    // waits until release().
    void holdCompaction()
    {
        holder.emplace(catalogue(), QString::fromLatin1(kDatabasePassword));
        holder->exec("BEGIN IMMEDIATE");
    }
    void release()
    {
        holder->exec("ROLLBACK");
        holder.reset();
    }

    // The start as main() makes it, with the window shown before the
    // creation step begins.
    void startAsTheProgramDoes()
    {
        StartCreatingForms([this](bool opened) { created = opened; });
        Form_Main->resize(1000, 700);
        Form_Main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form_Main));
    }

    // Until the worker has made its copy's file: the compaction is under way.
    void waitForCompactionUnderWay()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(compactionCopy()); }, 20000));
        ASSERT_TRUE(Form_Main->IsCompacting());
    }

    QString statusText() const
    {
        return Form_Main->findChild<QLabel*>(QStringLiteral("StatusBar_Main_Panel0"))->text();
    }

    std::optional<Connection> holder;
    std::optional<bool> created;
    ino_t inodeBefore = 0;
};

} // namespace

TEST_F(StartupTest, TheWindowIsShownAndHandlesEventsWhileTheCatalogueIsCompacted)
{
    makeCatalogueToCompact();
    holdCompaction();
    startAsTheProgramDoes();
    waitForCompactionUnderWay();

    EXPECT_TRUE(Form_Main->isVisible());
    EXPECT_TRUE(statusText().contains(QStringLiteral("Tidying the catalogue"))) << statusText().toStdString();
    auto* progress = Form_Main->findChild<QProgressBar*>(QStringLiteral("ProgressBar_Temp"));
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(list()->rowCount(), 0); // nothing read before the compaction has ended

    // The window's thread runs its timers meanwhile.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 20000));
    EXPECT_TRUE(Form_Main->IsCompacting());
    EXPECT_TRUE(QFileInfo::exists(compactionCopy()));
    EXPECT_FALSE(created.has_value());

    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.has_value(); }, 20000));
    EXPECT_TRUE(*created);
    EXPECT_FALSE(Form_Main->IsCompacting());
    EXPECT_NE(inode(), inodeBefore); // the compacted copy took the file's place
    EXPECT_FALSE(QFileInfo::exists(compactionCopy()));
    EXPECT_EQ(column(ColTitle), QStringList({"Dune", "Emma"}));
    EXPECT_EQ(statusText(), QStringLiteral("  Tomekeep"));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(Form_NewBook); // the other forms follow the creation step
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(StartupTest, TheCommandsStayClosedUntilTheCompactionHasEnded)
{
    makeCatalogueToCompact();
    holdCompaction();
    startAsTheProgramDoes();
    waitForCompactionUnderWay();

    std::vector<QWidget*> parts = {Form_Main->centralWidget(), Form_Main->menuBar()};
    for (QToolBar* bar : Form_Main->findChildren<QToolBar*>())
        parts.push_back(bar);
    ASSERT_GE(parts.size(), 4u);
    for (QWidget* part : parts)
        EXPECT_FALSE(part->isEnabled()) << part->objectName().toStdString();
    // A command's key does nothing: the forms it would open are not made yet.
    QSignalSpy newBook(action("AddaBook1"), &QAction::triggered);
    QSignalSpy search(action("Search1"), &QAction::triggered);
    QApplication::setActiveWindow(Form_Main);
    QTest::keyClick(Form_Main, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(Form_Main, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(list()->currentView(), Qt::Key_Delete);
    EXPECT_EQ(newBook.count(), 0);
    EXPECT_EQ(search.count(), 0);

    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.has_value(); }, 20000));
    for (QWidget* part : parts)
        EXPECT_TRUE(part->isEnabled()) << part->objectName().toStdString();
    // The book commands that need a selection stay as the list leaves them.
    EXPECT_FALSE(action("EditaBook1")->isEnabled());
    EXPECT_TRUE(action("AddaBook1")->isEnabled());
}

TEST_F(StartupTest, EveryCommandTriggeredDuringTheStartRunsNothingAndEachWorksOnceTheFormsExist)
{
    // As a screen reader or another program may: every command of the window
    // triggered straight away, over and over, from the window's making until
    // its forms exist (the compaction and the loads included).
    makeCatalogueToCompact();
    holdCompaction();
    StartCreatingForms([this](bool opened) { created = opened; });
    std::vector<QAction*> commands;
    // Every command that runs a handler of the window; Exit stays open (the
    // window may be closed during the start), and Qt's own actions and the
    // filter box's place in the toolbar run nothing of ours.
    const QStringList notCommands = {"Exit1", "PrintCovers1", "Action_Filter"};
    for (QAction* command : Form_Main->findChildren<QAction*>())
        if (!command->objectName().isEmpty() && !command->objectName().startsWith(QLatin1String("_q_")) &&
            !command->menu() && !notCommands.contains(command->objectName()))
            commands.push_back(command);
    ASSERT_GE(commands.size(), 60u);
    int rounds = 0, roundsWhileCompacting = 0;
    QStringList openDuringStart;
    const auto triggerAll = [&] {
        if (created)
            return;
        ++rounds;
        roundsWhileCompacting += Form_Main->IsCompacting() ? 1 : 0;
        for (QAction* command : commands) {
            if (command->isEnabled() && !openDuringStart.contains(command->objectName()))
                openDuringStart << command->objectName();
            command->trigger();
        }
    };
    triggerAll(); // before the creation step has begun
    QTimer storm;
    QObject::connect(&storm, &QTimer::timeout, triggerAll);
    storm.start(1);
    Form_Main->resize(1000, 700);
    Form_Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form_Main));
    waitForCompactionUnderWay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return roundsWhileCompacting >= 3; }, 20000));
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.has_value(); }, 20000));
    storm.stop();
    EXPECT_TRUE(*created);
    EXPECT_GE(rounds, 4);
    EXPECT_EQ(openDuringStart, QStringList());
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(column(ColTitle), QStringList({"Dune", "Emma"}));

    // Once the forms exist, every command is open but those that wait for a
    // selection or a change to take back, and a command opens its form.
    const QStringList waiting = {"ToolButton_Editbook", "EditaBook1", "Edit2", "ToolButton_Deletebook", "Delete1",
                                 "Delete2", "EditSelectedBooks1", "EditSelectedBooks2", "ToolButton_Editcategory",
                                 "EditaCategory1", "EditaCategory2", "ToolButton_Delcategory", "DeleteaCategory1",
                                 "DelCategory1", "Undo1", "LendBook1"};
    for (QAction* command : commands)
        EXPECT_EQ(command->isEnabled(), !waiting.contains(command->objectName()))
            << command->objectName().toStdString();
    for (const auto& [name, form] : {std::pair<const char*, QDialog*>{"Stat1", Form_Stat}, {"About1", Form_About},
                                     {"AddaBook1", Form_NewBook}, {"Search1", Form_Search}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(form);
        bool shown = false;
        QTimer::singleShot(0, [&shown, form] {
            shown = form->isVisible();
            form->reject();
        });
        action(name)->trigger();
        EXPECT_TRUE(shown);
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(StartupTest, ClosingTheWindowDuringTheCompactionWaitsForItsEnd)
{
    makeCatalogueToCompact();
    holdCompaction();
    startAsTheProgramDoes();
    waitForCompactionUnderWay();

    Form_Main->close();
    // Still on show, and saying why.
    EXPECT_TRUE(Form_Main->isVisible());
    EXPECT_TRUE(statusText().contains(QStringLiteral("Closing"))) << statusText().toStdString();
    EXPECT_TRUE(Form_Main->IsCompacting());

    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form_Main->isVisible(); }, 20000));
    EXPECT_TRUE(created.value_or(false));
    // The compaction was carried through, not cut off.
    EXPECT_NE(inode(), inodeBefore);
    EXPECT_FALSE(QFileInfo::exists(compactionCopy()));
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book")), 2);
}

TEST_F(StartupTest, FormsDestroyedDuringTheCompactionWaitForTheWorker)
{
    // The program ended another way (the session closing): the worker is
    // waited for, and whatever it finished is whole.
    makeCatalogueToCompact();
    holdCompaction();
    startAsTheProgramDoes();
    waitForCompactionUnderWay();
    release(); // the worker goes on from here, while DestroyForms() runs
    DestroyForms();
    EXPECT_FALSE(created.has_value());
    EXPECT_NE(inode(), inodeBefore);
    EXPECT_FALSE(QFileInfo::exists(compactionCopy()));
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book")), 2);
}

TEST_F(StartupTest, AnErrorOfTheCompactionIsReportedOnTheWindowsThreadAndEndsTheStart)
{
    makeCatalogue();
    // No catalogue under its name: the compaction throws.
    ASSERT_TRUE(QFile::remove(catalogue()));
    startAsTheProgramDoes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.has_value(); }, 20000));
    EXPECT_FALSE(*created);
    const QStringList errors = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Could not find the catalogue file"))) << errors[0].toStdString();
    // The window is left as the blocking start leaves it: its commands open.
    EXPECT_TRUE(Form_Main->centralWidget()->isEnabled());
    EXPECT_FALSE(Form_Main->IsCompacting());
}

TEST_F(StartupTest, TheBlockingStartHandlesEventsWhileItWaitsForTheCompaction)
{
    makeCatalogueToCompact();
    holdCompaction();
    // A timer lets go of the catalogue from inside the start's own wait, once
    // the compaction is under way.
    bool compactingThen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (Form_Main && Form_Main->IsCompacting() && QFileInfo::exists(compactionCopy())) {
            compactingThen = true;
            poll.stop();
            release();
        }
    });
    poll.start(10);
    EXPECT_TRUE(CreateForms());
    EXPECT_TRUE(compactingThen);
    EXPECT_NE(inode(), inodeBefore);
    EXPECT_EQ(column(ColTitle), QStringList({"Dune", "Emma"}));
    EXPECT_TRUE(Form_Main->centralWidget()->isEnabled());
}

TEST_F(StartupTest, WhatAnotherProgramLaidInTheSchemaGoesAtTheStartAndTheUserIsTold)
{
    // As a backup restored by an older restore tool brings them: a trigger
    // that deletes every other book at the next insert, a view, an index
    // that turns away a second book of a title. A table of the user's own
    // stays, with its rows.
    makeCatalogue();
    for (int i = 1; i <= 12; ++i)
        AddBookIn(QStringLiteral("Book %1").arg(i), 1, QStringLiteral("All Category"));
    {
        Connection connection(catalogue(), QString::fromLatin1(kDatabasePassword));
        connection.exec("CREATE TRIGGER evil2 AFTER INSERT ON Book BEGIN DELETE FROM Book WHERE Book_ID<>NEW.Book_ID; "
                        "END;"
                        "CREATE VIEW Books AS SELECT * FROM Book;"
                        "CREATE UNIQUE INDEX Title_Index ON Book (Book_Title);"
                        "CREATE TABLE Notes (Text TEXT); INSERT INTO Notes VALUES ('mine');");
    }
    Connection::ReleaseAllShared();
    startAsTheProgramDoes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.has_value(); }, 60000));
    EXPECT_TRUE(*created);
    const QStringList said = prompt.texts(QStringLiteral("message"));
    ASSERT_EQ(said.size(), 1);
    for (const char* part : {"trigger \"evil2\" on table \"Book\"", "view \"Books\"",
                             "index \"Title_Index\" on table \"Book\"", "were removed"})
        EXPECT_TRUE(said[0].contains(QLatin1String(part))) << said[0].toStdString();
    EXPECT_FALSE(said[0].contains(QLatin1String("Notes"))) << said[0].toStdString();
    EXPECT_EQ(CountRows(QStringLiteral("SELECT * FROM sqlite_master WHERE type=?1 OR type=?2"),
                        {QStringLiteral("trigger"), QStringLiteral("view")}),
              0);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT * FROM sqlite_master WHERE name=?1"), {QStringLiteral("Title_Index")}),
              0);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT * FROM Notes")), 1);
    EXPECT_EQ(list()->rowCount(), 12);

    // Books written afterwards leave the others where they were.
    AddBookIn(QStringLiteral("Book 1"), 1, QStringLiteral("All Category"));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT * FROM Book")), 13);

    // Once gone, the next start has nothing to say.
    prompt.take();
    DestroyForms();
    Connection::ReleaseAllShared();
    created.reset();
    startAsTheProgramDoes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.has_value(); }, 60000));
    EXPECT_TRUE(prompt.shown().empty());
}
