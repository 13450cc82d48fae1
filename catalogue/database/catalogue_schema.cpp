#include "database/catalogue_schema.h"

#include "database/connection.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"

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
