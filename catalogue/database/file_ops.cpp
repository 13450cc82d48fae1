/*
 * Performs file operations through std::filesystem and POSIX calls, reporting each failure as a
 * FileError that names the path and carries the system's message. Every whole-file write goes
 * through SaveWhole. CheckWriteTarget first refuses targets that are not regular files and refuses
 * the program folder's catalogue and its companion files. A QSaveFile then writes a temporary file
 * beside the target, flushes and fsyncs it, and commits it by renaming it over the name. LinkRule
 * decides whether a symbolic link under the name is followed with ResolveLinks and written
 * through, or unlinked and replaced.
 */
#include "database/file_ops.h"

#include "database/connection_string.h"
#include "database/errors.h"
#include "database/program_folder.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const QString& path)
{
    return fs::path(path.toStdString());
}

QString SystemText(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message().c_str());
}

[[noreturn]] void Fail(const QString& what, const QString& path, const std::error_code& error)
{
    throw FileError(QStringLiteral("%1 \"%2\": %3").arg(what, path, SystemText(error)));
}

} // namespace

bool FileExists(const QString& path)
{
    std::error_code error;
    // With the error_code overload any failure, such as a missing path or no permission, gives
    // false instead of throwing; a folder also gives false.
    return fs::is_regular_file(ToPath(path), error);
}

void CopyFileOver(const QString& from, const QString& to)
{
    std::error_code error;
    fs::copy_file(ToPath(from), ToPath(to), fs::copy_options::overwrite_existing, error);
    if (error)
        throw FileError(QStringLiteral("Cannot copy \"%1\" to \"%2\": %3").arg(from, to, SystemText(error)));
}

void DeleteFileOrThrow(const QString& path)
{
    std::error_code error;
    // remove reports false without an error when nothing was there; that case is made a "no such
    // file" error, so deleting a missing file throws.
    if (!fs::remove(ToPath(path), error) && !error)
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (error)
        Fail(QStringLiteral("Cannot delete"), path, error);
}

void RenameFileOver(const QString& from, const QString& to)
{
    std::error_code error;
    fs::rename(ToPath(from), ToPath(to), error);
    if (error)
        throw FileError(QStringLiteral("Cannot rename \"%1\" to \"%2\": %3").arg(from, to, SystemText(error)));
}

QByteArray ReadWholeFile(const QString& path)
{
    std::ifstream in(ToPath(path), std::ios::binary);
    if (!in)
        Fail(QStringLiteral("Cannot open file"), path, std::error_code(errno, std::generic_category()));
    std::error_code error;
    // The folder check comes after the open succeeded, so a folder gets an is-a-directory message
    // instead of a read error.
    if (fs::is_directory(ToPath(path), error))
        Fail(QStringLiteral("Cannot open file"), path, std::make_error_code(std::errc::is_a_directory));
    QByteArray bytes;
    char buffer[65536];
    // The last short piece makes read fail, but gcount still holds its size and it is appended;
    // the loop ends when nothing more comes.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, in.gcount());
    // Only bad() marks a real read error; the fail and eof states are the normal end of the file.
    if (in.bad())
        Fail(QStringLiteral("Cannot read file"), path, std::error_code(errno, std::generic_category()));
    return bytes;
}

namespace {

// The path made absolute and clean, links left as they are.
QString Absolute(const QString& path)
{
    return QString::fromStdString(fs::absolute(ToPath(path)).lexically_normal().string());
}

// The one way a file is written whole: the content goes to a temporary file
// beside it, is flushed to disk and is then renamed over the name.
void SaveWhole(const QString& path, const std::function<void(QIODevice& out)>& write, LinkRule links)
{
    CheckWriteTarget(path, links);
    // The target is worked out the same way CheckWriteTarget worked it out, so the name that was
    // checked is the name that gets written.
    const QString target = links == LinkRule::Follow ? ResolveLinks(path) : Absolute(path);
    // QSaveFile itself follows a link it finds under the name when it opens
    // (the content would go to the file the link points to): a link under a
    // name of the program's own goes first. A link that appears after the
    // open is replaced by the rename, never written through.
    if (links == LinkRule::Replace && IsSymbolicLink(target) && ::unlink(target.toLocal8Bit().constData()) != 0)
        Fail(QStringLiteral("Cannot replace the symbolic link"), path, std::error_code(errno, std::generic_category()));
    QSaveFile out(target);
    // The temporary file and the rename: never a truncated file in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot create file \"%1\": %2").arg(path, out.errorString()));
    // Checked again after the open: a link put there between the unlink and the open makes the
    // write stop, and cancelWriting discards the temporary file.
    if (links == LinkRule::Replace && IsSymbolicLink(target)) {
        out.cancelWriting();
        throw FileError(
            QStringLiteral("Cannot write file \"%1\": a symbolic link was put under its name meanwhile").arg(path));
    }
    write(out);
    // The temporary file is synced before commit renames it, so the content is on disk before the
    // name points to it; errno supplies the message for either failure.
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2")
                            .arg(path, SystemText(std::error_code(errno, std::generic_category()))));
    if (!out.commit())
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, out.errorString()));
}

} // namespace

void WriteWholeFile(const QString& path, const QByteArray& bytes, LinkRule links)
{
    SaveWhole(
        path,
        [&](QIODevice& out) {
            // A short write throws out of the callback; SaveWhole never reaches commit, and the
            // destructor of its QSaveFile discards the temporary file.
            if (out.write(bytes) != bytes.size())
                throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, out.errorString()));
        },
        links);
}

void WriteWholeFileWith(const QString& path, const std::function<void(QIODevice& out)>& write, LinkRule links)
{
    SaveWhole(path, write, links);
}

void CopyWholeFile(const QString& from, const QString& to, LinkRule links)
{
    std::error_code error;
    // A folder opens with O_RDONLY, so it is refused before the open.
    if (fs::is_directory(ToPath(from), error))
        Fail(QStringLiteral("Cannot open file"), from, std::make_error_code(std::errc::is_a_directory));
    const int in = ::open(from.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        Fail(QStringLiteral("Cannot open file"), from, std::error_code(errno, std::generic_category()));
    // The descriptor is closed on both the normal and the throwing path, and the first error is
    // passed on unchanged.
    try {
        CopyWholeFileFrom(in, from, to, links);
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

void ReadPieces(int in, const QString& name, const std::function<void(const char* bytes, qsizetype size)>& take,
                qint64 limit)
{
    char buffer[65536];
    // With limit -1, left stays negative and the loop ends only at the end of the file. With
    // 100000, reads ask for 65536 and then 34464 bytes. With 0, nothing is read.
    for (qint64 left = limit; left != 0;) {
        const std::size_t wanted = left < 0 ? sizeof buffer : static_cast<std::size_t>(std::min<qint64>(left, sizeof buffer));
        const ssize_t got = ::read(in, buffer, wanted);
        // A read cut short by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(QStringLiteral("Cannot read file"), name, std::error_code(errno, std::generic_category()));
        if (got == 0)
            return;
        if (left > 0)
            left -= got;
        take(buffer, got);
    }
}

void CopyWholeFileFrom(int in, const QString& fromName, const QString& to, LinkRule links)
{
    SaveWhole(
        to,
        [&](QIODevice& out) {
            ReadPieces(in, fromName, [&](const char* bytes, qsizetype size) {
                if (out.write(bytes, size) != size)
                    throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(to, out.errorString()));
            });
        },
        links);
}

namespace {

// The files that belong to the catalogue of the program folder, first the
// catalogue itself: under its name, and where a link under its name leads.
QStringList CatalogueFiles()
{
    const QString named = ProgramPath(QLatin1String(kDatabaseFileName));
    QStringList files;
    // When the name is no link, ResolveLinks returns the same path and every file appears twice;
    // that does no harm. Each name adds exactly four entries in a fixed order, which kFilesPerName
    // relies on.
    for (const QString& database : {named, ResolveLinks(named)})
        files << database << database + QStringLiteral("-journal") << database + QStringLiteral(".lock")
              << FolderOf(database) + QStringLiteral("$$$.MDB");
    return files;
}

constexpr int kFilesPerName = 4;

// The path with every link of its folders followed and "." and ".." gone.
QString Canonical(const QString& path)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(ToPath(path), error);
    // When the path cannot be resolved, the given path is only cleaned.
    return error ? QDir::cleanPath(path) : QString::fromStdString(canonical.string());
}

// The same for the folders only: the last part of the path stays as it is
// (a link there is not followed).
QString CanonicalName(const QString& path)
{
    // Used for LinkRule::Replace: a link in the last part is compared by its own name, because it
    // is about to be replaced and not written through.
    const fs::path absolute = fs::absolute(ToPath(path)).lexically_normal();
    return QDir(Canonical(QString::fromStdString(absolute.parent_path().string())))
        .filePath(QString::fromStdString(absolute.filename().string()));
}

QString KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    // The target was taken from ResolveLinks, so a link still found there means resolving stopped
    // short, for example after its 40 steps.
    if (S_ISLNK(mode))
        return QStringLiteral("a loop of symbolic links");
    return QStringLiteral("no regular file");
}

} // namespace

void CheckWriteTarget(const QString& path, LinkRule links)
{
    const bool follow = links == LinkRule::Follow;
    const QString target = follow ? ResolveLinks(path) : Absolute(path);
    const QByteArray name = target.toLocal8Bit();
    struct stat info {};
    // lstat reports the target's own kind; a missing target counts as a new name and is allowed.
    const bool exists = ::lstat(name.constData(), &info) == 0;
    // A link under a name of the program's own is replaced, never opened.
    const bool replacedLink = !follow && exists && S_ISLNK(info.st_mode);
    if (exists && !S_ISREG(info.st_mode) && !replacedLink)
        throw FileError(
            QStringLiteral("\"%1\" is %2, not a file; nothing was written to it").arg(path, KindOf(info.st_mode)));
    const auto comparable = [follow](const QString& file) { return follow ? Canonical(file) : CanonicalName(file); };
    const QString canonical = comparable(target);
    const QStringList files = CatalogueFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        struct stat other {};
        // Comparing device and inode catches the catalogue reached through another path or a hard
        // link. It is skipped for a new name and for a link about to be replaced; stat follows any
        // link on the catalogue's side.
        const bool sameFile = exists && !replacedLink && ::stat(files[i].toLocal8Bit().constData(), &other) == 0 &&
                              other.st_dev == info.st_dev && other.st_ino == info.st_ino;
        // Without the same inode the comparable paths are compared, so names that do not exist
        // yet, such as the journal, still match.
        if (!sameFile && comparable(files[i]) != canonical)
            continue;
        // Entries 0 and 4 are the catalogue itself; the others are its journal, its lock and
        // "$$$.MDB".
        if (i % kFilesPerName == 0)
            throw FileError(QStringLiteral("\"%1\" is the catalogue itself; nothing was written to it. "
                                           "Choose another name")
                                .arg(path));
        throw FileError(QStringLiteral("\"%1\" is one of the catalogue's own files; nothing was written to it. "
                                       "Choose another name")
                            .arg(path));
    }
}

QString ResolveLinks(const QString& path)
{
    fs::path current = fs::absolute(ToPath(path)).lexically_normal();
    // A loop of links ends after as many steps as the system itself allows.
    for (int step = 0; step < 40; ++step) {
        std::error_code error;
        // Resolving stops at a name that is no link or cannot be examined, so a link whose target
        // is missing still yields that target.
        if (!fs::is_symlink(fs::symlink_status(current, error)) || error)
            break;
        const fs::path target = fs::read_symlink(current, error);
        if (error)
            break;
        // A relative link target is taken from the folder that holds the link.
        current = (target.is_absolute() ? target : current.parent_path() / target).lexically_normal();
    }
    return QString::fromStdString(current.string());
}

bool IsSymbolicLink(const QString& path)
{
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

void SyncToDisk(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail(QStringLiteral("Cannot open"), path, std::error_code(errno, std::generic_category()));
    const int result = ::fsync(fd);
    // errno is saved first because close may change it.
    const int saved = errno;
    ::close(fd);
    if (result != 0)
        Fail(QStringLiteral("Cannot flush"), path, std::error_code(saved, std::generic_category()));
}

QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The trailing slash is kept: "/a/b/c.db" gives "/a/b/", and "c.db" gives "".
    return slash < 0 ? QString() : path.left(slash + 1);
}
