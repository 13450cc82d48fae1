#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QIODevice;

// Comma-separated values as RFC 4180 writes them, read as a stream: a field
// is quoted when it holds the separator, a quote, a line break or leading or
// trailing blanks; a quote inside a quoted field is doubled; records end with
// CR LF (a lone LF or CR is read as well). Text is UTF-8; a byte-order mark at
// the start of a file is skipped.
namespace Csv {

// The separators a file may use; DetectSeparator picks one of them.
inline constexpr char kSeparators[] = {',', ';', '\t'};

// The separator of a file from its first bytes: the one of comma, semicolon
// and tab that occurs most often outside quotes in the first record (the
// header), ties in that order; a comma when none occurs.
char DetectSeparator(const QByteArray& head);

// One record as read.
struct Record {
    QStringList fields;
    // The physical line (1-based) the record starts on, and the line it ends on
    // (later than the first when a quoted field holds line breaks).
    qint64 firstLine = 0;
    qint64 lastLine = 0;
    // Byte offset of the record's start in the device.
    qint64 offset = 0;
};

// Reads records one at a time from a device (a file, a buffer), holding no
// more than the record in hand and a read buffer.
class Reader {
public:
    Reader(QIODevice* device, char separator);

    enum class Status {
        Record, // `record` holds the next record
        Broken, // the record at `record.firstLine` cannot be read; `error()` says why
        End     // no more records
    };
    // Reads the next record. Empty lines are passed over. After Broken,
    // reading goes on at the next physical line after the broken record's first
    // line (so an unclosed quote costs one line, not the rest of the file),
    // when the device can seek; otherwise after the broken record's end.
    Status next(Record& record);
    // Why the last record was broken: "a quoted field is not closed",
    // "text after the closing quote of a field", "the record is longer than N MB",
    // "not UTF-8 text".
    const QString& error() const { return error_; }
    // Bytes consumed so far (for progress against the device's size).
    qint64 position() const;

    // Records longer than this are broken (the read buffer never holds more).
    static constexpr qint64 kMaxRecordBytes = 64ll * 1024 * 1024;

private:
    bool fill();

    QIODevice* device_;
    char separator_;
    QByteArray buffer_;
    qsizetype pos_ = 0;       // next unread byte in buffer_
    qint64 bufferOffset_ = 0; // device offset of buffer_[0]
    qint64 line_ = 1;         // physical line of buffer_[pos_]
    bool atEnd_ = false;
    bool bomChecked_ = false;
    QString error_;
};

// Writes records with the given separator (CR LF after each).
class Writer {
public:
    explicit Writer(QIODevice* device, char separator = ',');
    // Throws FileError when the device refuses the bytes.
    void writeRecord(const QStringList& fields);

private:
    QIODevice* device_;
    char separator_;
};

// The text of one field as it is written (quoted when needed).
QByteArray EncodeField(const QString& field, char separator = ',');

} // namespace Csv
