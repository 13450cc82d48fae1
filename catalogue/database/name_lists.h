#pragma once

// The publisher, author and friend lists that feed the pick lists. A name is
// in a list when the list holds it without regard to letter case and blanks
// around it; whatever adds names to a list (the import, a loan, a change of
// many books) adds each new one once, trimmed, with an empty memo.

#include "database/connection.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The text two names of a list are compared by.
QString NameListKey(const QString& name);

// Adds names to one list (its table: "Author", "Publisher", "Friend")
// through the caller's connection, inside the caller's transaction if one is
// open. The names the list holds are read once, when it is made.
class NameListWriter {
public:
    NameListWriter(Connection& connection, const QString& table);

    // Adds the name unless it is blank or the list holds it already: the key
    // of the new row, or nothing.
    std::optional<qint64> add(const QString& name);

private:
    Connection& connection_;
    Statement insert_;
    QSet<QString> known_;
};

// Deletes names of a list that were added (`added`: their keys) and that no
// book gives now (`used`: the NameListKey of every name books give), unless
// a memo was written for them since.
void DeleteUnusedNames(Connection& connection, const QString& table, const std::vector<qint64>& added,
                       const QSet<QString>& used);
