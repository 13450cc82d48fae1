#include "database/compaction.h"

#include "database/catalogue_lock.h"
#include "database/catalogue_replace.h"
#include "database/connection.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool IsCompleteCatalogue(const QString& path, const QString& password)
{
    try {
        Connection connection(path, password);
        return true;
    } catch (const TomekeepError&) {
        return false;
    }
}

void RollbackQuietly(Connection& connection)
{
    try {
        connection.exec("ROLLBACK");
    } catch (const DatabaseError&) {
        // Closing the connection rolls back all the same.
    }
}

void RemoveQuietly(const QString& path)
{
    ::unlink(path.toLocal8Bit().constData());
}

} // namespace

QString CompactionTempPath(const QString& databasePath)
{
    return FolderOf(databasePath) + QStringLiteral("$$$.MDB");
}

bool CompactDatabaseFile(const QString& fileName, const QString& password)
{
    // The file itself, in its own folder, whatever name led to it.
    const QString database = ResolveLinks(ProgramPath(fileName));
    const QString temp = CompactionTempPath(database);
    const QString folder = FolderOf(database);

    // A folder that may not be written: nothing can be replaced there, and
    // the program works on the catalogue as it is.
    if (::access(folder.toLocal8Bit().constData(), W_OK) != 0)
        return false;
    CatalogueLock lock(database, CatalogueLock::Kind::Exclusive);
    if (!lock.acquired())
        return false; // another program holds the catalogue

    if (!FileExists(database)) {
        if (FileExists(temp) && IsCompleteCatalogue(temp, password)) {
            RenameFileOver(temp, database);
            SyncToDisk(folder);
            return true;
        }
        throw DatabaseError(QStringLiteral("Could not find the catalogue file \"%1\"").arg(database));
    }

    // What is left of an earlier start that broke off.
    if (FileExists(temp))
        DeleteFileOrThrow(temp);
    RemoveQuietly(temp + QStringLiteral("-journal"));

    struct stat original {};
    if (::stat(database.toLocal8Bit().constData(), &original) != 0)
        throw FileError(QStringLiteral("Cannot read \"%1\": %2").arg(database, SystemText(errno)));
    if (!CatalogueIsWritable(database))
        return false; // a read-only catalogue stays as it is

    // The file is about to be replaced: no connection of ours may stay on the old one.
    Connection::ReleaseShared(ProgramPath(fileName));
    Connection::ReleaseShared(database);

    try {
        Connection source(database, password);
        // A file without free pages has nothing to reclaim: its copy would be
        // the same catalogue, so the rewrite (most of a start's time on a
        // large catalogue) is left out.
        {
            Statement freePages(source, QStringLiteral("PRAGMA freelist_count"));
            if (freePages.step() && freePages.columnInt64(0) == 0)
                return false;
        }
        // The copy starts as an empty file of ours (the engine does not create
        // files on a catalogue connection).
        WriteWholeFile(temp, QByteArray());
        Statement attach(source, QStringLiteral("ATTACH DATABASE ?1 AS compacted KEY ?2"));
        attach.bindText(1, temp.toUtf8());
        attach.bindText(2, password.toUtf8());
        attach.step();
        // One transaction: the copy is complete or it is nothing.
        source.exec("BEGIN IMMEDIATE");
        try {
            source.exec("SELECT sqlcipher_export('compacted')");
            source.exec("COMMIT");
        } catch (...) {
            if (source.inTransaction())
                RollbackQuietly(source);
            throw;
        }
        source.exec("DETACH DATABASE compacted");
    } catch (...) {
        RemoveQuietly(temp);
        RemoveQuietly(temp + QStringLiteral("-journal"));
        throw;
    }

    // A journal left beside either file would be replayed into whatever file
    // later carries its name.
    for (const QString& path : {database, temp}) {
        if (FileExists(path + QStringLiteral("-journal"))) {
            RemoveQuietly(temp);
            throw DatabaseError(
                QStringLiteral("The catalogue \"%1\" was not compacted: a journal file is left beside \"%2\"")
                    .arg(database, path));
        }
    }

    PutCopyInPlace(temp, database);
    return true;
}
