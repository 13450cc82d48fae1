// The real programs, copied into a program folder of the test's own: the
// restore tool driven from its keyboard, the whole road from a backup to a
// restored catalogue and the catalogue program started again, and a running
// catalogue program that keeps its file.
//
// The tool runs on Qt's VNC platform, and the test types on its keyboard
// through a small client of the remote framebuffer protocol on the loopback.
// What the tool starts runs on the offscreen platform.

#include "app/forms.h"
#include "catalogue_writer/catalogue_writer.h"
#include "database/catalogue_lock.h"
#include "database/catalogue_replace.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "main_window_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

const QString kPassword = QString::fromLatin1(kDatabasePassword);

// Keys as the protocol names them (X11 key symbols).
constexpr quint32 kTab = 0xff09;
constexpr quint32 kReturn = 0xff0d;
constexpr quint32 kSpace = 0x20;

// A client of a program on Qt's VNC platform: waits for its window to be
// painted and types on its keyboard.
class VncKeyboard {
public:
    // Connects and shakes hands; false when the program does not answer in time.
    bool connect(quint16 port, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            socket_.connectToHost(QHostAddress::LocalHost, port);
            if (socket_.waitForConnected(500))
                return handshake(deadline);
            socket_.abort();
            QTest::qWait(100);
        }
        return false;
    }

    // Waits until something is painted on the screen (a window shows).
    bool waitForWindow(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QByteArray request(10, '\0');
            request[0] = 3; // a whole, not incremental, update
            qToBigEndian<quint16>(width_, request.data() + 6);
            qToBigEndian<quint16>(height_, request.data() + 8);
            socket_.write(request);
            bool painted = false;
            if (!readUpdate(deadline, painted))
                return false;
            if (painted)
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    void press(quint32 key)
    {
        for (const bool down : {true, false}) {
            QByteArray event(8, '\0');
            event[0] = 4;
            event[1] = down ? 1 : 0;
            qToBigEndian<quint32>(key, event.data() + 4);
            socket_.write(event);
        }
        socket_.flush();
        QTest::qWait(30);
    }

    void type(const QString& text)
    {
        for (const QChar c : text)
            press(c.unicode());
    }

private:
    QByteArray read(qsizetype count, const QDeadlineTimer& deadline)
    {
        while (socket_.bytesAvailable() < count && !deadline.hasExpired())
            if (!socket_.waitForReadyRead(200) && socket_.state() != QAbstractSocket::ConnectedState)
                return {};
        return socket_.bytesAvailable() >= count ? socket_.read(count) : QByteArray();
    }

    bool handshake(const QDeadlineTimer& deadline)
    {
        const QByteArray version = read(12, deadline);
        if (!version.startsWith("RFB "))
            return false;
        socket_.write(version);
        if (version == "RFB 003.003\n") {
            const QByteArray security = read(4, deadline);
            if (security.size() != 4 || qFromBigEndian<quint32>(security.constData()) != 1)
                return false;
        } else {
            const QByteArray count = read(1, deadline);
            if (count.isEmpty() || !read(static_cast<unsigned char>(count[0]), deadline).contains('\1'))
                return false;
            socket_.write("\1");
            const QByteArray result = read(4, deadline);
            if (result != QByteArray(4, '\0'))
                return false;
        }
        socket_.write("\1"); // shared
        const QByteArray init = read(24, deadline);
        if (init.size() != 24)
            return false;
        width_ = qFromBigEndian<quint16>(init.constData());
        height_ = qFromBigEndian<quint16>(init.constData() + 2);
        bytesPerPixel_ = static_cast<unsigned char>(init[4]) / 8;
        read(qFromBigEndian<quint32>(init.constData() + 20), deadline); // the desktop's name
        // The server's own pixel format, said back: Qt's server sends no
        // picture before it has heard one. Then the encodings: raw only.
        socket_.write(QByteArray(4, '\0') + init.mid(4, 16));
        QByteArray encodings(8, '\0');
        encodings[0] = 2;
        qToBigEndian<quint16>(1, encodings.data() + 2);
        socket_.write(encodings);
        return bytesPerPixel_ > 0;
    }

    // Reads one framebuffer update (raw rectangles); `painted` when a pixel
    // is not black.
    bool readUpdate(const QDeadlineTimer& deadline, bool& painted)
    {
        const QByteArray header = read(4, deadline);
        if (header.size() != 4 || header[0] != 0)
            return false;
        const int rectangles = qFromBigEndian<quint16>(header.constData() + 2);
        for (int i = 0; i < rectangles; ++i) {
            const QByteArray rect = read(12, deadline);
            if (rect.size() != 12 || qFromBigEndian<qint32>(rect.constData() + 8) != 0)
                return false;
            const qsizetype bytes = qsizetype(qFromBigEndian<quint16>(rect.constData() + 4)) *
                                    qFromBigEndian<quint16>(rect.constData() + 6) * bytesPerPixel_;
            const QByteArray pixels = read(bytes, deadline);
            if (pixels.size() != bytes)
                return false;
            painted = painted || pixels.count('\0') != pixels.size();
        }
        return true;
    }

    QTcpSocket socket_;
    quint16 width_ = 0;
    quint16 height_ = 0;
    int bytesPerPixel_ = 0;
};

// The running processes whose program file is `program`.
std::vector<pid_t> ProcessesOf(const QString& program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    std::vector<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            found.push_back(pid);
    }
    return found;
}

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A program folder with copies of both programs, and a runtime folder of the
// test's own for the catalogue program's single-instance key.
class RestoreProcessTest : public MainWindowFixture {
protected:
    RestoreProcessTest()
    {
        tool = folder.path(QStringLiteral("vellixrdata"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(TOMEKEEP_RESTORE_TOOL), tool));
        database = folder.path(QStringLiteral("vellix.mdb"));
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    ~RestoreProcessTest() override
    {
        // A catalogue program the tool started, when the test broke off before ending it.
        for (const pid_t pid : ProcessesOf(folder.path(QStringLiteral("tomekeep"))))
            ::kill(pid, SIGKILL);
        for (QProcess* process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
            delete process;
        }
    }

    static void writeCatalogue(const QString& path, int books)
    {
        GeneratedCatalogue shape;
        shape.books = books;
        shape.categories = 3;
        WriteGeneratedCatalogue(path, shape);
        Connection::ReleaseAllShared();
    }

    // Starts a program in `workingFolder`; the tool on the VNC platform at
    // `port`, told so on its command line, so that a program it starts in
    // turn runs offscreen.
    QProcess* start(const QString& program, const QString& workingFolder, quint16 port = 0)
    {
        auto* process = new QProcess;
        processes.push_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(workingFolder);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments;
        if (port)
            arguments << QStringLiteral("-platform") << QStringLiteral("vnc:size=640x480:port=%1").arg(port);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // The tool, started from another folder, with its window up.
    QProcess* startTool(VncKeyboard& keyboard, const QString& program)
    {
        const quint16 port = FreePort();
        QProcess* process = start(program, elsewhere.path(), port);
        EXPECT_TRUE(keyboard.connect(port, 60000));
        EXPECT_TRUE(keyboard.waitForWindow(60000));
        QTest::qWait(500); // painted, and now active with the focus in the edit
        return process;
    }

    static bool ended(QProcess* process)
    {
        return QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, 60000);
    }

    // Waits until the catalogue holds what `backup` holds, then for the
    // tool's word on it to be up.
    bool restoredFrom(const QString& backup)
    {
        const QByteArray expected = ReadWholeFile(backup);
        if (!QTest::qWaitFor([&] { return QFile::exists(database) && ReadWholeFile(database) == expected; }, 60000))
            return false;
        QTest::qWait(1500);
        return true;
    }

    QTemporaryDir runtime;
    QTemporaryDir elsewhere; // the current folder the programs start in
    QString tool;
    QString database;
    std::vector<QProcess*> processes;
};

} // namespace

TEST_F(RestoreProcessTest, TheToolRestoresATypedPathInItsOwnFolderAndEndsWithZero)
{
    writeCatalogue(database, 5);
    QDir(folder.path()).mkdir(QStringLiteral("saved"));
    const QString backup = folder.path(QStringLiteral("saved/backup.vlb"));
    writeCatalogue(backup, 40);
    // Taken in the current folder, the typed path would name nothing.
    WriteWholeFile(elsewhere.filePath(QStringLiteral("saved")), "a file, no folder");

    // A wrong path: the tool says so (its error report is up), keeps its
    // window and the catalogue; then Cancel ends it.
    const QByteArray before = ReadWholeFile(database);
    {
        VncKeyboard keyboard;
        QProcess* process = startTool(keyboard, tool);
        keyboard.type(QStringLiteral("saved/nothing.vlb"));
        keyboard.press(kTab);
        keyboard.press(kTab);
        keyboard.press(kSpace); // Restore
        QTest::qWait(1000);
        EXPECT_EQ(process->state(), QProcess::Running);
        EXPECT_EQ(ReadWholeFile(database), before);
        keyboard.press(kReturn); // OK in the error report
        QTest::qWait(300);
        keyboard.press(kTab);
        keyboard.press(kSpace); // Cancel
        ASSERT_TRUE(ended(process));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
        EXPECT_EQ(ReadWholeFile(database), before);
    }

    // No catalogue program lies beside this tool: after its word on the
    // restore, it says it cannot start one, and ends.
    VncKeyboard keyboard;
    QProcess* process = startTool(keyboard, tool);
    keyboard.type(QStringLiteral("saved/backup.vlb"));
    keyboard.press(kTab);
    keyboard.press(kTab);
    keyboard.press(kSpace);
    ASSERT_TRUE(restoredFrom(backup));
    EXPECT_EQ(process->state(), QProcess::Running);
    keyboard.press(kReturn); // OK in the message
    QTest::qWait(1000);
    EXPECT_EQ(process->state(), QProcess::Running);
    keyboard.press(kReturn); // OK in the error report
    ASSERT_TRUE(ended(process));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_EQ(ReadWholeFile(database), ReadWholeFile(backup));
    EXPECT_EQ(FolderEntries(elsewhere.path()), QStringList{QStringLiteral("saved")});
}

TEST_F(RestoreProcessTest, BackUpRestoreFromTheToolAndStartAgainWithTheRestoredCatalogue)
{
    const QString program = folder.path(QStringLiteral("tomekeep"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOMEKEEP_PROGRAM), program));
    makeCatalogue();
    for (const char* title : {"Atlas", "Bestiary", "Chronicle"})
        AddBookIn(QString::fromUtf8(title), 1, QStringLiteral("All Category"));
    createForms();
    const QString backup = folder.path(QStringLiteral("vellixbk.vlb"));
    prompt.fileAnswers.push_back(backup);
    action("BackupDate1")->trigger();
    EXPECT_EQ(prompt.texts(QStringLiteral("save")).size(), 1);

    // A change after the backup, which the restore takes back.
    AddBookIn(QStringLiteral("Diary"), 1, QStringLiteral("All Category"));
    prompt.questionAnswers.push_back(true);
    action("RestoreDate1")->trigger();
    const QStringList started = prompt.texts(QStringLiteral("program"));
    ASSERT_EQ(started, QStringList{tool});
    EXPECT_FALSE(Form_Main->isVisible());
    // The catalogue program ends.
    DestroyForms();
    Connection::ReleaseAllShared();

    VncKeyboard keyboard;
    QProcess* process = startTool(keyboard, started[0]);
    keyboard.type(backup);
    keyboard.press(kTab);
    keyboard.press(kTab);
    keyboard.press(kSpace);
    // The tool says it restored, and waits for OK.
    ASSERT_TRUE(restoredFrom(backup));
    EXPECT_EQ(process->state(), QProcess::Running);
    EXPECT_TRUE(ProcessesOf(program).empty());
    keyboard.press(kReturn);
    ASSERT_TRUE(ended(process));
    EXPECT_EQ(process->exitCode(), 0);

    // Then the catalogue program beside it runs again, from its own folder
    // though the tool started elsewhere, and holds the restored catalogue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProcessesOf(program).size() == 1; }, 60000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !CatalogueLock(database, CatalogueLock::Kind::Exclusive).acquired(); }, 60000));
    const pid_t catalogue = ProcessesOf(program).at(0);
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(catalogue)).symLinkTarget(),
              QFileInfo(folder.path()).canonicalFilePath());
    ASSERT_EQ(::kill(catalogue, SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProcessesOf(program).empty(); }, 60000));

    createForms();
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
    QStringList titles = column(0);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Atlas"), QStringLiteral("Bestiary"), QStringLiteral("Chronicle")}));
}

TEST_F(RestoreProcessTest, ARunningCatalogueProgramKeepsItsCatalogueUntilItHasEnded)
{
    const QString program = folder.path(QStringLiteral("tomekeep"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOMEKEEP_PROGRAM), program));
    writeCatalogue(database, 5);
    const QString backup = folder.path(QStringLiteral("vellixbk.vlb"));
    writeCatalogue(backup, 40);

    QProcess* catalogue = start(program, elsewhere.path());
    // Running: it holds the catalogue from its start to its end.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !CatalogueLock(database, CatalogueLock::Kind::Exclusive).acquired(); }, 60000));
    const QByteArray before = ReadWholeFile(database);
    try {
        ReplaceCatalogueFile(backup, database, kPassword);
        ADD_FAILURE() << "replaced under a running catalogue program";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("in use by a running catalogue program"))) << error.what();
    }
    EXPECT_EQ(ReadWholeFile(database), before);
    EXPECT_EQ(catalogue->state(), QProcess::Running);

    catalogue->terminate();
    ASSERT_TRUE(ended(catalogue));
    ReplaceCatalogueFile(backup, database, kPassword);
    EXPECT_EQ(ReadWholeFile(database), ReadWholeFile(backup));
}
