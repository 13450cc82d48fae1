#pragma once

// What a book holds, in one number: two reads of a book give the same
// fingerprint only when every field holds the same text (an empty field and
// a missing one told apart) and the cover the same number of bytes. It tells
// a book changed since it was last seen; it is not kept anywhere, and is only
// compared within one run of the program.

#include "database/connection.h"

#include <QtGlobal>

#include <vector>

struct BookFingerprint {
    qint64 book = 0;
    quint64 fingerprint = 0;
};

// The fingerprints of every book whose key is from `first` to `last`, in key
// order: read in one pass, instead of one search a book.
std::vector<BookFingerprint> FingerprintsOfBooksIn(Connection& connection, qint64 first, qint64 last);

// Reads books' fingerprints one at a time through one prepared statement.
class BookFingerprintReader {
public:
    explicit BookFingerprintReader(Connection& connection);

    // False when the book is not in the catalogue.
    bool read(qint64 book, quint64& fingerprint);

private:
    Statement select_;
};
