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

// What a whole-file write does with a symbolic link under the name.
enum class LinkRule {
    // A name the user chose (in a file dialog, on the command line): the link
    // is followed, its target gets the content, and the link stays.
    Follow,
    // A name the program chose itself ("Temp.jpg", the day's backup): the
    // link itself is replaced by a plain file of that name, and whatever it
    // pointed to is never opened.
    Replace,
};

// Writes the bytes as the whole new content of the file: they go to a
// temporary file beside it, are flushed to disk and then renamed over the
// name, so that a failed write leaves the old content as it was. A symbolic
// link under the name is followed or replaced as `links` says. Refused
// (FileError, nothing written) where CheckWriteTarget refuses.
void WriteWholeFile(const QString& path, const QByteArray& bytes, LinkRule links = LinkRule::Follow);
// The same with a byte-for-byte copy of the file `from` as the content.
void CopyWholeFile(const QString& from, const QString& to, LinkRule links = LinkRule::Follow);
// The same from a file open for reading, from where it stands to its end
// (`fromName` names it in messages); the caller keeps and closes it.
void CopyWholeFileFrom(int from, const QString& fromName, const QString& to, LinkRule links = LinkRule::Follow);
// The same with whatever `write` writes to the device it is given (a long
// content written piece by piece). When `write` throws, the temporary file
// goes and nothing under the name has changed.
void WriteWholeFileWith(const QString& path, const std::function<void(QIODevice& out)>& write,
                        LinkRule links = LinkRule::Follow);

// Throws FileError when no file may be written whole under `path`: the name
// is the catalogue of the program folder (the same file, by device and inode,
// whatever name or link leads to it) or one of the files beside it that
// belong to it (its journal, the compaction's copy "$$$.MDB", its lock); or
// something other than a regular file or a new name is there (a folder, a
// FIFO, a device, a loop of links). With LinkRule::Follow that is asked of
// the file a link under the name leads to; with LinkRule::Replace of the name
// itself, where a link counts as a file that is about to be replaced.
void CheckWriteTarget(const QString& path, LinkRule links = LinkRule::Follow);

// Reads the open file `in` from where it stands to its end (with a `limit`
// other than -1, no more than that many bytes), handing each piece to `take`;
// throws FileError naming `name` when a read fails.
void ReadPieces(int in, const QString& name, const std::function<void(const char* bytes, qsizetype size)>& take,
                qint64 limit = -1);

// The file a path finally names: symbolic links are followed (also a link
// whose target does not exist yet), the result is absolute and clean. A path
// that is no link comes back as it is, made absolute.
QString ResolveLinks(const QString& path);

// Is a symbolic link itself under the name (whatever it points to, if anything)?
bool IsSymbolicLink(const QString& path);

// Flushes a file's content, or a folder's entries, to the disk.
void SyncToDisk(const QString& path);

// The folder part of a path with its trailing separator ("" for a bare name).
QString FolderOf(const QString& path);
