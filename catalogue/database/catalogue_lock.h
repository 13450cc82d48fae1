#pragma once

#include <QString>

// The advisory lock that keeps one writer per catalogue. Every running
// catalogue program holds it shared for its whole life; whatever replaces the
// file (compaction, restore, an import from the command line) needs it
// exclusively and skips or refuses when it cannot have it.
//
// The lock is taken on the folder that holds the file the catalogue's name
// finally points to (symbolic links followed), so that every name of one
// catalogue shares one lock. A lock file beside the catalogue could be
// removed or replaced while a program holds it, and the next program would
// lock the new file and think itself alone; a folder that holds the catalogue
// cannot be removed, and one put in its place is not the folder locked, which
// guards() tells.
class CatalogueLock {
public:
    enum class Kind { Shared, Exclusive };

    // Tries once, without waiting.
    CatalogueLock(const QString& databasePath, Kind kind);
    ~CatalogueLock();
    CatalogueLock(const CatalogueLock&) = delete;
    CatalogueLock& operator=(const CatalogueLock&) = delete;

    // Tries again until the lock is had or the time is up.
    bool waitFor(int timeoutMs);

    // True while this object holds the lock.
    bool acquired() const { return acquired_; }
    // False when the catalogue's folder cannot be opened (it does not
    // exist): nobody can hold the lock, and nothing can be put there either.
    bool available() const { return fd_ >= 0; }
    // True while the lock is held and the catalogue's name still leads into
    // the folder locked (the same device and inode): checked on taking the
    // lock and once more before a replacement changes the file.
    bool guards() const;

    // The folder locked for a catalogue: the one holding the file its name
    // finally points to.
    static QString lockedFolderFor(const QString& databasePath);

private:
    bool tryOnce();
    void open();

    QString database_;
    int fd_ = -1;
    Kind kind_;
    bool acquired_ = false;
};
