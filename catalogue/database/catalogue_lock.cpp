#include "database/catalogue_lock.h"

#include "database/file_ops.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The byte the window lock covers: far past the bytes the engine locks (one
// gigabyte into the file and the few hundred after), and past any page a
// catalogue can have.
constexpr off_t kWindowLockByte = off_t{1} << 62;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool Flock(int fd, int operation)
{
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool LockWindowByte(int fd, short type)
{
    struct flock byte {};
    byte.l_type = type;
    byte.l_whence = SEEK_SET;
    byte.l_start = kWindowLockByte;
    byte.l_len = 1;
    int result;
    do
        result = ::fcntl(fd, F_OFD_SETLK, &byte);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Descriptors of catalogue files that were let go while another descriptor
// of this process had the same file open.
std::mutex parkedMutex;
std::vector<int> parked;

// True when a descriptor of this process other than `except` and the parked
// ones has the file `file` open.
bool OpenElsewhereInThisProcess(const struct stat& file, int except)
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return true; // cannot tell: keep it
    const int own = ::dirfd(folder);
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == except || fd == own ||
            std::find(parked.begin(), parked.end(), fd) != parked.end())
            continue;
        struct stat other {};
        if (::fstat(static_cast<int>(fd), &other) == 0 && SameFile(other, file)) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

// Closes the descriptors parked earlier whose file nothing else of this
// process has open any more. Called with parkedMutex held.
void CloseParkedNoLongerShared()
{
    for (auto it = parked.begin(); it != parked.end();) {
        struct stat file {};
        if (::fstat(*it, &file) != 0 || !OpenElsewhereInThisProcess(file, *it)) {
            ::close(*it);
            it = parked.erase(it);
        } else {
            ++it;
        }
    }
}

// Lets go of a descriptor of the catalogue file (unlocked by now) without
// dropping the engine's POSIX locks on the same file: it is closed only when
// no other descriptor of this process has the file open, and parked until
// then.
void LetGoOfFile(int fd)
{
    const std::lock_guard<std::mutex> hold(parkedMutex);
    struct stat file {};
    if (::fstat(fd, &file) == 0 && OpenElsewhereInThisProcess(file, fd))
        parked.push_back(fd);
    else
        ::close(fd);
    CloseParkedNoLongerShared();
}

} // namespace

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
    release();
}

bool CatalogueLock::available() const
{
    return kind_ == Kind::Window ? fileFd_ >= 0 : folderFd_ >= 0;
}

void CatalogueLock::open()
{
    const QString file = ResolveLinks(database_);
    if (kind_ != Kind::Window)
        folderFd_ = ::open(FolderOf(file).toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file itself when it is there (a compaction's put-back runs while
    // it is missing). Not blocking on something that is no file (a FIFO):
    // that is no catalogue, and the engine refuses it.
    const QByteArray name = file.toLocal8Bit();
    fileWritable_ = false;
    fileFd_ = -1;
    if (kind_ == Kind::Window) {
        fileFd_ = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        fileWritable_ = fileFd_ >= 0;
    }
    if (fileFd_ < 0)
        fileFd_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fileFd_ >= 0 && (::fstat(fileFd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fileFd_); // nothing of the engine can have that open
        fileFd_ = -1;
    }
}

void CatalogueLock::release()
{
    if (folderFd_ >= 0)
        ::close(folderFd_); // releases the folder's lock
    folderFd_ = -1;
    if (fileFd_ >= 0) {
        Flock(fileFd_, LOCK_UN);
        LockWindowByte(fileFd_, F_UNLCK);
        LetGoOfFile(fileFd_);
    }
    fileFd_ = -1;
    acquired_ = false;
}

bool CatalogueLock::guards() const
{
    if (!acquired_)
        return false;
    const QString file = ResolveLinks(database_);
    if (kind_ != Kind::Window) {
        struct stat held {}, named{};
        if (folderFd_ < 0 || ::fstat(folderFd_, &held) != 0 ||
            ::stat(FolderOf(file).toLocal8Bit().constData(), &named) != 0 || !SameFile(held, named))
            return false;
    }
    // The file locked is the one under the name; a catalogue that was missing
    // when the lock was taken still is.
    struct stat named {};
    const bool there = ::stat(file.toLocal8Bit().constData(), &named) == 0;
    if (fileFd_ < 0)
        return !there || !S_ISREG(named.st_mode) || ::access(file.toLocal8Bit().constData(), R_OK) != 0;
    struct stat held {};
    return there && ::fstat(fileFd_, &held) == 0 && SameFile(held, named);
}

bool CatalogueLock::tryOnce()
{
    if (acquired_)
        return true;
    if (!available())
        return false;
    bool had = true;
    if (kind_ == Kind::Window) {
        // Exclusive among windows; a window on a file it may not write
        // cannot write it either, and shares it with its like.
        had = LockWindowByte(fileFd_, fileWritable_ ? F_WRLCK : F_RDLCK);
    } else {
        const int operation = (kind_ == Kind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
        had = Flock(folderFd_, operation) && (fileFd_ < 0 || Flock(fileFd_, operation));
        if (!had) {
            Flock(folderFd_, LOCK_UN);
            if (fileFd_ >= 0)
                Flock(fileFd_, LOCK_UN);
        }
    }
    acquired_ = had;
    if (acquired_ && !guards()) {
        // The folder or the file was moved or replaced after it was opened:
        // the lock guards nothing. What is now under the name is tried next
        // time.
        release();
        open();
    }
    return acquired_;
}

bool CatalogueLock::waitFor(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!tryOnce()) {
        if (!available() || deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}
