#include "catalogue_writer/catalogue_writer.h"
#include "database/compaction.h"
#include "database/connection.h"
#include "database/file_ops.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <random>
#include <set>

// A writer killed at any moment leaves a catalogue that opens, passes the
// engine's integrity check, and holds each transaction whole or not at all.

namespace {

const QString kPassword = QStringLiteral("pinecart");
constexpr int kKills = 50;

class CrashTest : public ::testing::Test {
protected:
    // Starts the writer, lets it work for a random time once it is ready,
    // and kills it. True when it was still writing at that moment.
    bool runAndKill(const QStringList& arguments, int maxMs)
    {
        bool killed = false;
        runAndKill(arguments, maxMs, killed);
        return killed;
    }

    void runAndKill(const QStringList& arguments, int maxMs, bool& killed)
    {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QStringLiteral(TOMEKEEP_CRASH_WRITER), arguments);
        ASSERT_TRUE(writer.waitForStarted(10000));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return writer.canReadLine() || writer.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(writer.state(), QProcess::Running) << writer.readAllStandardError().toStdString();
        std::uniform_int_distribution<int> pause(0, maxMs);
        QTest::qSleep(pause(random));
        writer.kill(); // SIGKILL: no clean-up of any kind
        ASSERT_TRUE(writer.waitForFinished(10000));
        // A writer that finished first exits normally.
        killed = writer.exitStatus() == QProcess::CrashExit;
        if (!killed) {
            EXPECT_EQ(writer.exitCode(), 0);
        }
    }

    static void expectIntegrity(Connection& connection)
    {
        Statement check(connection, QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.columnBytes(0), QByteArray("ok"));
    }

    TestFolder folder;
    std::mt19937 random{20261212};
};

} // namespace

TEST_F(CrashTest, SinglePostsAreWholeOrAbsent)
{
    const QString file = folder.makeEmptyCatalogue();
    int lastCount = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        EXPECT_TRUE(runAndKill({QStringLiteral("posts"), file}, 150));
        Connection connection(file, kPassword);
        expectIntegrity(connection);
        Statement rows(connection, QStringLiteral("SELECT Book_Title, Book_Memo FROM Book ORDER BY Book_ID"));
        int count = 0;
        while (rows.step()) {
            // Every post is there with all it wrote, in order, none missing.
            EXPECT_EQ(QString::fromUtf8(rows.columnBytes(0)), QStringLiteral("post-%1").arg(count));
            EXPECT_EQ(QString::fromUtf8(rows.columnBytes(1)), QString(2000, QLatin1Char('m')) + QString::number(count));
            ++count;
        }
        EXPECT_GE(count, lastCount); // nothing committed was lost
        lastCount = count;
    }
    EXPECT_GT(lastCount, 0); // the writer did get to write
}

TEST_F(CrashTest, ABulkRenameIsWholeOrAbsent)
{
    const QString file = folder.path(QStringLiteral("vellix.mdb"));
    GeneratedCatalogue shape;
    shape.books = 2000;
    shape.categories = 5;
    WriteGeneratedCatalogue(file, shape);
    Connection::ReleaseAllShared();
    qint64 category = 0;
    {
        Connection connection(file, kPassword);
        Statement busiest(connection, QStringLiteral("SELECT Book_Category_ID FROM Book GROUP BY Book_Category_ID "
                                                     "ORDER BY count(*) DESC LIMIT 1"));
        ASSERT_TRUE(busiest.step());
        category = QString::fromUtf8(busiest.columnBytes(0)).toLongLong();
    }
    const QRegularExpression renamed(QStringLiteral("^name-\\d+$"));
    int renamedSeen = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        EXPECT_TRUE(runAndKill({QStringLiteral("rename"), file, QString::number(category)}, 150));
        Connection connection(file, kPassword);
        expectIntegrity(connection);
        Statement node(connection,
                       QStringLiteral("SELECT Category_Name FROM Category WHERE Category_ID = %1").arg(category));
        ASSERT_TRUE(node.step());
        const QString name = QString::fromUtf8(node.columnBytes(0));
        Statement books(
            connection,
            QStringLiteral("SELECT DISTINCT Book_Category_Name FROM Book WHERE Book_Category_ID = '%1'").arg(category));
        std::set<QString> names;
        while (books.step())
            names.insert(QString::fromUtf8(books.columnBytes(0)));
        // The books and the category carry one name: all of one rename or all of the one before.
        EXPECT_EQ(names, std::set<QString>{name});
        renamedSeen += renamed.match(name).hasMatch() ? 1 : 0;
    }
    EXPECT_GT(renamedSeen, 0);
}

TEST_F(CrashTest, AKilledRestoreLeavesAWholeCatalogueAndItsLeftoversGoNextTime)
{
    const QString file = folder.path(QStringLiteral("vellix.mdb"));
    const QString backup = folder.path(QStringLiteral("backup.vlb"));
    GeneratedCatalogue shape;
    shape.books = 3000;
    shape.categories = 20;
    WriteGeneratedCatalogue(backup, shape);
    folder.makeEmptyCatalogue();
    Connection::ReleaseAllShared();
    const QRegularExpression leftover(QStringLiteral("^vellix\\.mdb\\.......\\.restore"));
    int leftovers = 0;
    // A restore takes a good part of a second here (two keyed opens, the
    // copy, its check): the kills fall anywhere in one or a few of them.
    for (int kill = 0; kill < kKills / 2; ++kill) {
        SCOPED_TRACE(kill);
        EXPECT_TRUE(runAndKill({QStringLiteral("restore"), file, backup}, 2500));
        {
            // The old catalogue or the backup, whole either way.
            Connection connection(file, kPassword);
            expectIntegrity(connection);
            Statement count(connection, QStringLiteral("SELECT count(*) FROM Book"));
            ASSERT_TRUE(count.step());
            EXPECT_TRUE(count.columnInt64(0) == 0 || count.columnInt64(0) == 3000) << count.columnInt64(0);
        }
        leftovers += static_cast<int>(FolderEntries(folder.path()).filter(leftover).size());
        // The next program to have the catalogue to itself clears them.
        CompactDatabaseFile(file, kPassword);
        EXPECT_TRUE(FolderEntries(folder.path()).filter(leftover).isEmpty())
            << FolderEntries(folder.path()).join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_GT(leftovers, 0); // some kills did fall in the middle of a copy
}

TEST_F(CrashTest, AGeneratedCatalogueIsCompleteOrNotThere)
{
    // How long one whole run takes here, so that the kills fall inside it.
    QElapsedTimer whole;
    whole.start();
    QProcess full;
    full.start(QStringLiteral(TOMEKEEP_CRASH_WRITER),
               {QStringLiteral("generate"), folder.path(QStringLiteral("whole.mdb"))});
    ASSERT_TRUE(full.waitForFinished(120000));
    ASSERT_EQ(full.exitCode(), 0);
    const int span = static_cast<int>(whole.elapsed());

    int midway = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        const QString file = folder.path(QStringLiteral("generated-%1.mdb").arg(kill));
        midway += runAndKill({QStringLiteral("generate"), file}, span) ? 1 : 0;
        if (!FileExists(file))
            continue; // killed before it was done: nothing under the name
        Connection connection(file, kPassword);
        expectIntegrity(connection);
        Statement count(connection, QStringLiteral("SELECT count(*) FROM Book"));
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.columnInt64(0), 1000);
    }
    EXPECT_GT(midway, 0);
}
