#include "database/book_fingerprint.h"

#include "database/connection.h"

#include <QHashFunctions>
#include <QStringList>

namespace {

// Every column but the key: the texts as stored, a picture by its length (its
// bytes may be many megabytes).
QString FingerprintSql(Connection& connection, const char* where)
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
    return QStringLiteral("SELECT Book_ID, %1 FROM Book WHERE %2")
        .arg(fields.join(QLatin1String(", ")), QLatin1String(where));
}

// The fingerprint of the row a statement stands on, from its second column.
quint64 FingerprintOfRow(const Statement& select)
{
    // Each field's kind, length and bytes, so that no two different books
    // run together into the same stream.
    quint64 hash = 0x9e3779b97f4a7c15ull;
    const int count = select.columnCount();
    for (int column = 1; column < count; ++column) {
        const auto kind = static_cast<quint64>(select.columnKind(column));
        int length = 0;
        const char* bytes =
            kind == static_cast<quint64>(Statement::Kind::Null) ? nullptr : select.columnText(column, &length);
        hash = qHashMulti(hash, kind, length);
        if (length > 0)
            hash = qHashBits(bytes, static_cast<std::size_t>(length), hash);
    }
    return hash;
}

} // namespace

BookFingerprintReader::BookFingerprintReader(Connection& connection)
    : select_(connection, FingerprintSql(connection, "Book_ID=?1"))
{
}

bool BookFingerprintReader::read(qint64 book, quint64& fingerprint)
{
    select_.bindInt64(1, book);
    const bool found = select_.step();
    if (found)
        fingerprint = FingerprintOfRow(select_);
    select_.reset();
    return found;
}

std::vector<BookFingerprint> FingerprintsOfBooksIn(Connection& connection, qint64 first, qint64 last)
{
    Statement select(connection, FingerprintSql(connection, "Book_ID BETWEEN ?1 AND ?2 ORDER BY Book_ID"));
    select.bindInt64(1, first);
    select.bindInt64(2, last);
    std::vector<BookFingerprint> fingerprints;
    while (select.step())
        fingerprints.push_back({select.columnInt64(0), FingerprintOfRow(select)});
    return fingerprints;
}
