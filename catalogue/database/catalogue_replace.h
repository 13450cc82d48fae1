#pragma once

#include <QString>

// Copies of the catalogue file: backups written from it, and backups put back
// in its place. A relative name is taken in the program folder; a symbolic
// link named like the catalogue is followed, the file it points to is the one
// read or replaced (in its own folder), and the link stays.

// Writes a byte-for-byte copy of the catalogue to `backupPath`. The copy goes
// to a temporary file beside the backup, is flushed and only then renamed to
// its name, so that a failed copy leaves an older file of that name as it
// was. Refuses (throws, writing nothing) while a write of this program to the
// catalogue is under way or a journal file lies beside it (the file alone
// would not be a consistent catalogue then), and when `backupPath` is the
// catalogue itself. Throws FileError with the system's text when the copy
// fails.
void BackupCatalogueFile(const QString& databaseName, const QString& backupPath);

// Replaces the catalogue by a byte-for-byte copy of `sourcePath` (a backup;
// any name, any extension; used as given, a relative path taken in the
// program folder). The copy is written to a temporary file beside the
// catalogue, flushed, and checked: it must open with `password` and hold the
// five tables of a catalogue, undamaged. Then a journal the old file left
// behind is removed (it would be replayed into the new one), the copy is
// renamed over the catalogue's name and the folder is flushed. A catalogue
// that did not exist is created.
//
// Refuses with a message for the user, leaving the catalogue exactly as it
// was and no temporary file behind, when: the source is missing or no file;
// the source is not a catalogue or has another password; the catalogue is
// read-only; another program holds the catalogue (a running catalogue
// program, a compaction; waited for up to `lockWaitMs`); or the copy fails.
void ReplaceCatalogueFile(const QString& sourcePath, const QString& databaseName, const QString& password,
                          int lockWaitMs = 0);

// May the user write the file? A file without its owner's write bit counts as
// read-only even for a user whom the system would let write it anyway.
bool CatalogueIsWritable(const QString& database);

// The last step of every replacement of the catalogue file `database` (links
// already resolved): `temp`, a complete catalogue in the same folder, takes
// its place. It gets the old file's permissions and owner (when there was an
// old file), is flushed to disk and renamed over the name, and the folder is
// flushed. When a step fails, `temp` is removed and the catalogue stays as it
// was.
void PutCopyInPlace(const QString& temp, const QString& database);
