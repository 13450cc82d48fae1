#pragma once

#include <QString>
#include <QStringList>

class Connection;

// The five tables of a catalogue, in the order they are created.
QStringList CatalogueTableNames();

// The statements that create the five tables, their indexes and the root
// category "All Category" (key 1, a parent key that names no category).
QString CatalogueSchemaSql();

// The key and name of the root category.
inline constexpr int kRootCategoryId = 1;
inline constexpr const char* kRootCategoryName = "All Category";

// Creates a new, empty catalogue file encrypted with the password. Refuses
// (throws DatabaseError) when a file of that name exists already: nothing ever
// overwrites a catalogue.
void CreateCatalogueFile(const QString& path, const QString& password);
