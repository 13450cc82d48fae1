#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

struct ColumnInfo {
    QString name;
    bool blob = false; // holds bytes (the cover picture); everything else is text
};

struct TableInfo {
    QString name;                    // as the schema spells it
    std::vector<ColumnInfo> columns; // in the schema's order
    int keyColumn = -1;              // the INTEGER PRIMARY KEY column, -1 when none

    // Index of a column by name without regard to case, -1 when none.
    int indexOf(const QString& column) const;
};

// A table's or column's name as statement text: in double quotes, any double
// quote in it doubled.
QString QuotedName(const QString& name);

// One open, keyed SQLCipher connection to a catalogue file. Deriving the key
// from the password is slow on purpose, so the program keeps one shared
// connection per file (Shared()) that every dataset of the window's thread
// runs its statements on. A connection is used by one thread at a time; the
// list of shared connections may be asked from any thread.
class Connection {
public:
    enum class Mode {
        Catalogue,    // the file must exist and hold the five tables of a catalogue
        CreateSchema, // an empty file that is about to receive them
        // A file that is only looked at (a backup before it is copied): opened
        // read-only as it lies, its locks and any journal beside it left alone;
        // it must hold the five tables of a catalogue.
        Inspect
    };

    // A relative file name is taken in the program folder, as everywhere.
    Connection(const QString& name, const QString& password, Mode mode = Mode::Catalogue);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The program's connection to the file, opened on first use.
    static std::shared_ptr<Connection> Shared(const QString& path, const QString& password);
    // Closes the shared connection to a file (before the file is replaced).
    // Throws DatabaseError when a dataset or transaction still holds it.
    static void ReleaseShared(const QString& path);
    // Closes every shared connection no dataset holds (tests).
    static void ReleaseAllShared();
    // True while a shared connection to the file (links followed) is inside
    // a transaction: a write of this program is under way.
    static bool WriteInFlight(const QString& path);

    sqlite3* handle() const { return db_; }
    const QString& path() const { return path_; }

    // Runs one or more statements that return no rows.
    void exec(const char* sql);
    // Table layout by name (any case); throws DatabaseError for an unknown table.
    const TableInfo& tableInfo(const QString& table);
    bool inTransaction() const;
    // The key the last row inserted through this connection got.
    qint64 lastInsertedKey() const;

    // Throws DatabaseError with the engine's text for the last failure.
    [[noreturn]] void fail() const;

    // A prepared statement kept for reuse, reset and with its bindings cleared.
    // It is in use until the caller resets it (reset()), and stays valid while
    // in use, whatever else is asked of the cache meanwhile: when the cache is
    // full, the statement least recently asked for that is not in use goes.
    class Statement& cached(const QString& sql);
    // How many statements the cache keeps (more only while all are in use).
    static constexpr std::size_t kCachedStatements = 64;
    std::size_t cachedCount() const { return statements_.size(); }

private:
    void verifyCatalogue();

    struct CachedStatement {
        std::unique_ptr<class Statement> statement;
        quint64 lastAsked = 0;
    };
    std::map<QString, CachedStatement> statements_;
    quint64 asked_ = 0;

    sqlite3* db_ = nullptr;
    QString path_;
    friend class Statement;
    std::map<QString, TableInfo> tables_; // by lower-case name
};

// A prepared statement on a connection, finalised when it goes.
class Statement {
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindText(int index, const QByteArray& utf8);
    void bindBlob(int index, const QByteArray& bytes);
    void bindNull(int index);
    void bindInt64(int index, qint64 value);
    // The largest parameter number of the statement (0: none).
    int parameterCount() const;
    // Steps once; true while a row is there. Throws DatabaseError on failure.
    bool step();
    // Resets the statement and clears its bindings; a cached statement is no
    // longer in use.
    void reset();
    bool inUse() const { return inUse_; }

    int columnCount() const;
    // The kind of value a column of the current row holds.
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind columnKind(int column) const;
    qint64 columnInt64(int column) const;
    // The column's value as text bytes (NULL gives the empty text).
    const char* columnText(int column, int* length) const;
    QByteArray columnBytes(int column) const;
    // The column's value as stored text (see StoredText); NULL gives "".
    QString columnString(int column) const;

private:
    friend class Connection;
    Connection& connection_;
    sqlite3_stmt* stmt_ = nullptr;
    bool inUse_ = false;
};

// One transaction for a long write (the generator, a bulk update): the work
// is committed at once by commit(), or rolled back when the object goes
// without it. Single posts outside a transaction commit on their own.
class Transaction {
public:
    explicit Transaction(std::shared_ptr<Connection> connection);
    // The shared connection of a connection string.
    explicit Transaction(const QString& connectionString);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    std::shared_ptr<Connection> connection_;
    bool done_ = false;
};

// The shared connection of a connection string.
std::shared_ptr<Connection> SharedConnectionOf(const QString& connectionString);
// A new connection to the file a connection string names, shared with no
// one: for work on a worker thread, whose statements and transactions must
// not meet the window's. (Opening pays the key derivation again.)
std::shared_ptr<Connection> OwnConnectionOf(const QString& connectionString);

// A stored text's UTF-8 bytes as text, every character kept: unlike
// QString::fromUtf8, a leading U+FEFF stays part of the text.
QString StoredText(const char* utf8, qsizetype size);
inline QString StoredText(const QByteArray& utf8)
{
    return StoredText(utf8.constData(), utf8.size());
}
