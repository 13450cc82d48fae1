#pragma once

#include <QString>

// The one connection string every dataset of the catalogue carries.
inline constexpr const char* kConnectionString =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=vellix.mdb;Persist Security Info=False;"
    "Jet OLEDB:Database Password=pinecart";
inline constexpr const char* kDatabaseFileName = "vellix.mdb";
inline constexpr const char* kDatabasePassword = "pinecart";

QString CatalogueConnectionString();
// The catalogue's connection string with another file as its Data Source.
QString ConnectionStringFor(const QString& path);

struct ConnectionSettings {
    QString dataSource; // the file as named in the string
    QString password;   // empty when the string names none
};

// Parses "Name=Value;Name=Value": items in any order, names without regard to
// case, blanks around names and values ignored, values may be quoted with " or '.
// Throws DatabaseError when "Data Source" is missing.
ConnectionSettings ParseConnectionString(const QString& text);

// The absolute path of the file a connection string names: a relative name is
// taken in the program folder.
QString DatabasePathOf(const ConnectionSettings& settings);
