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
    const QByteArray tempName = temp.toLocal8Bit();
    const QString folder = FolderOf(database);

    // A folder that may not be written: nothing can be replaced there, and
    // the program works on the catalogue as it is.
    if (::access(folder.toLocal8Bit().constData(), W_OK) != 0)
        return false;
    CatalogueLock lock(database, CatalogueLock::Kind::Exclusive);
    if (!lock.acquired())
        return false; // another program holds the catalogue
    RemoveReplacementLeftovers(database);

    // Only a file this routine makes itself is used under the temporary
    // name: a link there is removed (never followed), and anything else that
    // is no file (a folder) makes the compaction stay out of the way.
    struct stat leftover {};
    if (::lstat(tempName.constData(), &leftover) == 0) {
        if (S_ISLNK(leftover.st_mode))
            RemoveQuietly(temp);
        else if (!S_ISREG(leftover.st_mode))
            return false;
    }

    if (!FileExists(database)) {
        if (::lstat(tempName.constData(), &leftover) == 0 && S_ISREG(leftover.st_mode) &&
            IsCompleteCatalogue(temp, password)) {
            RenameFileOver(temp, database);
            SyncToDisk(folder);
            return true;
        }
        throw DatabaseError(QStringLiteral("Could not find the catalogue file \"%1\"").arg(database));
    }

    // What is left of an earlier start that broke off.
    RemoveQuietly(temp);
    RemoveQuietly(temp + QStringLiteral("-journal"));

    struct stat original {};
    if (::stat(database.toLocal8Bit().constData(), &original) != 0)
        throw FileError(QStringLiteral("Cannot read \"%1\": %2").arg(database, SystemText(errno)));
    if (!CatalogueIsWritable(database))
        return false; // a read-only catalogue stays as it is

    // The file is about to be replaced: no connection of ours may stay on the old one.
    Connection::ReleaseShared(ProgramPath(fileName));
    Connection::ReleaseShared(database);

    struct stat made {};
    {
        // A catalogue that cannot be read is the caller's to hear of.
        Connection source(database, password);
        // A file without free pages has nothing to reclaim: its copy would be
        // the same catalogue, so the rewrite (most of a start's time on a large
        // catalogue) is left out.
        {
            Statement freePages(source, QStringLiteral("PRAGMA freelist_count"));
            if (freePages.step() && freePages.columnInt64(0) == 0)
                return false;
        }

        // The copy is a saving, not a need: when it cannot be written (a full
        // disk, a name taken meanwhile), the catalogue is used as it is.
        try {
            // The copy starts as an empty file of ours, made here and nowhere
            // else (the engine does not create files on a catalogue connection).
            const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            const bool known = ::fstat(fd, &made) == 0;
            ::close(fd);
            if (!known) {
                RemoveQuietly(temp);
                return false;
            }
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
        } catch (const TomekeepError&) {
            RemoveQuietly(temp);
            RemoveQuietly(temp + QStringLiteral("-journal"));
            return false;
        }
    }

    // A journal left beside either file would be replayed into whatever file
    // later carries its name; a copy that is no longer the file made above
    // is not ours to put in place.
    struct stat now {};
    const bool stillOurs = ::lstat(tempName.constData(), &now) == 0 && S_ISREG(now.st_mode) &&
                           now.st_dev == made.st_dev && now.st_ino == made.st_ino;
    if (!stillOurs)
        return false;
    for (const QString& path : {database, temp}) {
        if (FileExists(path + QStringLiteral("-journal"))) {
            RemoveQuietly(temp);
            return false;
        }
    }
    if (!lock.guards()) {
        RemoveQuietly(temp);
        return false;
    }
    try {
        PutCopyInPlace(temp, database);
    } catch (const FileError&) {
        return false; // the copy is gone, the catalogue as it was
    }
    return true;
}
