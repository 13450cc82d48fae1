#pragma once

#include <QString>

// The advisory lock that keeps one writer per catalogue. Every running
// catalogue program holds it shared for its whole life; whatever replaces the
// file (compaction, restore) needs it exclusively and skips or refuses when it
// cannot have it. The lock lives on "<catalogue>.lock" beside the file the
// catalogue's name finally points to (symbolic links followed), so that every
// name of one catalogue shares one lock.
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
    // False when no lock file could be opened or made (a folder that may not
    // be written and has none): nobody can hold the lock on this catalogue,
    // and nothing can replace the file there either.
    bool available() const { return fd_ >= 0; }

    // "<the catalogue's final file>.lock".
    static QString lockPathFor(const QString& databasePath);

private:
    bool tryOnce();

    int fd_ = -1;
    Kind kind_;
    bool acquired_ = false;
};
