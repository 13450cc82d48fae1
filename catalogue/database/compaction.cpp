#include "database/compaction.h"

#include "database/catalogue_lock.h"
#include "database/catalogue_replace.h"
#include "database/connection.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

// The engine's super-journal of a transaction that wrote more than one file
// at once (earlier versions wrote the compacted copy so, and a kill left it
// behind): the catalogue's name, "-mj", six hex digits, "9" and two more. It lists the
// journals of the files written, each ended by a zero byte. While one of
// those journals is there, the engine may still need it to roll that
// transaction back; with none left, nothing ever reads or removes it. Called
// under the exclusive lock, so no program of ours is writing the catalogue.
void RemoveStaleSuperJournals(const QString& database)
{
    const QFileInfo info(database);
    const QRegularExpression name(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(info.fileName()) + QStringLiteral("-mj[0-9A-F]{6}9[0-9A-F]{2}")));
    // Far more than the few names of ours; anything larger is left alone.
    constexpr qint64 kLargestSuperJournal = 65536;
    const QDir folder(info.absolutePath());
    for (const QString& entry : folder.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!name.match(entry).hasMatch())
            continue;
        const QString path = folder.filePath(entry);
        struct stat found {};
        if (::lstat(path.toLocal8Bit().constData(), &found) != 0 || !S_ISREG(found.st_mode) ||
            found.st_size > kLargestSuperJournal)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool needed = false;
        for (const QByteArray& journal : file.readAll().split('\0')) {
            struct stat child {};
            if (!journal.isEmpty() && ::lstat(journal.constData(), &child) == 0) {
                needed = true;
                break;
            }
        }
        if (!needed)
            RemoveQuietly(path);
    }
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
    RemoveStaleSuperJournals(database);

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
            // The copy is flushed to the disk before it is put in place
            // (PutCopyInPlace), not by the engine at its commit: the engine
            // then counts the catalogue alone as the file the transaction
            // must keep whole, and writes no super-journal beside it (a kill
            // would leave that behind, and nothing reads it again).
            source.exec("PRAGMA compacted.synchronous=OFF");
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
