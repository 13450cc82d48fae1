#pragma once

#include <QByteArray>
#include <QString>

// File work on std::filesystem; every failure throws FileError with the
// system's text.

bool FileExists(const QString& path);
void CopyFileOver(const QString& from, const QString& to);
void DeleteFileOrThrow(const QString& path);
void RenameFileOver(const QString& from, const QString& to);

QByteArray ReadWholeFile(const QString& path);
// Writes the bytes to the file (created or truncated).
void WriteWholeFile(const QString& path, const QByteArray& bytes);

// Flushes a file's content, or a folder's entries, to the disk.
void SyncToDisk(const QString& path);

// The folder part of a path with its trailing separator ("" for a bare name).
QString FolderOf(const QString& path);
