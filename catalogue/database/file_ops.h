#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// File work on std::filesystem; every failure throws FileError with the
// system's text.

bool FileExists(const QString& path);
void CopyFileOver(const QString& from, const QString& to);
void DeleteFileOrThrow(const QString& path);
void RenameFileOver(const QString& from, const QString& to);

QByteArray ReadWholeFile(const QString& path);
// Writes the bytes as the whole new content of the file: they go to a
// temporary file beside it, are flushed to disk and then renamed over the
// name, so that a failed write leaves the old content as it was. A symbolic
// link under the name is followed: its target gets the content, the link stays.
// Refused (FileError, nothing written) where CheckWriteTarget refuses.
void WriteWholeFile(const QString& path, const QByteArray& bytes);
// The same with a byte-for-byte copy of the file `from` as the content.
void CopyWholeFile(const QString& from, const QString& to);
// The same from a file open for reading, from where it stands to its end
// (`fromName` names it in messages); the caller keeps and closes it.
void CopyWholeFileFrom(int from, const QString& fromName, const QString& to);
// The same with whatever `write` writes to the device it is given (a long
// content written piece by piece). When `write` throws, the temporary file
// goes and nothing under the name has changed.
void WriteWholeFileWith(const QString& path, const std::function<void(QIODevice& out)>& write);

// Throws FileError when no file may be written whole under `path` (links
// followed): the name is the catalogue of the program folder (the same file,
// by device and inode, whatever name or link leads to it) or one of the files
// beside it that belong to it (its journal, the compaction's copy "$$$.MDB",
// its lock); or something other than a regular file or a new name is there
// (a folder, a FIFO, a device, a loop of links).
void CheckWriteTarget(const QString& path);

// Reads the open file `in` from where it stands to its end, handing each
// piece to `take`; throws FileError naming `name` when a read fails.
void ReadPieces(int in, const QString& name, const std::function<void(const char* bytes, qsizetype size)>& take);

// The file a path finally names: symbolic links are followed (also a link
// whose target does not exist yet), the result is absolute and clean. A path
// that is no link comes back as it is, made absolute.
QString ResolveLinks(const QString& path);

// Flushes a file's content, or a folder's entries, to the disk.
void SyncToDisk(const QString& path);

// The folder part of a path with its trailing separator ("" for a bare name).
QString FolderOf(const QString& path);
