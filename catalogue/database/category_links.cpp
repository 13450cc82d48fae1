#include "database/category_links.h"

#include "database/dataset.h"

#include <QByteArray>

#include <charconv>
#include <system_error>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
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

int CountBooksFiledUnder(const QString& connectionString, qint64 category)
{
    // The engine's cast takes in every text that names the key (and a few
    // more, such as "5 books"); each row it finds is then read by the same
    // rule as the tree's keys.
    Dataset books(connectionString);
    books.setCommandText(QStringLiteral("select * from Book where cast(Book_Category_ID as integer)=?1"));
    books.setParameter(1, QString::number(category));
    books.open();
    const Field key = books.fieldByName(QStringLiteral("Book_Category_ID"));
    int count = 0;
    for (; !books.eof(); books.next())
        if (CategoryKeyFromText(key.storedUtf8()) == category)
            ++count;
    return count;
}
