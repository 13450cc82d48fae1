#pragma once

#include "database/file_ops.h"

#include <QString>

#include <functional>

// Copies of the catalogue file: backups written from it, and backups put back
// in its place. A relative name is taken in the program folder; a symbolic
// link named like the catalogue is followed, the file it points to is the one
// read or replaced (in its own folder), and the link stays.

// Writes a byte-for-byte copy of the catalogue to `backupPath`. The copy goes
// to a temporary file beside the backup, is flushed and only then renamed to
// its name, so that a failed copy leaves an older file of that name as it
// was. While it copies, a read of the catalogue (opened with `password`) is
// held open, so that no writer can change the file under the copy. Refuses
// (throws, writing nothing) while a write of this program to the catalogue is
// under way or a journal file lies beside it (the file alone would not be a
// consistent catalogue then), and where CheckWriteTarget refuses
// `backupPath` (the catalogue itself, a folder, a FIFO...). Throws FileError
// with the system's text when the copy fails.
//
// With BackupRead::Own the read goes through a connection of its own instead
// of the program's shared one: for a copy made on a worker thread. `links`
// says what becomes of a symbolic link under `backupPath` (see LinkRule): a
// name the user chose is followed, a name of the program's own is replaced.
//
// The bytes are read through the engine's own handle of the file: no file of
// ours is opened and closed on the catalogue (closing one would drop every
// lock the process holds on it, those of other connections reading it too).
// `copied`, when given, is called (on the calling thread) once every byte is
// in the temporary file and the read has ended, before the copy is flushed
// and renamed: from then on the catalogue may change, and the connection is
// not used any more.
enum class BackupRead { Shared, Own };
void BackupCatalogueFile(const QString& databaseName, const QString& backupPath, const QString& password,
                         BackupRead read = BackupRead::Shared, const std::function<void()>& copied = {},
                         LinkRule links = LinkRule::Follow);

// Replaces the catalogue by a byte-for-byte copy of `sourcePath` (a backup;
// any name, any extension; used as given, a relative path taken in the
// program folder). The copy, of the pages the backup's catalogue uses and
// nothing past them, is written to a temporary file beside the catalogue,
// flushed, and checked: it must open with `password` and hold the five
// tables of a catalogue, undamaged, and nothing in its schema the program
// does not make (ForeignSchemaObjects). Then a journal the old file left
// behind is removed (it would be replayed into the new one), the copy is
// renamed over the catalogue's name and the folder is flushed. A catalogue
// that did not exist is created.
//
// Refuses with a message for the user, leaving the catalogue exactly as it
// was and no temporary file behind, when: the source is missing or no file;
// the source is not a catalogue or has another password, or holds a
// trigger, a view or another schema object of its own (seen where it lies,
// before anything is copied); there is not room for the copy; the catalogue is
// read-only; another program holds the catalogue (a running catalogue
// program, a compaction; waited for up to `lockWaitMs`); its folder was
// replaced meanwhile; or the copy fails.
void ReplaceCatalogueFile(const QString& sourcePath, const QString& databaseName, const QString& password,
                          int lockWaitMs = 0);

// The names of the temporary files beside a catalogue: a restore's copy
// "<catalogue>.XXXXXX.restore", a journal check's copy "<catalogue>.XXXXXX.check".
inline constexpr const char* kReplacementSuffix = "restore";
inline constexpr const char* kCheckSuffix = "check";

// Makes a new, empty file "<catalogue>.XXXXXX.<suffix>" beside `database`
// (links resolved) with the permissions the user's umask gives a new file;
// its open descriptor goes to *fd. Throws FileError.
QString MakeTempBeside(const QString& database, const char* suffix, int* fd);

// Writes every byte of the file `from` (with a `limit` other than -1, its
// first `limit` bytes at most) to the open file `out` (named `outName` in
// messages), flushes it to disk and closes it; `out` is closed when it throws
// (FileError) too.
void CopyFileInto(const QString& from, int out, const QString& outName, qint64 limit = -1);

// Removes what a restore or a journal check that broke off (killed, a power
// cut) left beside `database` (links resolved): those files and the journals
// beside them. Called only by a holder of the catalogue's exclusive lock,
// while none of them can be in use.
void RemoveReplacementLeftovers(const QString& database);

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
