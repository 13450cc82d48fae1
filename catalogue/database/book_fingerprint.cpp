#include "database/book_fingerprint.h"

#include "database/connection.h"

#include <QHashFunctions>
#include <QStringList>

namespace {

// Every column but the key: the texts as stored, a picture by its length (its
// bytes may be many megabytes).
QString FingerprintSql(Connection& connection)
{
    const TableInfo& table = connection.tableInfo(QStringLiteral("Book"));
    QStringList fields;
    for (int i = 0; i < static_cast<int>(table.columns.size()); ++i) {
        if (i == table.keyColumn)
            continue;
        const ColumnInfo& column = table.columns[static_cast<std::size_t>(i)];
        const QString quoted = QuotedName(column.name);
        if (column.blob)
            fields << QStringLiteral("typeof(%1)").arg(quoted) << QStringLiteral("length(%1)").arg(quoted);
        else
            fields << quoted;
    }
    return QStringLiteral("SELECT %1 FROM Book WHERE Book_ID=?1").arg(fields.join(QLatin1String(", ")));
}

} // namespace

BookFingerprintReader::BookFingerprintReader(Connection& connection) : select_(connection, FingerprintSql(connection))
{
}

bool BookFingerprintReader::read(qint64 book, quint64& fingerprint)
{
    Statement& select = select_;
    select.bindInt64(1, book);
    if (!select.step()) {
        select.reset();
        return false;
    }
    // Each field's kind, length and bytes, so that no two different books
    // run together into the same stream.
    quint64 hash = 0x9e3779b97f4a7c15ull;
    const int count = select.columnCount();
    for (int column = 0; column < count; ++column) {
        const auto kind = static_cast<quint64>(select.columnKind(column));
        int length = 0;
        const char* bytes =
            kind == static_cast<quint64>(Statement::Kind::Null) ? nullptr : select.columnText(column, &length);
        hash = qHashMulti(hash, kind, length);
        if (length > 0)
            hash = qHashBits(bytes, static_cast<std::size_t>(length), hash);
    }
    select.reset();
    fingerprint = hash;
    return true;
}

std::vector<BookFingerprint> FingerprintsOfBooks(Connection& connection, const std::vector<qint64>& books)
{
    BookFingerprintReader reader(connection);
    std::vector<BookFingerprint> fingerprints;
    fingerprints.reserve(books.size());
    for (const qint64 book : books) {
        BookFingerprint found{book, 0};
        if (reader.read(book, found.fingerprint))
            fingerprints.push_back(found);
    }
    return fingerprints;
}
