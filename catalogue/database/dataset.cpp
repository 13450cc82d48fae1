/*
 * Holds a whole query result in memory and turns each edit of it into a single-row statement. open
 * checks the command text, runs one SELECT on the shared or own Connection, and packs each row
 * into a Row: the rowid, then every column as text, with a picture column kept only as its length.
 * Field objects read through the Dataset's current row and its pending values. append or edit
 * collect values in pending_, and post writes them with cached INSERT or UPDATE statements and
 * then reads the row back; deleteRecord does the same with DELETE. ResetOnExit resets every cached
 * statement before the method returns or throws.
 */
#include "database/dataset.h"

#include "database/connection_string.h"
#include "database/errors.h"
#include "database/file_ops.h"

#include <QRegularExpression>

#include <cstring>
#include <sqlite3.h>

namespace {

struct ParsedSelect {
    QString table;
    QString condition; // empty when the statement has no where clause
};

// "select * from <table> [where <condition>]"; a where with nothing after it
// is refused, as the engine refuses it.
ParsedSelect ParseSelect(const QString& sql)
{
    // The table name is word characters, optionally in square brackets. The condition is matched
    // lazily, so a closing ';' and trailing blanks are not part of it.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+\[?(\w+)\]?(?:\s+where\s+(.*?))?\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(sql);
    if (!match.hasMatch())
        throw DatabaseError(QStringLiteral("Unsupported statement: %1").arg(sql));
    // Capture 2 is present but blank when "where " is followed only by blanks, and absent when
    // there is no where at all.
    if (match.hasCaptured(2) && match.captured(2).trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("Syntax error in the where clause of: %1").arg(sql));
    // Values reach a condition as parameters only: a quote in it means a
    // value was pasted into the statement's text, where it could end the
    // value and go on as statement.
    if (match.captured(2).contains(QLatin1Char('\'')) || match.captured(2).contains(QLatin1Char('"')))
        throw DatabaseError(QStringLiteral("A value is written into the where clause instead of given as a "
                                           "parameter: %1")
                                .arg(sql));
    return {match.captured(1), match.captured(2)};
}

// Size in bytes of each column's end offset in a Row's header.
constexpr std::size_t kEndSize = sizeof(std::uint32_t);

// A kept statement must not stay pending (and hold the file's lock) once its
// work is done.
struct ResetOnExit {
    Statement& statement;
    // Runs on every exit, including when step() throws, so the cached statement stops being in use
    // and can be handed out again or evicted.
    ~ResetOnExit() { statement.reset(); }
};

} // namespace

// ---------------------------------------------------------------- Field

const QString& Field::name() const
{
    return dataset_->table_->columns[column_].name;
}

bool Field::isBlob() const
{
    return dataset_->table_->columns[column_].blob;
}

QString Field::asString() const
{
    return dataset_->valueAsString(column_);
}

void Field::setAsString(const QString& text)
{
    // A picture column takes one byte per character, the inverse of how valueAsString shows it;
    // other columns are stored as UTF-8.
    dataset_->setPending(column_, isBlob() ? text.toLatin1() : text.toUtf8());
}

std::string_view Field::storedUtf8() const
{
    // With no row, or with a row still being inserted, there is no stored text, so the view is
    // empty.
    if (dataset_->current_ < 0 || dataset_->state_ == Dataset::State::Insert)
        return {};
    return dataset_->rowText(dataset_->rows_[static_cast<std::size_t>(dataset_->current_)], column_);
}

qint64 Field::blobSize() const
{
    return dataset_->valueBlobSize(column_);
}

void Field::loadFromFile(const QString& path)
{
    dataset_->setPending(column_, ReadWholeFile(path));
}

void Field::saveToFile(const QString& path) const
{
    WriteWholeFile(path, dataset_->loadBlob(column_));
}

QByteArray Field::asBytes() const
{
    return dataset_->loadBlob(column_);
}

void Field::setAsBytes(const QByteArray& bytes)
{
    dataset_->setPending(column_, bytes);
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset() = default;

Dataset::Dataset(const QString& connectionString) : connectionString_(connectionString) {}

// open uses this connection in place of the shared one named by the connection string.
Dataset::Dataset(std::shared_ptr<Connection> connection) : ownConnection_(std::move(connection)) {}

Dataset::~Dataset() = default;

void Dataset::setConnectionString(const QString& text)
{
    if (active())
        throw DatabaseError(QStringLiteral("Cannot change the connection of an open dataset"));
    connectionString_ = text;
    // Dropping the own connection makes the next open use the shared connection of this string.
    ownConnection_.reset();
}

void Dataset::setCommandText(const QString& sql)
{
    // An unposted row is discarded here, and the old parameter values go with it, since their
    // numbers belonged to the old statement.
    if (active())
        close();
    commandText_ = sql;
    parameters_.clear();
}

void Dataset::setParameter(int index, const QString& value)
{
    if (index < 1)
        throw DatabaseError(QStringLiteral("Parameter numbers start at 1, not %1").arg(index));
    parameters_[index] = value;
}

QString Dataset::parameter(int index) const
{
    const auto found = parameters_.find(index);
    return found == parameters_.end() ? QString() : found->second;
}

void Dataset::clearParameters()
{
    parameters_.clear();
}

void Dataset::bindParameters(Statement& statement) const
{
    const int count = statement.parameterCount();
    // Every parameter from 1 up to the statement's largest number needs a value. Values for ?1 and
    // ?3 alone fail at 2.
    for (int index = 1; index <= count; ++index) {
        const auto found = parameters_.find(index);
        if (found == parameters_.end())
            throw DatabaseError(
                QStringLiteral("No value was given for parameter %1 of: %2").arg(index).arg(commandText_));
        statement.bindText(index, found->second.toUtf8());
    }
    // Only the highest given number is checked against the count. Values for 1, 2 and 5 on a
    // statement with two parameters bind 1 and 2, then fail for 5.
    if (!parameters_.empty() && parameters_.rbegin()->first > count)
        throw DatabaseError(
            QStringLiteral("The statement has no parameter %1: %2").arg(parameters_.rbegin()->first).arg(commandText_));
}

void Dataset::open()
{
    // An open dataset is left as it is; setCommandText closes it first when the statement changes.
    if (active())
        return;
    const ParsedSelect select = ParseSelect(commandText_);
    auto connection = ownConnection_ ? ownConnection_ : SharedConnectionOf(connectionString_);
    // Throws for an unknown table before any member changes, so the dataset stays closed.
    const TableInfo& table = connection->tableInfo(select.table);

    connection_ = std::move(connection);
    table_ = &table;
    quotedTable_ = QuotedName(table.name);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(selectList(), quotedTable_);
    // The condition is pasted as written. ParseSelect has already refused quotes in it, so values
    // only come in through the bound parameters.
    if (!select.condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + select.condition;

    std::vector<Row> rows;
    try {
        Statement statement(*connection_, sql);
        bindParameters(statement);
        while (statement.step())
            rows.push_back(readRow(statement));
    } catch (...) {
        connection_.reset();
        table_ = nullptr;
        throw;
    }
    rows_ = std::move(rows);
    // The first row becomes current; an empty result gives -1 with eof set.
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
    pending_.assign(table_->columns.size(), Pending{});
    state_ = State::Browse;
}

void Dataset::close()
{
    rows_.clear();
    // Releases the rows' memory, not just their count, since a result may be large.
    rows_.shrink_to_fit();
    pending_.clear();
    current_ = -1;
    eof_ = true;
    table_ = nullptr;
    connection_.reset();
    state_ = State::Inactive;
}

QString Dataset::selectList() const
{
    // Statement column 0 is the rowid, so table column i is statement column i + 1. A picture
    // column is read as its length, so open never loads picture bytes.
    QStringList columns{QStringLiteral("rowid")};
    for (const ColumnInfo& column : table_->columns)
        columns << (column.blob ? QStringLiteral("length(%1)").arg(QuotedName(column.name)) : QuotedName(column.name));
    return columns.join(QLatin1String(", "));
}

Dataset::Row Dataset::readRow(const Statement& statement) const
{
    const std::size_t count = table_->columns.size();
    Row row;
    row.rowid = statement.columnInt64(0);
    // The header of one uint32 end per column comes first, and each entry is filled in as that
    // column's text is appended after the header.
    row.data.resize(count * kEndSize);
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int length = 0;
        const char* text = statement.columnText(static_cast<int>(i) + 1, &length);
        row.data.append(text, static_cast<std::size_t>(length));
        end += static_cast<std::uint32_t>(length);
        std::memcpy(row.data.data() + i * kEndSize, &end, kEndSize);
    }
    return row;
}

std::string_view Dataset::rowText(const Row& row, int column) const
{
    // The text of column c runs from the end of column c-1 (0 for the first column) to its own
    // end, both counted after the header. For example, texts "ab", "" and "xyz" give ends 2, 2 and
    // 5 after a 12-byte header, so column 2 is bytes 14 to 16, "xyz".
    const std::size_t header = table_->columns.size() * kEndSize;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    if (column > 0)
        std::memcpy(&begin, row.data.data() + (column - 1) * kEndSize, kEndSize);
    std::memcpy(&end, row.data.data() + column * kEndSize, kEndSize);
    return std::string_view(row.data).substr(header + begin, end - begin);
}

void Dataset::requireActive() const
{
    if (!active())
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void Dataset::requireRow() const
{
    requireActive();
    if (current_ < 0)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
}

int Dataset::recordCount() const
{
    requireActive();
    return static_cast<int>(rows_.size());
}

void Dataset::checkBrowseMode()
{
    requireActive();
    // Moving to or starting another row first posts an unposted edit or insert; if post throws,
    // nothing moves.
    if (state_ == State::Edit || state_ == State::Insert)
        post();
}

void Dataset::first()
{
    checkBrowseMode();
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

void Dataset::next()
{
    checkBrowseMode();
    // At the last row only eof is set, and the last row stays current.
    if (current_ + 1 < static_cast<int>(rows_.size()))
        ++current_;
    else
        eof_ = true;
}

bool Dataset::locateKey(qint64 key)
{
    checkBrowseMode();
    // A linear search over the loaded rows. An unposted edit was already posted by
    // checkBrowseMode, even when no row matches.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].rowid == key) {
            current_ = static_cast<int>(i);
            eof_ = false;
            return true;
        }
    }
    return false;
}

int Dataset::fieldIndex(const QString& name) const
{
    requireActive();
    const int index = table_->indexOf(name);
    if (index < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return index;
}

Field Dataset::fieldByName(const QString& name)
{
    return Field(this, fieldIndex(name));
}

int Dataset::fieldCount() const
{
    requireActive();
    return static_cast<int>(table_->columns.size());
}

Field Dataset::field(int index)
{
    // fieldCount also throws when the dataset is closed.
    if (index < 0 || index >= fieldCount())
        throw DatabaseError(QStringLiteral("Field index %1 out of range").arg(index));
    return Field(this, index);
}

QString Dataset::keyFieldName() const
{
    requireActive();
    return table_->keyColumn < 0 ? QString() : table_->columns[table_->keyColumn].name;
}

QString Dataset::valueAsString(int column) const
{
    const Pending& pending = pending_[column];
    const bool blob = table_->columns[column].blob;
    // An unposted value wins over the stored one. In Insert mode without one there is no stored
    // row to fall back on, so the value is "".
    if ((state_ == State::Edit || state_ == State::Insert) && pending.set)
        return blob ? QString::fromLatin1(pending.bytes) : StoredText(pending.bytes);
    if (state_ == State::Insert || current_ < 0)
        return QString();
    // The row only holds a picture's length, so the bytes are read from the file.
    if (blob)
        return QString::fromLatin1(loadBlob(column));
    const std::string_view text = rowText(rows_[current_], column);
    return StoredText(text.data(), static_cast<qsizetype>(text.size()));
}

qint64 Dataset::valueBlobSize(int column) const
{
    const Pending& pending = pending_[column];
    if ((state_ == State::Edit || state_ == State::Insert) && pending.set)
        return pending.bytes.size();
    if (state_ == State::Insert || current_ < 0)
        return 0;
    const std::string_view text = rowText(rows_[current_], column);
    // A picture column's stored text is its length in decimal; a NULL picture was read as "" and
    // gives 0. A text column's size is its UTF-8 byte count.
    return table_->columns[column].blob ? QByteArray(text.data(), static_cast<qsizetype>(text.size())).toLongLong()
                                        : static_cast<qint64>(text.size());
}

QByteArray Dataset::loadBlob(int column) const
{
    requireActive();
    const Pending& pending = pending_[column];
    if ((state_ == State::Edit || state_ == State::Insert) && pending.set)
        return pending.bytes;
    if (state_ == State::Insert || current_ < 0)
        return QByteArray();
    // A text column is already in memory, so only a picture needs a statement, fetched by rowid. A
    // row no longer in the table gives empty bytes.
    if (!table_->columns[column].blob) {
        const std::string_view text = rowText(rows_[current_], column);
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }
    Statement& statement = connection_->cached(
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?1").arg(QuotedName(table_->columns[column].name), quotedTable_));
    ResetOnExit done{statement};
    statement.bindInt64(1, rows_[current_].rowid);
    return statement.step() ? statement.columnBytes(0) : QByteArray();
}

void Dataset::setPending(int column, QByteArray bytes)
{
    // Values can only be set between edit or append and the following post or cancel.
    if (state_ != State::Edit && state_ != State::Insert)
        throw DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    pending_[column].set = true;
    pending_[column].bytes = std::move(bytes);
}

void Dataset::append()
{
    checkBrowseMode();
    // The new row has no Row yet; current_ keeps pointing at the old row until post adds the new
    // one.
    pending_.assign(table_->columns.size(), Pending{});
    state_ = State::Insert;
}

void Dataset::edit()
{
    requireActive();
    // A second edit keeps the values already set.
    if (state_ == State::Edit || state_ == State::Insert)
        return;
    requireRow();
    pending_.assign(table_->columns.size(), Pending{});
    state_ = State::Edit;
}

void Dataset::cancel()
{
    requireActive();
    // Pending values are discarded. After a cancelled append, the row that was current before it
    // is current again.
    pending_.assign(table_->columns.size(), Pending{});
    state_ = State::Browse;
}

void Dataset::post()
{
    requireActive();
    if (state_ != State::Edit && state_ != State::Insert)
        throw DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));

    QStringList names;
    std::vector<int> columns;
    // Only columns given a value take part, numbered ?1, ?2, ... in column order. Each combination
    // of set columns therefore gives its own statement text and its own cache entry.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (pending_[i].set) {
            names << QuotedName(table_->columns[i].name);
            columns.push_back(static_cast<int>(i));
        }
    }
    auto bind = [&](Statement& statement) {
        for (std::size_t n = 0; n < columns.size(); ++n) {
            const int column = columns[n];
            const QByteArray& bytes = pending_[column].bytes;
            const int index = static_cast<int>(n) + 1;
            if (table_->columns[column].blob) {
                // An empty picture is stored as NULL, so its length reads back as NULL and
                // blobSize then gives 0.
                if (bytes.isEmpty())
                    statement.bindNull(index);
                else
                    statement.bindBlob(index, bytes);
            } else {
                statement.bindText(index, bytes);
            }
        }
    };

    if (state_ == State::Insert) {
        QString sql;
        if (columns.empty()) {
            // With no value set, the table's defaults fill the new row.
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable_);
        } else {
            QStringList marks;
            for (std::size_t n = 1; n <= columns.size(); ++n)
                marks << QStringLiteral("?%1").arg(n);
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quotedTable_, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
        }
        Row row;
        {
            Statement& insert = connection_->cached(sql);
            ResetOnExit done{insert};
            bind(insert);
            insert.step();
            // The new row's rowid is read from the connection right after the step, before the
            // statement is reset.
            row.rowid = connection_->lastInsertedKey();
        }
        // Reading the row back brings in defaults and the stored form of every column. The row is
        // added at the end of the result even if it does not meet the where condition.
        refreshRow(row);
        rows_.push_back(std::move(row));
        current_ = static_cast<int>(rows_.size()) - 1;
        eof_ = false;
    } else if (!columns.empty()) {
        // The key column may only be given its current value. A pending "7" on the row with rowid
        // 7 passes; any other number throws before anything is written.
        if (table_->keyColumn >= 0 && pending_[table_->keyColumn].set &&
            pending_[table_->keyColumn].bytes.toLongLong() != rows_[current_].rowid)
            throw DatabaseError(QStringLiteral("The key of a row cannot be changed"));
        QStringList assignments;
        for (std::size_t n = 0; n < columns.size(); ++n)
            assignments << QStringLiteral("%1=?%2").arg(names[static_cast<qsizetype>(n)]).arg(n + 1);
        {
            Statement& update = connection_->cached(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?%3")
                                                        .arg(quotedTable_, assignments.join(QLatin1String(", ")))
                                                        .arg(columns.size() + 1));
            ResetOnExit done{update};
            bind(update);
            update.bindInt64(static_cast<int>(columns.size()) + 1, rows_[current_].rowid);
            update.step();
            // No changed row means no row with this rowid exists in the table any more.
            if (sqlite3_changes(connection_->handle()) == 0)
                throw DatabaseError(QStringLiteral("The row to change is no longer in the catalogue"));
        }
        refreshRow(rows_[current_]);
    }
    // Reached only when writing succeeded, or when an edit set nothing. A throw above leaves the
    // state and pending values as they were, so the row can be posted again or cancelled.
    pending_.assign(table_->columns.size(), Pending{});
    state_ = State::Browse;
}

void Dataset::refreshRow(Row& row)
{
    Statement& statement =
        connection_->cached(QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?1").arg(selectList(), quotedTable_));
    ResetOnExit done{statement};
    statement.bindInt64(1, row.rowid);
    // The rowid must still be in the table; the row is then replaced whole, including the stored
    // lengths of pictures.
    if (!statement.step())
        throw DatabaseError(QStringLiteral("The row just written cannot be read back"));
    row = readRow(statement);
}

void Dataset::deleteRecord()
{
    requireActive();
    // Deleting a row that is still being inserted only discards it.
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    requireRow();
    // An unposted edit of the row is discarded, not posted, before the row is deleted.
    pending_.assign(table_->columns.size(), Pending{});
    state_ = State::Browse;
    Statement& remove = connection_->cached(QStringLiteral("DELETE FROM %1 WHERE rowid=?1").arg(quotedTable_));
    ResetOnExit done{remove};
    remove.bindInt64(1, rows_[current_].rowid);
    remove.step();
    // The row leaves the result only after the delete statement succeeded. The same index then
    // holds the following row, or it falls back to the new last row, or to -1 when no row is left.
    rows_.erase(rows_.begin() + current_);
    if (current_ >= static_cast<int>(rows_.size()))
        current_ = static_cast<int>(rows_.size()) - 1;
    eof_ = rows_.empty();
}
