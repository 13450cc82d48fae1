#include "database/catalogue_lock.h"

#include "database/file_ops.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString CatalogueLock::lockedFolderFor(const QString& databasePath)
{
    return FolderOf(ResolveLinks(databasePath));
}

CatalogueLock::CatalogueLock(const QString& databasePath, Kind kind) : database_(databasePath), kind_(kind)
{
    open();
    tryOnce();
}

CatalogueLock::~CatalogueLock()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

void CatalogueLock::open()
{
    const QByteArray folder = lockedFolderFor(database_).toLocal8Bit();
    fd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool CatalogueLock::guards() const
{
    if (fd_ < 0 || !acquired_)
        return false;
    struct stat held {
    }, named{};
    if (::fstat(fd_, &held) != 0 || ::stat(lockedFolderFor(database_).toLocal8Bit().constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool CatalogueLock::tryOnce()
{
    if (acquired_)
        return true;
    if (fd_ < 0)
        return false;
    const int operation = (kind_ == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int result;
    do
        result = ::flock(fd_, operation);
    while (result != 0 && errno == EINTR);
    acquired_ = result == 0;
    if (acquired_ && !guards()) {
        // The folder was moved or replaced after it was opened: the lock
        // guards nothing. The folder now under the name is tried next time.
        acquired_ = false;
        ::close(fd_);
        open();
    }
    return acquired_;
}

bool CatalogueLock::waitFor(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!tryOnce()) {
        if (fd_ < 0 || deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}
