#pragma once

#include <QString>
#include <stdexcept>

// Every error of the data, file and picture layers carries the text the user
// should see, UTF-8 encoded in what().
class TomekeepError : public std::runtime_error {
public:
    explicit TomekeepError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// A failure of the catalogue database: opening, a statement, a post.
class DatabaseError : public TomekeepError {
public:
    using TomekeepError::TomekeepError;
};

// A failure of a file operation (copy, delete, rename, read, write).
class FileError : public TomekeepError {
public:
    using TomekeepError::TomekeepError;
};

// A text that does not convert to the number or date that was asked of it.
class ConvertError : public TomekeepError {
public:
    using TomekeepError::TomekeepError;
};
