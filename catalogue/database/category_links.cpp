#include "database/category_links.h"

#include "database/connection.h"
#include "database/dataset.h"
#include "database/errors.h"

#include <QByteArray>
#include <QStringList>

#include <sqlite3.h>

#include <charconv>
#include <system_error>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The engine's side of CategoryKeyFromText.
void CategoryKeyFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const int length = sqlite3_value_bytes(values[0]);
    const std::optional<qint64> key =
        text ? CategoryKeyFromText(std::string_view(text, static_cast<std::size_t>(length))) : std::nullopt;
    if (key)
        sqlite3_result_int64(context, *key);
    else
        sqlite3_result_null(context);
}

QString Places(int first, int count)
{
    QStringList places;
    for (int i = 0; i < count; ++i)
        places << QStringLiteral("cast(?%1 as integer)").arg(first + i);
    return places.join(QLatin1Char(','));
}

} // namespace

std::optional<qint64> CategoryKeyFromText(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    // from_chars reads a "-" but not a "+".
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    qint64 value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<qint64> CategoryKeyFromText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return CategoryKeyFromText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

CategoryLinks::CategoryLinks(const std::vector<Row>& rows)
{
    const std::size_t count = rows.size();
    keys_.reserve(count);
    isCategory_.assign(count, false);
    parentRow_.assign(count, kNoRow);
    rowOfKey_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        keys_.push_back(rows[i].key);
        // Key 0 stands for "no category".
        if (rows[i].key != 0 && rowOfKey_.emplace(rows[i].key, i).second)
            isCategory_[i] = true;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!isCategory_[i] || !rows[i].parent)
            continue;
        const auto found = rowOfKey_.find(*rows[i].parent);
        if (found != rowOfKey_.end() && found->second != i)
            parentRow_[i] = found->second;
    }

    // Parent links that run in a circle (bad data) would hide their rows and
    // never end a walk to the top. Each row's way up is walked once: meeting a
    // row of the way being walked closes a circle, and that row is cut from
    // its parent.
    enum : unsigned char { Unseen, OnWay, Done };
    std::vector<unsigned char> state(count, Unseen);
    std::vector<std::size_t> way;
    for (std::size_t start = 0; start < count; ++start) {
        if (!isCategory_[start] || state[start] != Unseen)
            continue;
        way.clear();
        std::size_t at = start;
        while (at != kNoRow && state[at] == Unseen) {
            state[at] = OnWay;
            way.push_back(at);
            at = parentRow_[at];
        }
        if (at != kNoRow && state[at] == OnWay)
            parentRow_[at] = kNoRow;
        for (const std::size_t row : way)
            state[row] = Done;
    }

    // Each row's children in row order, all in one array.
    childStart_.assign(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (parentRow_[i] != kNoRow)
            ++childStart_[parentRow_[i] + 1];
    for (std::size_t row = 0; row < count; ++row)
        childStart_[row + 1] += childStart_[row];
    children_.resize(childStart_[count]);
    std::vector<std::size_t> next(childStart_.begin(), childStart_.end() - 1);
    for (std::size_t i = 0; i < count; ++i)
        if (parentRow_[i] != kNoRow)
            children_[next[parentRow_[i]]++] = i;
}

std::optional<qint64> CategoryLinks::parentOf(qint64 key) const
{
    const auto found = rowOfKey_.find(key);
    if (found == rowOfKey_.end() || parentRow_[found->second] == kNoRow)
        return std::nullopt;
    return keys_[parentRow_[found->second]];
}

std::vector<qint64> CategoryLinks::childrenOf(qint64 key) const
{
    std::vector<qint64> keys;
    const auto found = rowOfKey_.find(key);
    if (found == rowOfKey_.end())
        return keys;
    const std::size_t row = found->second;
    keys.reserve(childStart_[row + 1] - childStart_[row]);
    for (std::size_t i = childStart_[row]; i < childStart_[row + 1]; ++i)
        keys.push_back(keys_[children_[i]]);
    return keys;
}

std::vector<qint64> CategoryLinks::subtree(qint64 key) const
{
    std::vector<qint64> keys{key};
    const auto found = rowOfKey_.find(key);
    if (found == rowOfKey_.end())
        return keys;
    // Depth first, pre-order, without recursion (a deep tree must not exhaust
    // the stack); the links hold no circle, so each row comes once.
    std::vector<std::size_t> pending;
    const auto pushChildren = [&](std::size_t row) {
        for (std::size_t i = childStart_[row + 1]; i > childStart_[row]; --i)
            pending.push_back(children_[i - 1]);
    };
    pushChildren(found->second);
    while (!pending.empty()) {
        const std::size_t row = pending.back();
        pending.pop_back();
        keys.push_back(keys_[row]);
        pushChildren(row);
    }
    return keys;
}

CategoryLinks ReadCategoryLinks(const QString& connectionString)
{
    Dataset categories(connectionString);
    categories.setCommandText(QStringLiteral("select * from Category"));
    categories.open();
    const Field key = categories.fieldByName(QStringLiteral("Category_ID"));
    const Field parent = categories.fieldByName(QStringLiteral("Category_PID"));
    std::vector<CategoryLinks::Row> rows;
    rows.reserve(static_cast<std::size_t>(categories.recordCount()));
    for (; !categories.eof(); categories.next())
        rows.push_back({CategoryKeyFromText(key.storedUtf8()).value_or(0), CategoryKeyFromText(parent.storedUtf8())});
    return CategoryLinks(rows);
}

QString BookFiledUnderAnyCandidateSql(int first, int count)
{
    // The engine reads a text as a whole number by its longest leading
    // number, past blanks and a sign: every text that names a key is read
    // as that key (and a few that do not, such as "5 books"). The index on
    // this very expression serves it; see the catalogue's schema.
    return QStringLiteral("cast(Book_Category_ID as integer) in (%1)").arg(Places(first, count));
}

QString BookFiledUnderAnySql(int first, int count)
{
    return QStringLiteral("(%1 and category_key(Book_Category_ID) in (%2))")
        .arg(BookFiledUnderAnyCandidateSql(first, count), Places(first, count));
}

QString BookFiledUnderSql(int parameter)
{
    return BookFiledUnderAnySql(parameter, 1);
}

void RegisterCategoryKeyFunction(sqlite3* db)
{
    if (sqlite3_create_function(db, "category_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                &CategoryKeyFunction, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

int CountBooksFiledUnder(const QString& connectionString, qint64 category)
{
    const std::shared_ptr<Connection> connection = SharedConnectionOf(connectionString);
    Statement count(*connection, QStringLiteral("SELECT count(*) FROM Book WHERE ") + BookFiledUnderSql(1));
    count.bindInt64(1, category);
    return count.step() ? static_cast<int>(count.columnInt64(0)) : 0;
}
