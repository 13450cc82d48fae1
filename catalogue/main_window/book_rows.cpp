/*
 * Holds each book-list row as one UTF-8 string plus the end offset of each of its thirteen texts.
 * fromViews packs the texts into that string, fromTexts converts QStrings and packs them the same
 * way, and view and text slice them back out. BookRowReader looks up the dataset's fields once, in
 * row order, and builds a row from the current record. kBookNames maps each BookNameField to its
 * book column and row text, and SetOnEveryBook writes values into every record of a dataset.
 */
#include "main_window/book_rows.h"

#include "database/connection.h"
#include "main_window/book_filter.h"

#include <iterator>

namespace {

// The book columns of a row's thirteen texts, in row order.
const char* const kSourceColumns[BookRowTextCount] = {
    "Book_Title",  "Book_Category_Name", "Book_Author", "Book_Publisher", "Book_Language",
    "Book_Price",  "Book_IsReaded",      "Book_Review", "Book_Onloan",    "Book_ID",
    "Book_Friend", "Book_Memo",          "Book_ISBN"};

} // namespace

// ---------------------------------------------------------------- ListView_BookInfo

ListView_BookInfo ListView_BookInfo::fromViews(const std::array<std::string_view, BookRowTextCount>& texts)
{
    ListView_BookInfo info;
    // Summing the sizes first lets one reserve cover every append below.
    std::size_t total = 0;
    for (std::string_view text : texts)
        total += text.size();
    info.data_.reserve(total);
    for (int i = 0; i < BookRowTextCount; ++i) {
        info.data_.append(texts[static_cast<std::size_t>(i)]);
        // Each entry is where text i ends; for texts "ab", "" and "c" the ends are 2, 2 and 3.
        // Text i then runs from ends_[i-1] to ends_[i].
        info.ends_[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(info.data_.size());
    }
    return info;
}

ListView_BookInfo ListView_BookInfo::fromTexts(const std::array<QString, BookRowTextCount>& texts)
{
    std::array<QByteArray, BookRowTextCount> utf8;
    std::array<std::string_view, BookRowTextCount> views;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // The byte arrays keep the UTF-8 alive until fromViews has copied it into data_, because
        // the views point into them.
        utf8[i] = texts[i].toUtf8();
        views[i] = std::string_view(utf8[i].constData(), static_cast<std::size_t>(utf8[i].size()));
    }
    return fromViews(views);
}

std::string_view ListView_BookInfo::view(int column) const
{
    // Column 0 starts at 0. With ends 2, 2, 3, column 1 gives begin 2 and end 2, which is an empty
    // view.
    const std::uint32_t begin = column == 0 ? 0 : ends_[static_cast<std::size_t>(column - 1)];
    const std::uint32_t end = ends_[static_cast<std::size_t>(column)];
    return std::string_view(data_).substr(begin, end - begin);
}

QString ListView_BookInfo::text(int column) const
{
    const std::string_view utf8 = view(column);
    return StoredText(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void ListView_BookInfo::setText(int column, const QString& text)
{
    std::array<QString, BookRowTextCount> texts;
    for (int i = 0; i < BookRowTextCount; ++i)
        texts[static_cast<std::size_t>(i)] = i == column ? text : this->text(i);
    *this = fromTexts(texts);
}

const std::string& ListView_BookInfo::findingText() const
{
    // Built once and kept in mutable members, so a const row can fill the cache.
    if (!findingMade_) {
        finding_ = FindingTextOf(*this);
        findingMade_ = true;
    }
    return finding_;
}

// ---------------------------------------------------------------- BookRowReader

BookRowReader::BookRowReader(Dataset& books)
{
    fields_.reserve(BookRowTextCount);
    // Field i matches row text i because kSourceColumns follows the row layout.
    for (const char* column : kSourceColumns)
        fields_.push_back(books.fieldByName(QLatin1String(column)));
}

ListView_BookInfo BookRowReader::read() const
{
    std::array<std::string_view, BookRowTextCount> views;
    for (std::size_t i = 0; i < views.size(); ++i)
        views[i] = fields_[i].storedUtf8();
    return ListView_BookInfo::fromViews(views);
}

// ---------------------------------------------------------------- names books store

namespace {

// By BookNameField: the book column and the row's text that holds it.
struct BookName {
    const char* column;
    int listColumn;
};
constexpr BookName kBookNames[] = {
    {"Book_Category_Name", ColCategory},
    {"Book_Author", ColAuthor},
    {"Book_Publisher", ColPublisher},
    {"Book_Friend", ColFriend},
};
// Requires one entry per BookNameField value, since the value is used as the table index.
static_assert(std::size(kBookNames) == static_cast<std::size_t>(BookNameField::Friend) + 1);

} // namespace

QString BookNameColumn(BookNameField field)
{
    return QLatin1String(kBookNames[static_cast<std::size_t>(field)].column);
}

int BookNameListColumn(BookNameField field)
{
    return kBookNames[static_cast<std::size_t>(field)].listColumn;
}

std::unordered_set<std::string> SetOnEveryBook(Dataset& books, const std::vector<std::pair<QString, QString>>& values)
{
    const Field bookId = books.fieldByName(QStringLiteral("Book_ID"));
    std::vector<std::pair<Field, QString>> fields;
    fields.reserve(values.size());
    for (const auto& [column, value] : values)
        fields.emplace_back(books.fieldByName(column), value);
    // The loop runs by the count taken here rather than by eof.
    const int count = books.recordCount();
    std::unordered_set<std::string> written;
    written.reserve(static_cast<std::size_t>(count));
    books.first();
    for (int i = 0; i < count; ++i) {
        books.edit();
        for (auto& [field, value] : fields)
            field.setAsString(value);
        books.post();
        const std::string_view id = bookId.storedUtf8();
        written.emplace(id.data(), id.size());
        books.next();
    }
    return written;
}
