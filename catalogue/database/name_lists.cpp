/*
 * Keeps a name list table free of repeated names. NameListKey trims a name and folds its case. A
 * NameListWriter reads the key of every stored name once, when it is made, then inserts only names
 * whose key it has not seen and remembers each one it adds. DeleteUnusedNames later takes the row
 * keys that add returned and removes the rows whose memo is still empty and whose name no book
 * gives.
 */
#include "database/name_lists.h"

QString NameListKey(const QString& name)
{
    // Case folding rather than lowercasing, so "Müller " and "MÜLLER" give one key.
    return name.trimmed().toCaseFolded();
}

NameListWriter::NameListWriter(Connection& connection, const QString& table)
    : connection_(connection),
      insert_(connection, QStringLiteral("INSERT INTO %1 (%1_Name, %1_Memo) VALUES (?1, '')").arg(table))
{
    Statement names(connection, QStringLiteral("SELECT %1_Name FROM %1").arg(table));
    while (names.step()) {
        int length = 0;
        const char* text = names.columnText(0, &length);
        // Keys of rows stored before the writer existed, so add also refuses a name the table
        // already held.
        known_.insert(NameListKey(StoredText(text, length)));
    }
}

std::optional<qint64> NameListWriter::add(const QString& name)
{
    const QString key = NameListKey(name);
    if (key.isEmpty() || known_.contains(key))
        return std::nullopt;
    insert_.reset();
    insert_.bindText(1, name.trimmed().toUtf8());
    insert_.step();
    insert_.reset();
    // Remembered only once the insert has run, so adding the same name again, in any case or
    // spacing, returns nothing.
    known_.insert(key);
    return connection_.lastInsertedKey();
}

void DeleteUnusedNames(Connection& connection, const QString& table, const std::vector<qint64>& added,
                       const QSet<QString>& used)
{
    if (added.empty())
        return;
    Statement read(connection, QStringLiteral("SELECT %1_Name, %1_Memo FROM %1 WHERE %1_ID=?1").arg(table));
    Statement remove(connection, QStringLiteral("DELETE FROM %1 WHERE %1_ID=?1").arg(table));
    for (const qint64 key : added) {
        read.bindInt64(1, key);
        // A key whose row is gone makes step false, so that row counts as used and nothing is
        // deleted for it.
        const bool unused =
            read.step() && read.columnString(1).isEmpty() && !used.contains(NameListKey(read.columnString(0)));
        read.reset();
        if (!unused)
            continue;
        remove.bindInt64(1, key);
        remove.step();
        remove.reset();
    }
}
