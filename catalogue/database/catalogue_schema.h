#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Connection;

// The five tables of a catalogue, in the order they are created.
QStringList CatalogueTableNames();

// The statements that create the five tables, their indexes and the root
// category "All Category" (key 1, a parent key that names no category).
QString CatalogueSchemaSql();

// The index that finds the books filed under a category (BookFiledUnderSql):
// on the category field read as a whole number. A catalogue made before it
// gets it when it is opened (EnsureCatalogueIndexes).
inline constexpr const char* kBookCategoryKeyIndexSql =
    "CREATE INDEX IF NOT EXISTS Book_Category_Key_Index ON Book (cast(Book_Category_ID as integer))";

// Adds the indexes a catalogue made by an earlier version lacks; nothing
// when it has them. Throws DatabaseError when they cannot be written (a
// read-only file): the catalogue is then read without them, more slowly.
void EnsureCatalogueIndexes(Connection& connection);

// The key and name of the root category.
inline constexpr int kRootCategoryId = 1;
inline constexpr const char* kRootCategoryName = "All Category";

// What a catalogue's schema holds beyond what CatalogueSchemaSql() makes
// (with the engine's own tables and indexes: "sqlite_sequence", the
// "sqlite_stat" tables, the indexes it makes for a table's constraints):
// every trigger and view, an index ours does not name or one of our names
// made otherwise, a table of another name. A trigger would run on the
// program's writes and may change or delete books; the program makes none.
// What the program makes is read from CatalogueSchemaSql() itself: an index
// the program comes to need is added there, or it counts as foreign.
struct ForeignSchemaObject {
    QString type;  // "trigger", "view", "index", "table"
    QString name;  // as the schema spells it
    QString table; // the table a trigger or an index belongs to
    // For the user: trigger "evil" on table "Book".
    QString described() const;
};
std::vector<ForeignSchemaObject> ForeignSchemaObjects(Connection& connection);
// The objects described for the user, one after another.
QString DescribedSchemaObjects(const std::vector<ForeignSchemaObject>& objects);

// At the start of the catalogue program, before anything writes: removes
// every foreign trigger, view and index from the catalogue (an index of ours
// made otherwise is made again as ours), in one transaction. A table is never
// dropped, and no row is touched. Returns what the user is to be told of it
// ("" when there was nothing to remove); a catalogue that may not be written
// keeps them (nothing can run them while nothing is written), and the text
// says so. Throws DatabaseError, naming them, when they cannot be removed
// from a catalogue that may be written: the next write would run them.
QString RemoveForeignSchemaObjects(Connection& connection);

// Creates a new catalogue file encrypted with the password: the five tables,
// then whatever `fill` writes into it. The file is laid under a temporary
// name beside the final one, flushed, and only then given its name, so that
// a run that fails or is killed leaves no half-made catalogue under the name.
// `fill` receives the temporary file's path and must leave no connection open
// on it. Refuses (throws DatabaseError) when a file of that name exists
// already: nothing ever overwrites a catalogue. A relative name is taken in
// the program folder.
void CreateCatalogueFile(const QString& name, const QString& password,
                         const std::function<void(const QString& path)>& fill = {});
