#include "app/forms.h"
#include "app/single_instance.h"
#include "database/catalogue_schema.h"
#include "database/connection_string.h"
#include "main_window/mainform.h"
#include "scripted_prompt.h"
#include "test_support.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/socket.h>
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

    QProcess* startProgram()
    {
        auto* process = new QProcess;
        processes.push_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(program, {});
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    QString socketPath() const { return SingleInstanceGuard::socketPath(QStringLiteral("Tomekeep")); }

    // Waits until a running copy answers a raise request under the key.
    bool answersUnderTheKey()
    {
        return QTest::qWaitFor(
            [&] {
                QLocalSocket socket;
                socket.connectToServer(socketPath());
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
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                QFileDevice::WriteOther));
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

TEST_F(InstanceTest, ACopyTooBusyToAnswerKeepsTheKey)
{
    // A running copy that listens but does not answer (it is busy): this
    // test's own server, which handles no events meanwhile.
    QLocalServer busy;
    busy.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(busy.listen(socketPath()));

    SingleInstanceGuard guard(QStringLiteral("Tomekeep"));
    EXPECT_TRUE(guard.claim()); // the start goes on
    EXPECT_FALSE(guard.holdsKey());

    // The busy copy still owns the name: a later start reaches it.
    ASSERT_TRUE(busy.waitForNewConnection(1000)); // the guard's own request
    delete busy.nextPendingConnection();
    QLocalSocket later;
    later.connectToServer(socketPath());
    ASSERT_TRUE(later.waitForConnected(1000));
    EXPECT_TRUE(busy.waitForNewConnection(1000));
}
