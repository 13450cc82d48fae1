#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// Which books carry an ISBN, by its comparison key (Isbn::ComparisonKey, so
// that the ten- and thirteen-digit forms of one number meet). The book forms
// read it once each time they open and ask it as the user types.
class IsbnOwners {
public:
    // Reads the key, title and ISBN of every book with an ISBN (nothing else
    // of the rows).
    void load(const QString& connectionString);
    void clear() { owners_.clear(); }

    // The titles of the books whose ISBN has the same key as `typed`, the book
    // `exceptBook` left out (0: none), in the order of their keys. Nothing
    // for an empty ISBN.
    QStringList titlesOf(const QString& typed, qint64 exceptBook = 0) const;

private:
    struct Owner {
        qint64 id = 0;
        QString title;
    };
    QHash<QString, std::vector<Owner>> owners_;
};
