#include "transfer/book_transfer_internal.h"

#include <QDir>

#include <set>

namespace TransferInternals {

fs::path FsPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

bool SameFile(int fd, const QString& path)
{
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes what exports into `coverFolder` left behind when they did not end,
// and never what a running one is still filling. An old folder that lost its
// place (its export was killed between two renames) takes it again.
void RemoveStaleCoverStages(const QString& coverFolder)
{
    const QString target = ResolveLinks(coverFolder);
    const StageNames names(target);
    std::set<QString> ids;
    const QStringList entries =
        QDir(names.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (const std::optional<QString> id = names.idOf(entry))
            ids.insert(*id);
    for (const QString& id : ids) {
        const QString lock = names.lock(id);
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT)
            continue;
        // Locked by its export, or taken over since: not a leftover.
        if (fd >= 0 && (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, lock))) {
            ::close(fd);
            continue;
        }
        std::error_code ignored;
        const fs::path old = FsPath(names.old(id));
        if (!fs::exists(fs::symlink_status(FsPath(target), ignored)) &&
            fs::is_directory(fs::symlink_status(old, ignored)))
            fs::rename(old, FsPath(target), ignored);
        fs::remove_all(FsPath(names.stage(id)), ignored);
        fs::remove_all(old, ignored);
        if (fd >= 0) {
            ::unlink(QFile::encodeName(lock).constData());
            ::close(fd);
        }
    }
}

} // namespace TransferInternals

using namespace TransferInternals;

QString CoverFolderFor(const QString& csvPath)
{
    const QFileInfo info(csvPath);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(" covers");
}
