/*
 * Wraps the SQLite engine for the catalogue. A Connection opens the file, sets its key with
 * sqlite3_key, checks that the tables are there and registers a case-folding LIKE; it then hands
 * out Statements, some of them cached by their SQL text. Transaction runs BEGIN IMMEDIATE and
 * rolls back on destruction unless commit ran. A process-wide map under one mutex shares one
 * Connection per file and password, and ReleaseShared must run before a file is replaced, so that
 * no connection stays on the old one. Engine failures become DatabaseError, and texts read back go
 * through StoredText so that leading byte-order marks survive.
 */
#include "database/connection.h"

#include <cstring>

#include "database/catalogue_schema.h"
#include "database/category_links.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"

#include <QUrl>

#include <mutex>

#include <cctype>
#include <sqlite3.h>

namespace {

// Guards the list of shared connections: a worker asks it too (a backup's
// check for a write under way).
std::mutex& SharedConnectionsMutex()
{
    // A function-local static is built on its first call, and the language makes that thread-safe,
    // so the mutex exists before any use.
    static std::mutex mutex;
    return mutex;
}

std::map<QString, std::shared_ptr<Connection>>& SharedConnections()
{
    // Keys are the path, a newline and the password (see Shared). Values are co-owned with
    // callers, so a use_count above one means someone outside the map holds the connection.
    static std::map<QString, std::shared_ptr<Connection>> connections;
    return connections;
}

QString EngineText(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// The engine's text for a failure of the catalogue file itself (it could not
// be opened, written or read), which names neither the file nor what to do,
// with both; a failure of the statement (a constraint, a missing table) keeps
// the engine's text alone.
QString FileFailureText(int code, const QString& path, const QString& engineText)
{
    // Extended result codes keep the primary code in the low byte, so SQLITE_IOERR_WRITE masks
    // down to SQLITE_IOERR and every I/O variant lands in one case.
    switch (code & 0xff) {
    case SQLITE_READONLY:
        return QStringLiteral("The catalogue \"%1\" cannot be written (%2). Check that the file and its folder are "
                              "not read-only and that you may write them")
            .arg(path, engineText);
    case SQLITE_CANTOPEN:
        return QStringLiteral("The catalogue \"%1\", or a file the engine keeps beside it, cannot be opened (%2). "
                              "Check that its folder is there and that you may write in it")
            .arg(path, engineText);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("The catalogue \"%1\" may not be used (%2). Check who may read and write it")
            .arg(path, engineText);
    case SQLITE_FULL:
        return QStringLiteral("The catalogue \"%1\" cannot grow (%2). Make room on its disk, then try again")
            .arg(path, engineText);
    case SQLITE_IOERR:
        return QStringLiteral("Reading or writing the catalogue \"%1\" failed (%2). Check its disk, then try again")
            .arg(path, engineText);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("The catalogue \"%1\" is busy (%2): another program is writing it. Try again in a "
                              "moment")
            .arg(path, engineText);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("The catalogue \"%1\" is damaged (%2). If it stays so, put a backup back with vellixrdata")
            .arg(path, engineText);
    default:
        return engineText;
    }
}

using CodePoints = QList<uint>;

CodePoints Folded(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    // The text is read with its stated byte length, case-folded, and split into code points, so a
    // character outside the basic plane compares as one unit rather than two UTF-16 halves.
    return QString::fromUtf8(text, sqlite3_value_bytes(value)).toCaseFolded().toUcs4();
}

// pattern LIKE text, "%" any run of characters, "_" one character, letters
// compared without regard to case in every script (the engine's own LIKE
// folds only a to z).
bool LikeMatches(const CodePoints& pattern, const CodePoints& text)
{
    // starP is the index of the latest % seen, or kNone; starT is the text position that %
    // currently stretches to.
    constexpr qsizetype kNone = -1;
    qsizetype p = 0, t = 0;
    qsizetype starP = kNone, starT = 0;
    while (t < text.size()) {
        // "_" consumes any one code point; any other character except % must equal the text's
        // character, so % is never compared as a literal.
        if (p < pattern.size() && (pattern[p] == U'_' || (pattern[p] != U'%' && pattern[p] == text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == U'%') {
            // A % first matches nothing; later mismatches widen it. Trace "a%c" against "abxc":
            // 'a' matches, % starts at t=1, 'c' fails on 'b' and then on 'x' as starT moves, and
            // finally matches 'c', giving p=3 at the end.
            starP = p++;
            starT = t;
        } else if (starP != kNone) {
            // On a mismatch after a %, that % swallows one more text character and matching
            // resumes just after it in the pattern.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing % signs match the empty rest of the text, so "ab%%" matches "ab".
    while (p < pattern.size() && pattern[p] == U'%')
        ++p;
    return p == pattern.size();
}

void LikeFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
    // The three-argument form is registered only so that LIKE ... ESCAPE reaches here and fails
    // with this message.
    if (count != 2) {
        sqlite3_result_error(context, "LIKE with an ESCAPE clause is not supported", -1);
        return;
    }
    // A NULL on either side gives NULL, as SQL's LIKE does.
    if (sqlite3_value_type(values[0]) == SQLITE_NULL || sqlite3_value_type(values[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // like(pattern, text) is what "text LIKE pattern" calls. The pattern is
    // the same for every row of a statement: it is folded once and kept.
    const auto* kept = static_cast<const CodePoints*>(sqlite3_get_auxdata(context, 0));
    CodePoints folded;
    // On the first row the folded pattern is stored as auxiliary data, which the engine frees with
    // the lambda; on later rows kept is set and the pattern is not folded again.
    if (!kept) {
        folded = Folded(values[0]);
        sqlite3_set_auxdata(context, 0, new CodePoints(folded),
                            [](void* data) { delete static_cast<CodePoints*>(data); });
    }
    sqlite3_result_int(context, LikeMatches(kept ? *kept : folded, Folded(values[1])) ? 1 : 0);
}

} // namespace

int TableInfo::indexOf(const QString& column) const
{
    // Names are compared without regard to case, as SQL compares identifiers; -1 means the column
    // is absent.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

Connection::Connection(const QString& name, const QString& password, Mode mode) : path_(ProgramPath(name))
{
    const QString& path = path_;
    // Only CreateSchema skips this check; the other modes report a missing file by name before the
    // engine is asked.
    if (mode != Mode::CreateSchema && !FileExists(path))
        throw DatabaseError(QStringLiteral("Could not find the catalogue file \"%1\"").arg(path));

    // With FULLMUTEX the engine serialises calls on this one handle, so a shared connection may
    // also be used from a worker thread.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    QByteArray opened = path.toUtf8();
    if (mode == Mode::Inspect) {
        // "immutable": no locks taken, no journal beside the file replayed into it.
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX;
        // The immutable flag is only read from a URI, hence SQLITE_OPEN_URI and the file: URL
        // form, which percent-encodes spaces and other such characters in the path.
        opened = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
    }
    // The engine can hand back a handle even when opening fails, and that handle must still be
    // closed; a null handle means no memory could be allocated.
    if (sqlite3_open_v2(opened.constData(), &db_, flags, nullptr) != SQLITE_OK) {
        const QString text = db_ ? EngineText(db_) : QStringLiteral("out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(QStringLiteral("Cannot open the catalogue \"%1\": %2").arg(path, text));
    }
    try {
        const QByteArray key = password.toUtf8();
        // With an empty password no key is set at all.
        if (!key.isEmpty() && sqlite3_key(db_, key.constData(), static_cast<int>(key.size())) != SQLITE_OK)
            fail();
        // Waits up to 5000 ms on a lock held elsewhere before a statement fails as busy.
        sqlite3_busy_timeout(db_, 5000);
        // Defining "like" for two and three arguments replaces the engine's built-in LIKE on this
        // connection.
        for (int arguments : {2, 3})
            if (sqlite3_create_function(db_, "like", arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                        &LikeFunction, nullptr, nullptr) != SQLITE_OK)
                fail();
        RegisterCategoryKeyFunction(db_);
        // CreateSchema skips the table check, since the tables are not made yet.
        if (mode != Mode::CreateSchema)
            verifyCatalogue();
        // Rollback journal: the catalogue is always the one file, complete
        // whenever no write is in flight.
        if (mode != Mode::Inspect)
            exec("PRAGMA journal_mode=DELETE");
        // Pages are decrypted as they are read; a cache that holds a
        // catalogue of some thousands of books whole spares a category
        // click the decryption of pages it read a moment ago.
        exec("PRAGMA cache_size=-32768");
    } catch (...) {
        // A constructor that throws runs no destructor, so the handle is closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Connection::~Connection()
{
    // The cached statements are finalized first; sqlite3_close refuses to close a handle that
    // still has unfinalized statements.
    statements_.clear();
    if (db_)
        sqlite3_close(db_);
}

void Connection::verifyCatalogue()
{
    // A wrong password or a foreign file opens without complaint; the first
    // read of the schema is where it shows.
    sqlite3_stmt* stmt = nullptr;
    // Preparing this query reads the schema page; a wrong key or a foreign file shows here as
    // SQLITE_NOTADB.
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type='table'", -1, &stmt, nullptr) != SQLITE_OK) {
        const int code = sqlite3_errcode(db_);
        const QString text = EngineText(db_);
        sqlite3_finalize(stmt);
        if (code == SQLITE_NOTADB)
            throw DatabaseError(
                QStringLiteral("\"%1\" is not a catalogue, or it has another password (%2)").arg(path_, text));
        throw DatabaseError(QStringLiteral("Cannot read the catalogue \"%1\": %2").arg(path_, text));
    }
    QStringList present;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        present << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw DatabaseError(QStringLiteral("Cannot read the catalogue \"%1\": %2").arg(path_, EngineText(db_)));
    // Every required table must be present, compared without regard to case; extra tables are
    // allowed.
    for (const QString& table : CatalogueTableNames())
        if (!present.contains(table, Qt::CaseInsensitive))
            throw DatabaseError(QStringLiteral("\"%1\" is not a catalogue: it has no table \"%2\"").arg(path_, table));
}

std::shared_ptr<Connection> Connection::Shared(const QString& path, const QString& password)
{
    // Keyed by file and password: another password never reaches an open file.
    const QString key = path + QLatin1Char('\n') + password;
    // The Connection is built under the lock, so two threads asking for the same key never open
    // the file twice. A constructor that throws leaves the map unchanged.
    const std::lock_guard lock(SharedConnectionsMutex());
    auto& connections = SharedConnections();
    auto found = connections.find(key);
    if (found != connections.end())
        return found->second;
    auto connection = std::make_shared<Connection>(path, password);
    connections.emplace(key, connection);
    return connection;
}

void Connection::ReleaseShared(const QString& path)
{
    const std::lock_guard lock(SharedConnectionsMutex());
    auto& connections = SharedConnections();
    // Throws before erasing anything if any entry for the path is held outside the map. Paths are
    // compared as stored, which is why compaction calls this with both the given name and the
    // resolved file.
    for (const auto& [key, connection] : connections)
        if (connection->path() == path && connection.use_count() > 1)
            throw DatabaseError(QStringLiteral("The catalogue \"%1\" is in use").arg(path));
    std::erase_if(connections, [&](const auto& entry) { return entry.second->path() == path; });
}

void Connection::ReleaseAllShared()
{
    const std::lock_guard lock(SharedConnectionsMutex());
    auto& connections = SharedConnections();
    for (auto it = connections.begin(); it != connections.end();)
        it = it->second.use_count() > 1 ? std::next(it) : connections.erase(it);
}

bool Connection::WriteInFlight(const QString& path)
{
    // Both sides are resolved through links, so a write under way through another name for the
    // same file still counts.
    const QString file = ResolveLinks(ProgramPath(path));
    const std::lock_guard lock(SharedConnectionsMutex());
    for (const auto& [key, connection] : SharedConnections())
        if (connection->inTransaction() && ResolveLinks(connection->path()) == file)
            return true;
    return false;
}

void Connection::exec(const char* sql)
{
    char* message = nullptr;
    // The engine allocates the message, and it must be freed with sqlite3_free; that is done
    // before the throw.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : EngineText(db_);
        sqlite3_free(message);
        throw DatabaseError(FileFailureText(sqlite3_extended_errcode(db_), path_, text));
    }
}

QString QuotedName(const QString& name)
{
    // Embedded quotes are doubled, so a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

qint64 Connection::lastInsertedKey() const
{
    return sqlite3_last_insert_rowid(db_);
}

const TableInfo& Connection::tableInfo(const QString& table)
{
    const QString lower = table.toLower();
    auto found = tables_.find(lower);
    if (found != tables_.end())
        return found->second;

    TableInfo info;
    Statement columns(*this, QStringLiteral("PRAGMA table_info(\"%1\")")
                                 .arg(QString(table).replace(QLatin1Char('"'), QLatin1String("\"\""))));
    while (columns.step()) {
        // table_info: cid, name, type, notnull, dflt_value, pk
        int length = 0;
        const char* name = columns.columnText(1, &length);
        ColumnInfo column;
        column.name = QString::fromUtf8(name, length);
        const char* type = columns.columnText(2, &length);
        const QString declared = QString::fromUtf8(type, length);
        column.blob = declared.compare(QLatin1String("BLOB"), Qt::CaseInsensitive) == 0;
        // The key column is set only for a column that is first in the primary key (pk 1) and
        // declared exactly INTEGER.
        if (columns.columnInt64(5) == 1 && declared.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            info.keyColumn = static_cast<int>(info.columns.size());
        info.columns.push_back(column);
    }
    // For a missing table, table_info returns no rows rather than an error.
    if (info.columns.empty())
        throw DatabaseError(QStringLiteral("no such table: %1").arg(table));
    // The name as the schema spells it.
    Statement name(*this,
                   QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"));
    name.bindText(1, table.toUtf8());
    // Falls back to the name as given when no row comes back.
    info.name = name.step() ? QString::fromUtf8(name.columnBytes(0)) : table;
    return tables_.emplace(lower, std::move(info)).first->second;
}

Statement& Connection::cached(const QString& sql)
{
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        // At capacity, the least recently asked statement that is not in use is erased. If every
        // one is in use, none is erased and the cache grows past kCachedStatements.
        if (statements_.size() >= kCachedStatements) {
            auto oldest = statements_.end();
            for (auto entry = statements_.begin(); entry != statements_.end(); ++entry)
                if (!entry->second.statement->inUse() &&
                    (oldest == statements_.end() || entry->second.lastAsked < oldest->second.lastAsked))
                    oldest = entry;
            if (oldest != statements_.end())
                statements_.erase(oldest);
        }
        found = statements_.emplace(sql, CachedStatement{std::make_unique<Statement>(*this, sql), 0}).first;
    }
    Statement& statement = *found->second.statement;
    // reset clears the bindings and inUse_; inUse_ is then set again, so the caller gets a clean
    // statement that counts as busy until it is reset.
    statement.reset();
    statement.inUse_ = true;
    // asked_ only ever increases, so lastAsked orders the entries by recency.
    found->second.lastAsked = ++asked_;
    return statement;
}

bool Connection::inTransaction() const
{
    // Autocommit is off exactly while a BEGIN is open.
    return sqlite3_get_autocommit(db_) == 0;
}

void Connection::fail() const
{
    throw DatabaseError(FileFailureText(sqlite3_extended_errcode(db_), path_, EngineText(db_)));
}

Statement::Statement(Connection& connection, const QString& sql) : connection_(connection)
{
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(connection.handle(), text.constData(), static_cast<int>(text.size()), &stmt_, &tail) !=
        SQLITE_OK)
        connection.fail();
    if (!stmt_)
        throw DatabaseError(QStringLiteral("The statement is empty"));
    // One statement at a time: text after it would otherwise be dropped unseen.
    for (const char* rest = tail; rest && rest < text.constData() + text.size(); ++rest) {
        if (*rest != ';' && !std::isspace(static_cast<unsigned char>(*rest))) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw DatabaseError(QStringLiteral("Characters found after the end of the statement: %1").arg(sql));
        }
    }
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Statement::bindText(int index, const QByteArray& utf8)
{
    // SQLITE_TRANSIENT makes the engine copy the bytes, so the QByteArray may go away right after
    // the call.
    if (sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        connection_.fail();
}

void Statement::bindBlob(int index, const QByteArray& bytes)
{
    if (sqlite3_bind_blob(stmt_, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        connection_.fail();
}

void Statement::bindNull(int index)
{
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        connection_.fail();
}

void Statement::bindInt64(int index, qint64 value)
{
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        connection_.fail();
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(stmt_);
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail always throws, so step returns only true or false.
    connection_.fail();
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    inUse_ = false;
}

int Statement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

Statement::Kind Statement::columnKind(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return Kind::Integer;
    case SQLITE_FLOAT:
        return Kind::Real;
    case SQLITE_TEXT:
        return Kind::Text;
    case SQLITE_BLOB:
        return Kind::Blob;
    default:
        return Kind::Null;
    }
}

qint64 Statement::columnInt64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

const char* Statement::columnText(int column, int* length) const
{
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    *length = text ? sqlite3_column_bytes(stmt_, column) : 0;
    return text ? reinterpret_cast<const char*>(text) : "";
}

QString Statement::columnString(int column) const
{
    int length = 0;
    const char* text = columnText(column, &length);
    return StoredText(text, length);
}

QByteArray Statement::columnBytes(int column) const
{
    const void* data = sqlite3_column_blob(stmt_, column);
    const int length = sqlite3_column_bytes(stmt_, column);
    // A NULL and an empty blob both give an empty QByteArray.
    return data ? QByteArray(static_cast<const char*>(data), length) : QByteArray();
}

Transaction::Transaction(std::shared_ptr<Connection> connection) : connection_(std::move(connection))
{
    // IMMEDIATE takes the write lock at once, so a busy catalogue fails here rather than in the
    // middle of the writes.
    connection_->exec("BEGIN IMMEDIATE");
}

Transaction::Transaction(const QString& connectionString) : Transaction(SharedConnectionOf(connectionString)) {}

Transaction::~Transaction()
{
    // commit sets done_, so only a transaction that failed or was abandoned reaches the rollback.
    if (done_)
        return;
    // ROLLBACK runs only while a transaction is open, since after some errors the engine has
    // already rolled it back.
    if (connection_->inTransaction()) {
        try {
            connection_->exec("ROLLBACK");
        } catch (const DatabaseError&) {
            // The read below, or the next opening, puts the file back.
        }
    }
    // A write that failed half-way (a full disk) can leave the file torn with
    // its journal beside it until the next read, which replays the journal:
    // that read is made now, so that the file is whole again before the
    // program goes on, copies it or ends.
    try {
        Statement read(*connection_, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        read.step();
    } catch (const DatabaseError&) {
        // The next opening replays it.
    }
}

void Transaction::commit()
{
    connection_->exec("COMMIT");
    done_ = true;
}

std::shared_ptr<Connection> SharedConnectionOf(const QString& connectionString)
{
    const ConnectionSettings settings = ParseConnectionString(connectionString);
    return Connection::Shared(DatabasePathOf(settings), settings.password);
}

std::shared_ptr<Connection> OwnConnectionOf(const QString& connectionString)
{
    const ConnectionSettings settings = ParseConnectionString(connectionString);
    // Unlike SharedConnectionOf, this makes a fresh Connection that stays out of the map, so
    // ReleaseShared and WriteInFlight never see it.
    return std::make_shared<Connection>(DatabasePathOf(settings), settings.password);
}

QString StoredText(const char* utf8, qsizetype size)
{
    // QString::fromUtf8 takes leading byte-order marks for a mark of the
    // encoding and drops them; in a stored text they are characters.
    static constexpr char kMark[] = "\xEF\xBB\xBF";
    qsizetype marks = 0;
    // Counts whole leading marks. For the bytes EF BB BF EF BB BF 41, marks is 2 and the result is
    // two U+FEFF followed by "A".
    while (size - marks * 3 >= 3 && std::memcmp(utf8 + marks * 3, kMark, 3) == 0)
        ++marks;
    if (marks == 0)
        return QString::fromUtf8(utf8, size);
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(utf8 + marks * 3, size - marks * 3);
}
