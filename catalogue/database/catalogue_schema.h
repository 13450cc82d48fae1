#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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
