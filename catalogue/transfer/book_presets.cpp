/*
 * Describes the columns of this catalogue's own CSV export and turns a CSV file's header into a
 * suggested import mapping. ExportColumns is the one table the other functions read:
 * ImportableColumns drops the keys and the category name from it, ColumnHeader maps a field to its
 * header, and PresetOf sorts a header into one of three presets. ReadCsvPreview opens the file and
 * records its separator, header and preset, then reads a few rows. SuggestedMapping then picks a
 * file column for each field by that preset's rules.
 */
#include "transfer/book_transfer_internal.h"

#include <QSet>

using namespace TransferInternals;

const std::vector<ExportColumn>& ExportColumns()
{
    // The order here is the column order of an exported file; the last entry has no table column
    // and stands for the category path, so any walk over stored fields must skip a null column.
    static const std::vector<ExportColumn> columns{
        {"Book_ID", "Book Key"},
        {"Book_Title", "Title"},
        {"Book_Category_ID", "Category Key"},
        {"Book_Category_Name", "Category"},
        {"Book_Author", "Author"},
        {"Book_Publisher", "Publisher"},
        {"Book_Language", "Language"},
        {"Book_Price", "Price"},
        {"Book_BuyPrice", "Buy Price"},
        {"Book_PubDate", "Pub Date"},
        {"Book_BuyDate", "Buy Date"},
        {"Book_OnloanDate", "Loan Date"},
        {"Book_ISBN", "ISBN"},
        {"Book_Pages", "Pages"},
        {"Book_Volume", "Volume"},
        {"Book_Edition", "Edition"},
        {"Book_BuyAddress", "Buy Address"},
        {"Book_IsReaded", "Reading State"},
        {"Book_Review", "Rating"},
        {"Book_Onloan", "Loan State"},
        {"Book_Friend", "Friend"},
        {"Book_Memo", "Memo"},
        {nullptr, "Category Path"},
    };
    return columns;
}

QStringList ImportableColumns()
{
    QStringList columns;
    for (const ExportColumn& column : ExportColumns()) {
        if (!column.column)
            continue;
        const QString name = Latin(column.column);
        // Keys and the category name are not offered for import; of the 22 named columns, 19
        // remain, in table order.
        if (name != QLatin1String("Book_ID") && name != QLatin1String("Book_Category_ID") &&
            name != QLatin1String("Book_Category_Name"))
            columns << name;
    }
    return columns;
}

QString ColumnHeader(const QString& column)
{
    // The name is matched without regard to case; an unknown name comes back as given, so a caller
    // always has some header to show.
    for (const ExportColumn& known : ExportColumns())
        if (known.column && column.compare(Latin(known.column), Qt::CaseInsensitive) == 0)
            return Latin(known.header);
    return column;
}

namespace {

ImportPreset PresetOf(const QStringList& header)
{
    // The first three headers must come in this order, and an Exclusive Shelf column may be
    // anywhere.
    if (header.size() >= 3 && SameName(header[0], QStringLiteral("Book Id")) &&
        SameName(header[1], QStringLiteral("Title")) && SameName(header[2], QStringLiteral("Author")) &&
        IndexOf(header, QStringLiteral("Exclusive Shelf")) >= 0)
        return ImportPreset::Goodreads;
    // Otherwise the file is this catalogue's own only when every export header, Category Path
    // included, is present; one missing header makes it generic.
    for (const ExportColumn& column : ExportColumns())
        if (IndexOf(header, Latin(column.header)) < 0)
            return ImportPreset::Generic;
    return ImportPreset::Tomekeep;
}

// Common names of the book fields in other spreadsheets, best first.
const std::vector<std::pair<const char*, std::vector<const char*>>>& CommonNames()
{
    // SuggestedMapping tries a field's own header and column name before these names.
    static const std::vector<std::pair<const char*, std::vector<const char*>>> names{
        {"Book_Title", {"Title", "Book Title", "Book", "Name"}},
        {"Book_Author", {"Author", "Authors", "Author Name", "Writer", "Author l-f"}},
        {"Book_Publisher", {"Publisher", "Publishers", "Publisher Name"}},
        {"Book_Language", {"Language", "Lang"}},
        {"Book_Price", {"Price", "List Price", "Retail Price", "Cover Price"}},
        {"Book_BuyPrice", {"Buy Price", "Purchase Price", "Price Paid", "Paid"}},
        {"Book_PubDate",
         {"Pub Date", "Date Published", "Publication Date", "Published", "Publication Year", "Year Published", "Year"}},
        {"Book_BuyDate", {"Buy Date", "Purchase Date", "Date Purchased", "Date Bought", "Date Acquired", "Acquired"}},
        {"Book_OnloanDate", {"Loan Date", "Date Lent", "Lent On"}},
        {"Book_ISBN", {"ISBN", "ISBN13", "ISBN-13", "ISBN 13", "ISBN10", "ISBN-10", "ISBN 10", "EAN"}},
        {"Book_Pages", {"Pages", "Number of Pages", "Page Count", "Num Pages", "Pagecount"}},
        {"Book_Volume", {"Volume", "Vol", "Vol."}},
        {"Book_Edition", {"Edition"}},
        {"Book_BuyAddress", {"Buy Address", "Bought At", "Where Bought", "Purchase Place", "Shop", "Store"}},
        {"Book_IsReaded", {"Reading State", "Read Status", "Reading Status", "Status", "Read"}},
        {"Book_Review", {"Rating", "My Rating", "Stars", "Review"}},
        {"Book_Onloan", {"Loan State", "Loan", "On Loan", "Loaned"}},
        {"Book_Friend", {"Friend", "Lent To", "Borrowed From", "Loaned To"}},
        {"Book_Memo", {"Memo", "Notes", "Note", "Comments", "Comment", "Private Notes", "My Review", "Description"}},
    };
    return names;
}

} // namespace

CsvPreview ReadCsvPreview(const QString& csvPath, int rows)
{
    OpenCsv csv(csvPath, std::nullopt);
    CsvPreview preview;
    preview.separator = csv.separatorUsed;
    preview.header = csv.header;
    preview.preset = PresetOf(csv.header);
    Csv::Record record;
    // Broken records are neither kept nor counted, so reading goes on past them until `rows` good
    // records or the end; a `rows` of zero or less reads none.
    while (static_cast<int>(preview.rows.size()) < rows) {
        const Csv::Reader::Status status = csv.reader->next(record);
        if (status == Csv::Reader::Status::End)
            break;
        if (status == Csv::Reader::Status::Record)
            preview.rows.push_back(record.fields);
    }
    return preview;
}

ImportMapping SuggestedMapping(const CsvPreview& preview)
{
    ImportMapping mapping;
    mapping.preset = preview.preset;
    mapping.separator = preview.separator;
    const QStringList& header = preview.header;
    switch (preview.preset) {
    case ImportPreset::Tomekeep:
        for (const QString& column : ImportableColumns())
            mapping.fields[column] = IndexOf(header, ColumnHeader(column));
        mapping.categoryColumn = IndexOf(header, QStringLiteral("Category Path"));
        // Only this preset turns covers on.
        mapping.covers = true;
        break;
    case ImportPreset::Goodreads: {
        // What the preset reads, for a form to show; the import reads these
        // columns by their names whatever the map says.
        const std::pair<const char*, const char*> shown[] = {
            {"Book_Title", "Title"},           {"Book_Author", "Author"},
            {"Book_Publisher", "Publisher"},   {"Book_ISBN", "ISBN13"},
            {"Book_Pages", "Number of Pages"}, {"Book_PubDate", "Year Published"},
            {"Book_BuyDate", "Date Added"},    {"Book_IsReaded", "Exclusive Shelf"},
            {"Book_Review", "My Rating"},      {"Book_Memo", "My Review"},
        };
        for (const auto& [column, name] : shown) {
            const int index = IndexOf(header, Latin(name));
            // A column missing from the header leaves its field unmapped.
            if (index >= 0)
                mapping.fields[Latin(column)] = index;
        }
        // The shelves column feeds the category column.
        mapping.categoryColumn = IndexOf(header, QStringLiteral("Bookshelves"));
        mapping.covers = false;
        break;
    }
    case ImportPreset::Generic: {
        // `used` keeps one file column from serving two fields: a field earlier in CommonNames
        // takes a column first, and a later field falls back to its next candidate.
        QSet<int> used;
        for (const auto& [column, names] : CommonNames()) {
            // For Book_Pages the candidates run Pages, Book_Pages, Pages, Number of Pages and so
            // on; the first that names a free column wins.
            QStringList candidates{ColumnHeader(Latin(column)), Latin(column)};
            for (const char* name : names)
                candidates << Latin(name);
            for (const QString& name : candidates) {
                const int index = IndexOf(header, name);
                if (index >= 0 && !used.contains(index)) {
                    mapping.fields[Latin(column)] = index;
                    used.insert(index);
                    break;
                }
            }
        }
        // No category column is chosen for a generic file, so the mapping keeps its default.
        mapping.covers = false;
        break;
    }
    }
    return mapping;
}
