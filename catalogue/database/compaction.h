#pragma once

#include <QString>

// The temporary file of a compaction: "$$$.MDB" in the database's folder.
QString CompactionTempPath(const QString& databasePath);

// Compacts the catalogue: the engine writes a compacted copy, encrypted with the
// same password, to "$$$.MDB" beside it, and the copy then replaces the file
// atomically. A relative file name is taken in the program folder; a symbolic
// link is followed, the file it points to is compacted in its own folder and
// the link stays.
//
// Returns true when the compacted copy replaced the file, false when the file
// was left as it is without a word: it has no free pages (nothing to reclaim;
// the copy would be the same catalogue), it or its folder may not be written,
// another program holds the catalogue (a running catalogue program, a restore
// or another compaction), or the copy could not be written (a full disk,
// something under the temporary name that is no file of ours). Throws
// (leaving the file untouched) when it is missing, is not a catalogue or has
// another password. A leftover "$$$.MDB" is deleted first (a link under that
// name is removed, never followed), but only while the catalogue itself
// exists; when the catalogue is missing and "$$$.MDB" is a complete catalogue
// (a start that broke off before its rename), the copy is put back. What
// restores that broke off left beside the catalogue goes too.
bool CompactDatabaseFile(const QString& fileName, const QString& password);
