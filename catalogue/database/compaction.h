#pragma once

#include <QString>

// An exclusive lock on "<database>.lock" beside a catalogue, held while the
// file is being replaced (compaction, restore), so that two programs never
// replace it at once. acquired() is false when another process holds it.
class CatalogueLock {
public:
    explicit CatalogueLock(const QString& databasePath);
    ~CatalogueLock();
    CatalogueLock(const CatalogueLock&) = delete;
    CatalogueLock& operator=(const CatalogueLock&) = delete;
    bool acquired() const { return acquired_; }

private:
    int fd_ = -1;
    bool acquired_ = false;
};

// The temporary file of a compaction: "$$$.MDB" in the database's folder.
QString CompactionTempPath(const QString& databasePath);

// Compacts the catalogue: the engine writes a compacted copy, encrypted with the
// same password, to "$$$.MDB" beside it, and the copy then replaces the file
// atomically. A relative file name is taken in the program folder.
//
// Returns true when the compacted copy replaced the file, false when the file
// was left as it is without a word: it may not be written, or another copy of
// the program is compacting it now. Throws (leaving the file untouched) when it
// is missing, is not a catalogue or has another password, or the copy cannot be
// written. A leftover "$$$.MDB" is deleted first, but only while the catalogue
// itself exists; when the catalogue is missing and "$$$.MDB" is a complete
// catalogue (a start that broke off before its rename), the copy is put back.
bool CompactDatabaseFile(const QString& fileName, const QString& password);
