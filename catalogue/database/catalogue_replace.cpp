#include "database/catalogue_replace.h"

#include "database/catalogue_lock.h"
#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString JournalOf(const QString& path)
{
    return path + QStringLiteral("-journal");
}

void RemoveQuietly(const QString& path)
{
    ::unlink(path.toLocal8Bit().constData());
}

void RollbackQuietly(Connection& connection)
{
    try {
        if (connection.inTransaction())
            connection.exec("ROLLBACK");
    } catch (const DatabaseError&) {
        // Closing the connection ends the read all the same.
    }
}

bool SameFile(const QString& a, const QString& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a.toStdString(), b.toStdString(), error) && !error;
}

} // namespace

void CopyFileInto(const QString& from, int out, const QString& outName, qint64 limit)
{
    const int in = ::open(from.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    try {
        if (in < 0)
            throw FileError(QStringLiteral("Cannot open file \"%1\": %2").arg(from, SystemText(errno)));
        ReadPieces(in, from, [&](const char* bytes, qsizetype size) {
            for (qsizetype done = 0; done < size;) {
                const ssize_t put = ::write(out, bytes + done, static_cast<std::size_t>(size - done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put < 0)
                    throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(outName, SystemText(errno)));
                done += put;
            }
        }, limit);
        if (::fsync(out) != 0)
            throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(outName, SystemText(errno)));
    } catch (...) {
        if (in >= 0)
            ::close(in);
        ::close(out);
        throw;
    }
    ::close(in);
    if (::close(out) != 0)
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(outName, SystemText(errno)));
}

namespace {

qint64 PragmaValue(Connection& connection, const char* pragma)
{
    Statement value(connection, QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)));
    return value.step() ? value.columnInt64(0) : 0;
}

// Opens the copy as the catalogue program would and reads it through. With
// Mode::Inspect (the backup where it lies) only its key, its tables and its
// schema are looked at: the whole check is made once, on the copy. Returns
// how many bytes the catalogue's pages take: what lies in the file past them
// is no part of the catalogue.
qint64 CheckIsCatalogue(const QString& copy, const QString& source, const QString& password, Connection::Mode mode)
{
    std::vector<ForeignSchemaObject> foreign;
    qint64 used = 0;
    try {
        Connection connection(copy, password, mode);
        foreign = ForeignSchemaObjects(connection);
        used = PragmaValue(connection, "page_count") * PragmaValue(connection, "page_size");
        if (mode != Connection::Mode::Inspect) {
            Statement check(connection, QStringLiteral("PRAGMA quick_check"));
            QStringList problems;
            while (check.step())
                problems << QString::fromUtf8(check.columnBytes(0));
            if (problems != QStringList{QStringLiteral("ok")})
                throw DatabaseError(
                    QStringLiteral("\"%1\" is damaged: %2").arg(copy, problems.join(QStringLiteral("; "))));
        }
    } catch (const DatabaseError& error) {
        // The user knows the file by the name they chose, not by our copy's.
        QString detail = error.text();
        detail.replace(copy, source);
        throw DatabaseError(
            QStringLiteral("\"%1\" cannot be restored: it is not a catalogue backup, or it has another password. "
                           "The catalogue was not changed.\n(%2)")
                .arg(source, detail));
    }
    if (!foreign.empty())
        throw DatabaseError(QStringLiteral("\"%1\" cannot be restored: it holds what no catalogue of this program "
                                           "holds (%2). A trigger among such things could change or delete books "
                                           "whenever the catalogue is written. The catalogue was not changed")
                                .arg(source, DescribedSchemaObjects(foreign)));
    return used;
}

} // namespace

bool CatalogueIsWritable(const QString& database)
{
    struct stat info {};
    if (::stat(database.toLocal8Bit().constData(), &info) != 0)
        return false;
    return (info.st_mode & S_IWUSR) && ::access(database.toLocal8Bit().constData(), W_OK) == 0;
}

void PutCopyInPlace(const QString& temp, const QString& database)
{
    try {
        const QByteArray tempName = temp.toLocal8Bit();
        struct stat original {};
        if (::stat(database.toLocal8Bit().constData(), &original) == 0) {
            if (::chmod(tempName.constData(), original.st_mode & 07777) != 0)
                throw FileError(
                    QStringLiteral("Cannot set the permissions of \"%1\": %2").arg(temp, SystemText(errno)));
            if (::chown(tempName.constData(), original.st_uid, original.st_gid) != 0 && errno != EPERM)
                throw FileError(QStringLiteral("Cannot set the owner of \"%1\": %2").arg(temp, SystemText(errno)));
        }
        SyncToDisk(temp);
        RenameFileOver(temp, database);
    } catch (...) {
        RemoveQuietly(temp);
        throw;
    }
    SyncToDisk(FolderOf(database));
}

void BackupCatalogueFile(const QString& databaseName, const QString& backupPath, const QString& password,
                         BackupRead read, const std::function<void()>& copied, LinkRule links)
{
    const QString database = ResolveLinks(ProgramPath(databaseName));
    const QString backup = ProgramPath(backupPath);
    if (!FileExists(database))
        throw FileError(QStringLiteral("Cannot back up the catalogue: \"%1\" does not exist").arg(database));
    if (Connection::WriteInFlight(database) || FileExists(JournalOf(database)))
        throw DatabaseError(QStringLiteral("The catalogue \"%1\" is being written to (a change is under way, or a "
                                           "journal file lies beside it); no backup was made. Try again in a moment")
                                .arg(database));
    // (A link under a name that is replaced leads nowhere that matters.)
    if (!(links == LinkRule::Replace && IsSymbolicLink(backup)) && SameFile(database, backup))
        throw FileError(QStringLiteral("\"%1\" is the catalogue itself; a backup cannot take its place. "
                                       "Choose another name")
                            .arg(backupPath));
    // A read of the catalogue stays open while it is copied: no writer, of
    // this program or another, can change the file meanwhile.
    std::shared_ptr<Connection> connection = read == BackupRead::Own
                                                 ? std::make_shared<Connection>(ProgramPath(databaseName), password)
                                                 : Connection::Shared(ProgramPath(databaseName), password);
    connection->exec("BEGIN");
    try {
        {
            Statement start(*connection, QStringLiteral("SELECT count(*) FROM sqlite_master"));
            start.step();
        }
        sqlite3_file* file = nullptr;
        sqlite3_int64 size = 0;
        if (sqlite3_file_control(connection->handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
            !file || !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
            throw FileError(QStringLiteral("Cannot read file \"%1\"").arg(database));
        WriteWholeFileWith(
            backup,
            [&](QIODevice& out) {
            QByteArray piece(1 << 20, Qt::Uninitialized);
            for (sqlite3_int64 at = 0; at < size;) {
                const int length = static_cast<int>(std::min<sqlite3_int64>(piece.size(), size - at));
                if (const int result = file->pMethods->xRead(file, piece.data(), length, at); result != SQLITE_OK)
                    throw FileError(QStringLiteral("Cannot read file \"%1\": %2")
                                        .arg(database, QString::fromUtf8(sqlite3_errstr(result))));
                if (out.write(piece.constData(), length) != length)
                    throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(backup, out.errorString()));
                at += length;
            }
            // The whole catalogue is in the copy: the read ends while the
            // copy is flushed and renamed.
            RollbackQuietly(*connection);
            connection.reset();
            if (copied)
                copied();
            },
            links);
    } catch (...) {
        if (connection)
            RollbackQuietly(*connection);
        throw;
    }
    SyncToDisk(FolderOf(ResolveLinks(backup)));
}

void RemoveReplacementLeftovers(const QString& database)
{
    const QFileInfo info(database);
    const QString prefix = info.fileName() + QLatin1Char('.');
    const QDir folder(info.absolutePath());
    for (const QString& name : folder.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!name.startsWith(prefix))
            continue;
        // "<catalogue>.XXXXXX.restore" or ".check", with what the engine or a
        // restore put beside them.
        QStringView rest = QStringView(name).mid(prefix.size());
        if (rest.size() < 7 || rest[6] != QLatin1Char('.'))
            continue;
        rest = rest.mid(7);
        for (const char* suffix : {"-old-journal", "-journal"})
            if (rest.endsWith(QLatin1String(suffix)))
                rest.chop(qstrlen(suffix));
        if (rest == QLatin1String(kReplacementSuffix) || rest == QLatin1String(kCheckSuffix))
            RemoveQuietly(folder.filePath(name));
    }
}

QString MakeTempBeside(const QString& database, const char* suffix, int* fd)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString middle;
        for (int i = 0; i < 6; ++i)
            middle += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
        const QString name = database + QLatin1Char('.') + middle + QLatin1Char('.') + QLatin1String(suffix);
        // Made as any new file of the user's: the umask decides who may read it.
        *fd = ::open(name.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (*fd >= 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    throw FileError(QStringLiteral("Cannot create a file in \"%1\": %2").arg(FolderOf(database), SystemText(errno)));
}

void ReplaceCatalogueFile(const QString& sourcePath, const QString& databaseName, const QString& password,
                          int lockWaitMs)
{
    // The file itself, in its own folder, whatever name led to it.
    const QString database = ResolveLinks(ProgramPath(databaseName));
    // The source exactly as given; only a relative one is taken in the program folder.
    const QString source = QDir::isAbsolutePath(sourcePath) ? sourcePath : ProgramFolder() + sourcePath;
    const QString folder = FolderOf(database);

    struct stat sourceInfo {};
    {
        std::error_code error;
        const auto status = std::filesystem::status(source.toStdString(), error);
        if (!std::filesystem::exists(status))
            throw FileError(
                QStringLiteral("The backup file \"%1\" does not exist. The catalogue was not changed").arg(source));
        if (!std::filesystem::is_regular_file(status) || ::stat(source.toLocal8Bit().constData(), &sourceInfo) != 0)
            throw FileError(QStringLiteral("\"%1\" is not a file. The catalogue was not changed").arg(source));
    }

    CatalogueLock lock(database, CatalogueLock::Kind::Exclusive);
    if (!lock.available() || ::access(folder.toLocal8Bit().constData(), W_OK) != 0)
        throw FileError(
            QStringLiteral("The catalogue \"%1\" cannot be replaced: its folder may not be written").arg(database));
    if (!lock.waitFor(lockWaitMs))
        throw DatabaseError(QStringLiteral("The catalogue \"%1\" is in use by a running catalogue program. "
                                           "Close that program, then restore again. The catalogue was not changed")
                                .arg(database));
    if (FileExists(database) && !CatalogueIsWritable(database))
        throw FileError(QStringLiteral("The catalogue \"%1\" is read-only; it was not replaced").arg(database));
    // With the catalogue to itself, whatever an earlier restore left is stale.
    RemoveReplacementLeftovers(database);

    // The backup is looked at where it lies before anything is copied: a file
    // that is no catalogue (a huge or sparse one among them) costs no copy.
    const qint64 used = CheckIsCatalogue(source, source, password, Connection::Mode::Inspect);
    struct statvfs space {};
    if (::statvfs(folder.toLocal8Bit().constData(), &space) == 0 &&
        static_cast<unsigned long long>(std::min<qint64>(used, sourceInfo.st_size)) >
            static_cast<unsigned long long>(space.f_bavail) * space.f_frsize)
        throw FileError(QStringLiteral("There is not enough free space beside the catalogue \"%1\" for a copy of "
                                       "\"%2\". The catalogue was not changed")
                            .arg(database, source));

    // No connection of ours may stay on the file that is about to go.
    Connection::ReleaseShared(ProgramPath(databaseName));
    Connection::ReleaseShared(database);

    // A name of our own beside the catalogue (same folder, same file system).
    int out = -1;
    const QString temp = MakeTempBeside(database, kReplacementSuffix, &out);
    try {
        // Only the catalogue's own pages: what a file carries past them (a
        // backup padded out to gigabytes) would stay in the catalogue, and in
        // every copy of it, for good.
        CopyFileInto(source, out, temp, used);
        if (CheckIsCatalogue(temp, source, password, Connection::Mode::Catalogue) != used)
            throw DatabaseError(QStringLiteral("\"%1\" cannot be restored: it changed while it was copied. The "
                                               "catalogue was not changed")
                                    .arg(source));
        RemoveQuietly(JournalOf(temp));
        if (!lock.guards())
            throw DatabaseError(QStringLiteral("The folder of the catalogue \"%1\" was moved or replaced during the "
                                               "restore. The catalogue was not changed")
                                    .arg(database));
    } catch (...) {
        RemoveQuietly(temp);
        RemoveQuietly(JournalOf(temp));
        throw;
    }

    // A journal the old file left (a writer that crashed) would be replayed
    // into whatever file carries the name next: it goes aside before the
    // rename, and comes back only when the old file stays.
    const QString journal = JournalOf(database);
    const QString journalAside = temp + QStringLiteral("-old-journal");
    const bool hadJournal = FileExists(journal);
    if (hadJournal) {
        try {
            RenameFileOver(journal, journalAside);
        } catch (...) {
            RemoveQuietly(temp);
            throw;
        }
    }
    try {
        PutCopyInPlace(temp, database);
    } catch (...) {
        if (hadJournal)
            ::rename(journalAside.toLocal8Bit().constData(), journal.toLocal8Bit().constData());
        throw;
    }
    if (hadJournal)
        RemoveQuietly(journalAside);
}
