#include "database/catalogue_schema.h"

#include "database/connection.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"

#include <sqlite3.h>

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QStringList CatalogueTableNames()
{
    return {QStringLiteral("Category"), QStringLiteral("Book"), QStringLiteral("Publisher"), QStringLiteral("Author"),
            QStringLiteral("Friend")};
}

QString CatalogueSchemaSql()
{
    // Keys are the tables' row ids (INTEGER PRIMARY KEY), assigned by the engine
    // and kept by a compacted copy; AUTOINCREMENT, so that the key of a deleted
    // row is never handed out again while something may still hold it. Every
    // other column holds the text it was given, except the cover picture, which
    // holds bytes. The indexes serve the statements that filter; they change no
    // result.
    return QStringLiteral(
        "CREATE TABLE Category ("
        " Category_ID INTEGER PRIMARY KEY AUTOINCREMENT,"
        " Category_Name TEXT,"
        " Category_PID TEXT);"
        "CREATE INDEX Category_PID_Index ON Category (Category_PID);"
        "CREATE TABLE Book ("
        " Book_ID INTEGER PRIMARY KEY AUTOINCREMENT,"
        " Book_Title TEXT,"
        " Book_Category_ID TEXT,"
        " Book_Category_Name TEXT,"
        " Book_Author TEXT,"
        " Book_Publisher TEXT,"
        " Book_Language TEXT,"
        " Book_Price TEXT,"
        " Book_BuyPrice TEXT,"
        " Book_PubDate TEXT,"
        " Book_BuyDate TEXT,"
        " Book_OnloanDate TEXT,"
        " Book_ISBN TEXT,"
        " Book_Pages TEXT,"
        " Book_Volume TEXT,"
        " Book_Edition TEXT,"
        " Book_BuyAddress TEXT,"
        " Book_IsReaded TEXT,"
        " Book_Review TEXT,"
        " Book_Onloan TEXT,"
        " Book_Friend TEXT,"
        " Book_Memo TEXT,"
        " Book_Image BLOB);"
        "CREATE INDEX Book_Category_ID_Index ON Book (Book_Category_ID);"
        "CREATE INDEX Book_Onloan_Index ON Book (Book_Onloan);"
        "%1;"
        "CREATE TABLE Publisher ("
        " Publisher_ID INTEGER PRIMARY KEY AUTOINCREMENT,"
        " Publisher_Name TEXT,"
        " Publisher_Memo TEXT);"
        "CREATE TABLE Author ("
        " Author_ID INTEGER PRIMARY KEY AUTOINCREMENT,"
        " Author_Name TEXT,"
        " Author_Memo TEXT);"
        "CREATE TABLE Friend ("
        " Friend_ID INTEGER PRIMARY KEY AUTOINCREMENT,"
        " Friend_Name TEXT,"
        " Friend_Memo TEXT);"
        "INSERT INTO Category (Category_ID, Category_Name, Category_PID) VALUES (1, 'All Category', '0');")
        .arg(QLatin1String(kBookCategoryKeyIndexSql));
}

void EnsureCatalogueIndexes(Connection& connection)
{
    connection.exec(kBookCategoryKeyIndexSql);
}

namespace {

// A statement's text with its blanks run together, for comparing definitions.
QString Normalized(const QString& sql)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(sql).replace(blanks, QStringLiteral(" ")).trimmed();
}

struct SchemaEntry {
    QString type;
    QString name;
    QString table;
    QString sql;
    bool hasSql = false;
};

// Reads the schema's rows through a statement of the engine's own API (the
// reference schema below has no Connection).
std::vector<SchemaEntry> ReadSchema(sqlite3* db)
{
    std::vector<SchemaEntry> entries;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1, &stmt, nullptr) !=
        SQLITE_OK) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        throw DatabaseError(QStringLiteral("Cannot read the catalogue's schema: %1").arg(text));
    }
    const auto text = [stmt](int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    };
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        entries.push_back({text(0), text(1), text(2), text(3), sqlite3_column_type(stmt, 3) != SQLITE_NULL});
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw DatabaseError(
            QStringLiteral("Cannot read the catalogue's schema: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    return entries;
}

// What the program itself makes: the schema of a new catalogue, read from
// one made in memory, so that it is always the one CatalogueSchemaSql() lays.
const std::vector<SchemaEntry>& OurSchema()
{
    static const std::vector<SchemaEntry> ours = [] {
        sqlite3* db = nullptr;
        std::vector<SchemaEntry> entries;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, CatalogueSchemaSql().toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
            entries = ReadSchema(db);
        sqlite3_close(db);
        return entries;
    }();
    if (ours.empty())
        throw DatabaseError(QStringLiteral("Cannot lay the catalogue's schema in memory"));
    return ours;
}

const SchemaEntry* OursNamed(const QString& name)
{
    for (const SchemaEntry& entry : OurSchema())
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

bool IsOurs(const SchemaEntry& entry)
{
    if (entry.type == QLatin1String("table")) {
        // A table of ours keeps whatever layout an older catalogue gave it;
        // the engine keeps its counters and its statistics in tables of its own.
        return CatalogueTableNames().contains(entry.name, Qt::CaseInsensitive) ||
               entry.name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0 ||
               entry.name.startsWith(QLatin1String("sqlite_stat"), Qt::CaseInsensitive);
    }
    if (entry.type == QLatin1String("index")) {
        // An index the engine makes for a table's constraints has no
        // statement: it is part of its table, and goes only with it.
        if (!entry.hasSql)
            return true;
        const SchemaEntry* ours = OursNamed(entry.name);
        return ours && ours->type == entry.type && Normalized(ours->sql) == Normalized(entry.sql);
    }
    return false; // a trigger or a view
}

} // namespace

QString ForeignSchemaObject::described() const
{
    if (table.isEmpty() || type == QLatin1String("table") || type == QLatin1String("view"))
        return QStringLiteral("%1 \"%2\"").arg(type, name);
    return QStringLiteral("%1 \"%2\" on table \"%3\"").arg(type, name, table);
}

QString DescribedSchemaObjects(const std::vector<ForeignSchemaObject>& objects)
{
    QStringList described;
    for (const ForeignSchemaObject& object : objects)
        described << object.described();
    return described.join(QStringLiteral(", "));
}

std::vector<ForeignSchemaObject> ForeignSchemaObjects(Connection& connection)
{
    std::vector<ForeignSchemaObject> foreign;
    for (const SchemaEntry& entry : ReadSchema(connection.handle()))
        if (!IsOurs(entry))
            foreign.push_back({entry.type, entry.name, entry.table});
    return foreign;
}

QString RemoveForeignSchemaObjects(Connection& connection)
{
    std::vector<ForeignSchemaObject> removed;
    for (ForeignSchemaObject& object : ForeignSchemaObjects(connection))
        if (object.type != QLatin1String("table"))
            removed.push_back(std::move(object));
    if (removed.empty())
        return QString();
    const QString database = connection.path();
    const QString found = QStringLiteral("The catalogue \"%1\" holds what this program never makes: %2.")
                              .arg(database, DescribedSchemaObjects(removed));
    if (sqlite3_db_readonly(connection.handle(), "main") == 1)
        return found + QStringLiteral(" The catalogue may not be written, so they stay; nothing can run them while "
                                      "nothing is written to it.");
    try {
        connection.exec("BEGIN IMMEDIATE");
        try {
            for (const ForeignSchemaObject& object : removed)
                connection.exec(
                    QStringLiteral("DROP %1 IF EXISTS %2").arg(object.type.toUpper(), QuotedName(object.name))
                        .toUtf8()
                        .constData());
            // An index of ours that was made otherwise is made again as ours.
            std::vector<QString> present;
            for (const SchemaEntry& entry : ReadSchema(connection.handle()))
                present.push_back(entry.name.toLower());
            for (const SchemaEntry& ours : OurSchema())
                if (ours.type == QLatin1String("index") &&
                    std::find(present.begin(), present.end(), ours.name.toLower()) == present.end())
                    connection.exec(ours.sql.toUtf8().constData());
            connection.exec("COMMIT");
        } catch (...) {
            if (connection.inTransaction())
                connection.exec("ROLLBACK");
            throw;
        }
    } catch (const DatabaseError& error) {
        throw DatabaseError(found + QStringLiteral(" They could not be removed (%1), and the next change would run "
                                                   "them; nothing was changed. Start again when the catalogue can be "
                                                   "written")
                                        .arg(error.text()));
    }
    return found + QStringLiteral(" They were removed, for a trigger among them could change or delete books whenever "
                                  "the catalogue is written. No book or other data was touched.");
}

void CreateCatalogueFile(const QString& name, const QString& password,
                         const std::function<void(const QString& path)>& fill)
{
    const QString path = ProgramPath(name);
    const QByteArray finalName = path.toLocal8Bit();
    const auto refuse = [&] {
        return DatabaseError(QStringLiteral("\"%1\" exists already; a catalogue is never written over").arg(path));
    };
    struct stat existing {};
    if (::lstat(finalName.constData(), &existing) == 0)
        throw refuse();

    // A name of our own beside the final one (same folder, same file system).
    QByteArray temp = (path + QStringLiteral(".XXXXXX.new")).toLocal8Bit();
    const int fd = ::mkstemps(temp.data(), 4);
    if (fd < 0)
        throw FileError(QStringLiteral("Cannot create \"%1\": %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    ::fchmod(fd, 0644);
    ::close(fd);
    const QString tempPath = QString::fromLocal8Bit(temp);
    try {
        {
            Connection connection(tempPath, password, Connection::Mode::CreateSchema);
            connection.exec("BEGIN");
            connection.exec(CatalogueSchemaSql().toUtf8().constData());
            connection.exec("COMMIT");
        }
        if (fill)
            fill(tempPath);
        if (FileExists(tempPath + QStringLiteral("-journal")))
            throw DatabaseError(
                QStringLiteral("\"%1\" was not finished: a journal file is left beside it").arg(tempPath));
        SyncToDisk(tempPath);
        // The name is taken only when free: never over a file that appeared meanwhile.
        if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, finalName.constData(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                throw refuse();
            throw FileError(QStringLiteral("Cannot rename \"%1\" to \"%2\": %3")
                                .arg(tempPath, path, QString::fromLocal8Bit(strerror(errno))));
        }
    } catch (...) {
        ::unlink(temp.constData());
        ::unlink((temp + "-journal").constData());
        throw;
    }
    SyncToDisk(FolderOf(path));
}
