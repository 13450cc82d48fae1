#pragma once

#include <QString>

// The advisory locks that keep one writer per catalogue.
//
// Every running catalogue program holds its catalogue shared for its whole
// life; whatever replaces the file or writes it without a window (compaction,
// restore, an import from the command line) needs it exclusively and skips or
// refuses when it cannot have it. A window holds, beside its shared lock, the
// window lock: only windows take it, one at a time, so that a second window
// on the same catalogue is refused whatever started it, while the commands
// that only read run beside the window.
//
// Shared and exclusive are held twice over, with BSD locks (flock):
// - on the folder that holds the file the catalogue's name finally points to
//   (symbolic links followed), so that every name of one catalogue in that
//   folder shares one lock, also while the file itself is missing (a
//   compaction that broke off before its rename puts its copy back). A lock
//   file beside the catalogue could be removed or replaced while a program
//   holds it, and the next program would lock the new file and think itself
//   alone; a folder that holds the catalogue cannot be removed, and one put in
//   its place is not the folder locked, which guards() tells;
// - on the catalogue file itself (its device and inode), so that a hard link
//   in another folder reaches the same lock. A file renamed over the name is
//   another file: guards() tells, and the lock is taken again on the new one.
// The window lock is a lock of the open file description on one byte of the
// catalogue file far past anything the engine locks, so neither kind of lock
// meets the engine's own POSIX locks on the file.
//
// Closing any descriptor of a file drops every POSIX lock this process holds
// on it, the engine's included; a descriptor of the catalogue is therefore
// closed only once no other descriptor of this process has the file open,
// and kept (unlocked) until then.
class CatalogueLock {
public:
    enum class Kind { Shared, Exclusive, Window };

    // Tries once, without waiting.
    CatalogueLock(const QString& databasePath, Kind kind);
    ~CatalogueLock();
    CatalogueLock(const CatalogueLock&) = delete;
    CatalogueLock& operator=(const CatalogueLock&) = delete;

    // Tries again until the lock is had or the time is up.
    bool waitFor(int timeoutMs);

    // True while this object holds the lock.
    bool acquired() const { return acquired_; }
    // False when nothing can be locked: for the shared and the exclusive
    // lock, the catalogue's folder cannot be opened (it does not exist:
    // nobody can hold the lock, and nothing can be put there either); for the
    // window lock, the catalogue file cannot be opened.
    bool available() const;
    // True while the lock is held, the catalogue's name still leads into the
    // folder locked and to the file locked (the same devices and inodes):
    // checked on taking the lock and once more before a replacement changes
    // the file.
    bool guards() const;

    // The folder locked for a catalogue: the one holding the file its name
    // finally points to.
    static QString lockedFolderFor(const QString& databasePath);

private:
    bool tryOnce();
    void open();
    void release();

    QString database_;
    int folderFd_ = -1;
    int fileFd_ = -1;
    bool fileWritable_ = false;
    Kind kind_;
    bool acquired_ = false;
};
