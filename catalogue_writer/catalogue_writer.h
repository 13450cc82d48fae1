#pragma once

#include <QString>

// The empty catalogue: the five tables and the root category "All Category".
// Never writes over an existing file (throws DatabaseError).
void WriteEmptyCatalogue(const QString& path);

// A small catalogue to try the program on: a few categories, a dozen books
// with covers and loans, publishers, authors and friends.
void WriteSampleCatalogue(const QString& path);

struct GeneratedCatalogue {
    int books = 1000;
    int categories = 50; // the root included; the rest form a tree several levels deep
    bool covers = false;
    int coverEvery = 1; // with covers: every n-th book has one
    unsigned seed = 1;
};

// N books over M categories, written in one transaction.
void WriteGeneratedCatalogue(const QString& path, const GeneratedCatalogue& shape);
