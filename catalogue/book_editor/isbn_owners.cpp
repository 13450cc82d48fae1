/*
 * Builds an in-memory index from ISBN comparison keys to the books holding them, and answers which
 * books share a typed ISBN. load replaces the whole index from one query, and titlesOf only reads
 * it, so answers reflect the table as of the last load.
 */
#include "book_editor/isbn_owners.h"

#include "database/connection.h"
#include "transfer/isbn.h"

#include <algorithm>

void IsbnOwners::load(const QString& connectionString)
{
    // Cleared first, so a failing query leaves an empty index rather than the previous one.
    owners_.clear();
    const auto connection = SharedConnectionOf(connectionString);
    Statement books(*connection,
                    QStringLiteral("select Book_ID, Book_Title, Book_ISBN from Book where Book_ISBN <> ''"));
    QHash<QString, std::vector<Owner>> owners;
    while (books.step()) {
        int length = 0;
        const char* isbn = books.columnText(2, &length);
        const QString key = Isbn::ComparisonKey(StoredText(isbn, length));
        // An ISBN whose comparison key comes out empty is left out of the index, so it never
        // matches anything.
        if (key.isEmpty())
            continue;
        const char* title = books.columnText(1, &length);
        owners[key].push_back({books.columnInt64(0), StoredText(title, length)});
    }
    // Each key's owners are sorted by book key, so titlesOf lists them in that order.
    for (auto& books : owners)
        std::sort(books.begin(), books.end(), [](const Owner& a, const Owner& b) { return a.id < b.id; });
    owners_ = std::move(owners);
}

QStringList IsbnOwners::titlesOf(const QString& typed, qint64 exceptBook) const
{
    QStringList titles;
    const QString key = Isbn::ComparisonKey(typed);
    if (key.isEmpty())
        return titles;
    const auto found = owners_.constFind(key);
    if (found == owners_.constEnd())
        return titles;
    for (const Owner& owner : *found)
        if (owner.id != exceptBook)
            titles << owner.title;
    return titles;
}
