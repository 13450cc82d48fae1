#include "app/forms.h"
#include "app/single_instance.h"
#include "database/catalogue_replace.h"
#include "database/catalogue_schema.h"
#include "database/compaction.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "main_window/mainform.h"
#include "scripted_prompt.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The real program copied into a program folder of its own, with an empty
// catalogue, started with a runtime folder of the test's own so that it never
// meets a copy a person is running.
class InstanceTest : public ::testing::Test {
protected:
    InstanceTest()
    {
        program = programFolder.filePath(QStringLiteral("tomekeep"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(TOMEKEEP_PROGRAM), program));
        CreateCatalogueFile(programFolder.filePath(QStringLiteral("vellix.mdb")),
                            QString::fromLatin1(kDatabasePassword));
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }

    ~InstanceTest() override
    {
        for (QProcess* process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
            delete process;
        }
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    // With `readErrors`, what the program writes to stderr is kept for the
    // test (readAllStandardError()) instead of passed on.
    QProcess* startProgram(const QString& runtimeFolder = QString(), bool readErrors = false)
    {
        auto* process = new QProcess;
        processes.push_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder.isEmpty() ? runtime.path() : runtimeFolder);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(readErrors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
        process->start(program, {});
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    QString socketPath() const { return SingleInstanceGuard::socketPath(QStringLiteral("Tomekeep")); }

    // Rows written and deleted again, as use leaves them: free pages that a
    // start's compaction would reclaim by replacing the file.
    void leaveFreePages()
    {
        Connection connection(programFolder.filePath(QStringLiteral("vellix.mdb")),
                              QString::fromLatin1(kDatabasePassword));
        connection.exec("CREATE TABLE Scratch (Bytes BLOB);"
                        "INSERT INTO Scratch VALUES (randomblob(200000));"
                        "DROP TABLE Scratch;");
    }

    // The catalogue file's identity: a compaction replaces it by another file.
    ino_t catalogueInode() const
    {
        struct stat info {};
        ::stat(programFolder.filePath(QStringLiteral("vellix.mdb")).toLocal8Bit().constData(), &info);
        return info.st_ino;
    }

    // Waits until a running copy answers a raise request under the key.
    bool answersUnderTheKey(const QString& runtimeFolder = QString())
    {
        const QString path = runtimeFolder.isEmpty() ? socketPath() : runtimeFolder + QStringLiteral("/Tomekeep");
        return QTest::qWaitFor(
            [&] {
                QLocalSocket socket;
                socket.connectToServer(path);
                if (!socket.waitForConnected(200))
                    return false;
                socket.write("raise\n");
                socket.waitForBytesWritten(1000);
                QByteArray reply;
                while (!reply.contains('\n') && socket.waitForReadyRead(1000))
                    reply += socket.readAll();
                return reply == "raised\n";
            },
            60000);
    }

    // Waits until a copy has gone through its start: it holds the catalogue
    // (the shared lock on the catalogue's folder, which the start takes once
    // its compaction has ended). A copy answers under the key before that.
    bool holdsTheCatalogue(const QProcess* copy) const
    {
        struct stat folder {};
        if (::stat(programFolder.path().toLocal8Bit().constData(), &folder) != 0)
            return false;
        const QByteArray pid = QByteArray::number(copy->processId());
        const QByteArray inode = ':' + QByteArray::number(static_cast<qulonglong>(folder.st_ino));
        return QTest::qWaitFor(
            [&] {
                QFile locks(QStringLiteral("/proc/locks"));
                if (!locks.open(QIODevice::ReadOnly))
                    return false;
                // "1: FLOCK  ADVISORY  READ  <pid> <major>:<minor>:<inode> 0 EOF"
                for (const QByteArray& line : locks.readAll().split('\n')) {
                    const QList<QByteArray> fields = line.simplified().split(' ');
                    if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[3] == "READ" && fields[4] == pid &&
                        fields[5].endsWith(inode))
                        return true;
                }
                return false;
            },
            60000);
    }

    QTemporaryDir programFolder;
    QTemporaryDir runtime;
    QString program;
    QByteArray savedRuntime;
    std::vector<QProcess*> processes;
};

} // namespace

TEST_F(InstanceTest, KeyLivesInTheUsersOwnRuntimeFolder)
{
    EXPECT_EQ(socketPath(), runtime.filePath(QStringLiteral("Tomekeep")));
    SingleInstanceGuard guard(QStringLiteral("Tomekeep"));
    ASSERT_TRUE(guard.claim());
    EXPECT_TRUE(guard.holdsKey());
    const QFile::Permissions permissions = QFile::permissions(socketPath());
    EXPECT_TRUE(permissions & QFileDevice::WriteOwner);
    EXPECT_FALSE(permissions &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
}

TEST_F(InstanceTest, SecondStartRaisesTheRunningCopyAndExitsWithMinusOne)
{
    // The running copy is this test process, so that its raise can be seen.
    TestFolder folder;
    folder.makeEmptyCatalogue();
    ScriptedPrompt prompt;
    SingleInstanceGuard guard(QStringLiteral("Tomekeep"));
    ASSERT_TRUE(guard.claim());
    CreateForms();
    QObject::connect(&guard, &SingleInstanceGuard::raiseRequested, &RaiseMainWindow);
    Form_Main->showMinimized();
    ASSERT_TRUE(Form_Main->isMinimized());

    QProcess* second = startProgram();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 255); // -1 as the shell sees it
    EXPECT_FALSE(Form_Main->isMinimized());
    EXPECT_TRUE(Form_Main->isVisible());
    EXPECT_TRUE(prompt.shown().empty());
    DestroyForms();
}

TEST_F(InstanceTest, ASecondStartDuringTheFirstCopysCompactionIsAnsweredThatItRuns)
{
    // The first copy's compaction is held up for as long as this test needs:
    // its copy waits for the engine's write lock, taken here on the
    // catalogue, and goes on once it is let go.
    leaveFreePages();
    const ino_t before = catalogueInode();
    const QString catalogue = programFolder.filePath(QStringLiteral("vellix.mdb"));
    const QString copy = CompactionTempPath(catalogue);
    auto holder = std::make_unique<Connection>(catalogue, QString::fromLatin1(kDatabasePassword));
    holder->exec("BEGIN IMMEDIATE");

    QProcess* first = startProgram();
    // The compacted copy's file is there: the compaction is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(copy); }, 60000));
    QProcess* second = startProgram(QString(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->state() == QProcess::NotRunning; }, 60000));
    const bool stillCompacting = QFileInfo::exists(copy);
    holder->exec("ROLLBACK");
    holder.reset();

    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 255); // -1 as the shell sees it
    // Answered by the running copy, not given up on.
    const QByteArray errors = second->readAllStandardError();
    EXPECT_FALSE(errors.contains("does not answer")) << errors.left(500).toStdString();
    EXPECT_TRUE(stillCompacting);
    // The compaction goes on to its end, and the first copy with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogueInode() != before; }, 60000));
    EXPECT_TRUE(holdsTheCatalogue(first));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(InstanceTest, TwoRealCopiesAndAStaleKey)
{
    // A key left by a copy that crashed: a socket file nobody listens on.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(stale, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath().toLocal8Bit();
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(QFile::exists(socketPath()));

    QProcess* first = startProgram();
    ASSERT_TRUE(answersUnderTheKey()); // the stale key did not stop it
    EXPECT_EQ(first->state(), QProcess::Running);

    QProcess* second = startProgram();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second->exitCode(), 255);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(InstanceTest, ACopyTooBusyToAnswerKeepsTheKeyAndCountsAsRunning)
{
    // A running copy that listens but does not answer (it is busy): this
    // test's own server, which handles no events meanwhile.
    QLocalServer busy;
    busy.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(busy.listen(socketPath()));

    SingleInstanceGuard::SetPatience(1000);
    SingleInstanceGuard guard(QStringLiteral("Tomekeep"));
    EXPECT_FALSE(guard.claim()); // no second copy beside a running one
    EXPECT_FALSE(guard.holdsKey());
    SingleInstanceGuard::SetPatience(SingleInstanceGuard::kDefaultPatienceMs);

    // The busy copy still owns the name: a later start reaches it.
    ASSERT_TRUE(busy.waitForNewConnection(1000)); // the guard's own request
    delete busy.nextPendingConnection();
    QLocalSocket later;
    later.connectToServer(socketPath());
    ASSERT_TRUE(later.waitForConnected(1000));
    EXPECT_TRUE(busy.waitForNewConnection(1000));
}

TEST_F(InstanceTest, ARuntimeFolderOthersMayEnterIsNotUsed)
{
    // Open to everybody, as a shared temporary folder is: another user could
    // answer under the key there.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                          QFileDevice::WriteOther | QFileDevice::ExeOther));
    // The key goes to a folder of the user's own instead (Qt makes one), or
    // the copy runs without it; never into the open folder.
    const QString path = socketPath();
    EXPECT_FALSE(path.startsWith(runtime.path()));
    if (!path.isEmpty()) {
        struct stat info {};
        ASSERT_EQ(::stat(QFileInfo(path).absolutePath().toLocal8Bit().constData(), &info), 0);
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 077, 0u);
    }
    SingleInstanceGuard guard(QStringLiteral("Tomekeep"));
    EXPECT_TRUE(guard.claim());
    EXPECT_EQ(guard.holdsKey(), !path.isEmpty());
    EXPECT_FALSE(QFile::exists(runtime.filePath(QStringLiteral("Tomekeep"))));
}

TEST_F(InstanceTest, ASilentRunningCopyIsNeitherJoinedNorCompactedUnder)
{
    QProcess* first = startProgram();
    ASSERT_TRUE(answersUnderTheKey());
    ASSERT_TRUE(holdsTheCatalogue(first));
    leaveFreePages();
    const ino_t before = catalogueInode();
    // The first copy stops answering (a long step, or still loading).
    ASSERT_EQ(::kill(static_cast<pid_t>(first->processId()), SIGSTOP), 0);

    QProcess* second = startProgram();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second->exitCode(), 255);
    EXPECT_EQ(catalogueInode(), before); // the first copy's file was not replaced

    ASSERT_EQ(::kill(static_cast<pid_t>(first->processId()), SIGCONT), 0);
    EXPECT_TRUE(answersUnderTheKey());
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(InstanceTest, ASecondWindowTheGuardCannotSeeIsKeptOffTheCatalogue)
{
    // A window the guard cannot tell apart from none: another login of the
    // user (another runtime folder), also through another name of the same
    // file (a hard link in another folder). It must neither compact the
    // catalogue in use nor work on it beside the first; the commands that
    // only read still run beside the first.
    QProcess* first = startProgram();
    ASSERT_TRUE(answersUnderTheKey());
    ASSERT_TRUE(holdsTheCatalogue(first));
    leaveFreePages();
    const ino_t before = catalogueInode();
    const QByteArray content = ReadWholeFile(programFolder.filePath(QStringLiteral("vellix.mdb")));

    QTemporaryDir otherRuntime;
    QFile::setPermissions(otherRuntime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QTemporaryDir linkedFolder;
    ASSERT_EQ(::link(programFolder.filePath(QStringLiteral("vellix.mdb")).toLocal8Bit().constData(),
                     linkedFolder.filePath(QStringLiteral("vellix.mdb")).toLocal8Bit().constData()),
              0);
    // The second window is this process, started as the program starts one:
    // under the other login's runtime folder, where the guard lets it run.
    qputenv("XDG_RUNTIME_DIR", otherRuntime.path().toLocal8Bit());
    for (const QString& folder : {programFolder.path(), linkedFolder.path()}) {
        SCOPED_TRACE(folder.toStdString());
        TestFolder settings; // the program folder is set below
        SetProgramFolder(folder);
        ScriptedPrompt prompt;
        SingleInstanceGuard guard(QStringLiteral("Tomekeep"));
        ASSERT_TRUE(guard.claim());
        EXPECT_FALSE(CreateForms());
        EXPECT_EQ(StartFailedExitCode(), -1); // as when the guard finds a window
        DestroyForms();
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].kind, QStringLiteral("error"));
        EXPECT_EQ(prompt.shown()[0].text,
                  QStringLiteral("The catalogue \"%1/vellix.mdb\" is open in another window of Tomekeep (another "
                                 "login, or another user). Close that window, then start again.")
                      .arg(folder));
    }
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_EQ(catalogueInode(), before);
    EXPECT_EQ(ReadWholeFile(programFolder.filePath(QStringLiteral("vellix.mdb"))), content);
    EXPECT_EQ(first->state(), QProcess::Running);

    QProcess loans;
    loans.start(program, {QStringLiteral("--loans")});
    ASSERT_TRUE(loans.waitForFinished(60000));
    EXPECT_EQ(loans.exitCode(), 0) << loans.readAllStandardError().toStdString();
    EXPECT_TRUE(loans.readAllStandardOutput().startsWith("State,Friend,Title,Loan Date,Days"));

    // Once the first has gone, the next start opens the catalogue, and
    // reclaims the free pages.
    first->kill();
    first->waitForFinished(10000);
    QProcess* next = startProgram();
    ASSERT_TRUE(answersUnderTheKey());
    ASSERT_TRUE(holdsTheCatalogue(next));
    EXPECT_NE(catalogueInode(), before);
}

TEST_F(InstanceTest, AStartAsksAndTakesTheKeyOnlyUnderTheGuardsLock)
{
    // Two starts in the same instant: the one that has the lock beside the
    // key asks and takes the key; the other asks only after, and is answered.
    const QString lockPath = socketPath() + QStringLiteral(".lock");
    const int held = ::open(lockPath.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QProcess* waiting = startProgram();
    QTest::qWait(3000); // ample for a start that did not wait to listen
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_EQ(waiting->state(), QProcess::Running);
    ::close(held);
    ASSERT_TRUE(answersUnderTheKey());

    QProcess* second = startProgram();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second->exitCode(), 255);
}

TEST_F(InstanceTest, WhateverIsDoneBesideItARunningCatalogueStaysItsOwn)
{
    QProcess* running = startProgram();
    ASSERT_TRUE(answersUnderTheKey());
    ASSERT_TRUE(holdsTheCatalogue(running));
    const QString database = programFolder.filePath(QStringLiteral("vellix.mdb"));
    const QString backup = programFolder.filePath(QStringLiteral("backup.vlb"));
    CreateCatalogueFile(backup, QString::fromLatin1(kDatabasePassword));
    PutFile(programFolder.filePath(QStringLiteral("new.csv")), "Title\nOne more\n");
    const QByteArray before = ReadWholeFile(database);
    // A lock file removed, or put anew, beside the catalogue.
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "a new lock file" : "no lock file");
        QFile::remove(database + QStringLiteral(".lock"));
        if (replaced)
            PutFile(database + QStringLiteral(".lock"), QByteArray());
        QProcess import;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        import.setProcessEnvironment(environment);
        import.setWorkingDirectory(programFolder.path());
        import.start(program, {QStringLiteral("--import"), QStringLiteral("new.csv")});
        ASSERT_TRUE(import.waitForFinished(120000));
        EXPECT_EQ(import.exitCode(), 2) << import.readAllStandardError().toStdString();
        EXPECT_THROW(ReplaceCatalogueFile(backup, database, QString::fromLatin1(kDatabasePassword)), DatabaseError);
        EXPECT_EQ(ReadWholeFile(database), before);
    }
    EXPECT_EQ(running->state(), QProcess::Running);
}
