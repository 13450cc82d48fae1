#include "database/catalogue_lock.h"

#include "database/file_ops.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString CatalogueLock::lockPathFor(const QString& databasePath)
{
    return ResolveLinks(databasePath) + QStringLiteral(".lock");
}

CatalogueLock::CatalogueLock(const QString& databasePath, Kind kind) : kind_(kind)
{
    const QByteArray path = lockPathFor(databasePath).toLocal8Bit();
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file we may not write, or a folder we may not write with one in
    // it: a lock is taken on a file opened for reading just as well.
    if (fd_ < 0)
        fd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    tryOnce();
}

CatalogueLock::~CatalogueLock()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

bool CatalogueLock::tryOnce()
{
    if (fd_ < 0)
        return false;
    if (!acquired_) {
        const int operation = (kind_ == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
        int result;
        do
            result = ::flock(fd_, operation);
        while (result != 0 && errno == EINTR);
        acquired_ = result == 0;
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
