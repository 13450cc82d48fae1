#include "transfer/book_transfer_internal.h"

#include "database/catalogue_formats.h"
#include "database/category_links.h"

#include <QIODevice>

using namespace TransferInternals;

namespace {

struct Cancelled {};

// What was written of a file reaches the disk.
void FlushToDisk(QIODevice& out, const QString& path)
{
    auto* file = qobject_cast<QFileDevice*>(&out);
    if (!file)
        return;
    if (!file->flush())
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, file->errorString()));
    if (::fsync(file->handle()) != 0)
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, SystemText(errno)));
}

QString SelectList(bool covers)
{
    QStringList columns;
    for (const ExportColumn& column : ExportColumns())
        if (column.column)
            columns << Latin(column.column);
    if (covers)
        columns << QStringLiteral("Book_Image");
    return columns.join(QLatin1String(", "));
}

} // namespace

ExportResult ExportBooks(const QString& connectionString, const ExportRequest& request,
                         const TransferProgress& progress, TransferConnection which)
{
    const std::shared_ptr<Connection> connection = ConnectionFor(connectionString, which);
    UseFormatsOfCatalogue(connectionString, *connection);
    CategoryPathTree tree(*connection);

    qint64 total = static_cast<qint64>(request.bookIds.size());
    if (request.wholeCatalogue) {
        Statement count(*connection, QStringLiteral("SELECT count(*) FROM Book"));
        count.step();
        total = count.columnInt64(0);
    }

    std::optional<CoverStage> covers;
    if (request.covers)
        covers.emplace(CoverFolderFor(request.csvPath));
    else
        RemoveStaleCoverStages(CoverFolderFor(request.csvPath));

    const std::vector<ExportColumn>& columns = ExportColumns();
    std::vector<Kind> kinds;
    QStringList header;
    for (const ExportColumn& column : columns) {
        kinds.push_back(column.column ? KindOf(Latin(column.column)) : Kind::Text);
        header << Latin(column.header);
    }
    const int categoryColumn = [] {
        const std::vector<ExportColumn>& all = ExportColumns();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].column && qstrcmp(all[i].column, "Book_Category_ID") == 0)
                return static_cast<int>(i);
        return -1;
    }();
    const int imageColumn = static_cast<int>(columns.size()) - 1; // after the table's columns
    const qsizetype isbnColumn = [] {
        const std::vector<ExportColumn>& all = ExportColumns();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].column && qstrcmp(all[i].column, "Book_ISBN") == 0)
                return static_cast<qsizetype>(i);
        return qsizetype(-1);
    }();

    // Reading a stored date is slow (the locale's formats are tried one by
    // one) and books share dates: what was read is kept, up to a bound.
    QHash<QString, QString> dates;
    constexpr qsizetype kDatesKept = 50000;
    auto exportedDate = [&dates](const QString& stored) {
        const auto known = dates.constFind(stored);
        if (known != dates.cend())
            return *known;
        if (dates.size() >= kDatesKept)
            dates.clear();
        const QString text = ExportedDate(stored);
        dates.insert(stored, text);
        return text;
    };

    ExportResult result;
    try {
        WriteWholeFileWith(request.csvPath, [&](QIODevice& out) {
            Csv::Writer writer(&out);
            writer.writeRecord(header);
            QStringList fields;
            auto writeBook = [&](const Statement& row) {
                fields.clear();
                int length = 0;
                for (int c = 0; c < imageColumn; ++c) {
                    const char* text = row.columnText(c, &length);
                    const QString value = StoredText(text, length);
                    switch (kinds[static_cast<std::size_t>(c)]) {
                    case Kind::Date:
                        fields << exportedDate(value);
                        break;
                    case Kind::Price:
                        fields << ExportedPrice(value);
                        break;
                    default:
                        fields << value;
                    }
                }
                const std::optional<qint64> category = CategoryKeyFromText(fields[categoryColumn]);
                fields << (category ? tree.pathOf(*category) : QString());
                if (request.spreadsheetSafe)
                    for (qsizetype f = 0; f < fields.size(); ++f)
                        fields[f] = SpreadsheetSafeCell(fields[f], f == isbnColumn);
                writer.writeRecord(fields);
                if (covers) {
                    const QByteArray picture = row.columnBytes(imageColumn);
                    if (!picture.isEmpty()) {
                        covers->write(row.columnInt64(0), picture);
                        ++result.covers;
                    }
                }
                if (++result.books % 100 == 0 && progress && !progress(result.books, total))
                    throw Cancelled{};
            };
            const QString select = QStringLiteral("SELECT %1 FROM Book").arg(SelectList(request.covers));
            if (request.wholeCatalogue) {
                Statement rows(*connection, select + QStringLiteral(" ORDER BY Book_ID"));
                while (rows.step())
                    writeBook(rows);
            } else {
                Statement row(*connection, select + QStringLiteral(" WHERE Book_ID=?1"));
                for (const qint64 id : request.bookIds) {
                    row.reset();
                    row.bindInt64(1, id);
                    if (row.step())
                        writeBook(row);
                }
            }
            if (progress && !progress(result.books, total))
                throw Cancelled{};
            if (covers) {
                // The covers take their place as the last step before the
                // file takes its name, both already on the disk; should the
                // file fail to, the covers' stage puts the old ones back. So
                // a failure the export sees leaves both as they were, and
                // only an end of the program between the two leaves new
                // covers beside the old file. (Placing the covers after the
                // file instead would leave a new file beside old covers
                // whenever placing failed, with no way back to the old file.)
                FlushToDisk(out, request.csvPath);
                covers->place();
            }
        });
        if (covers)
            covers->keep();
    } catch (const Cancelled&) {
        ExportResult cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    return result;
}
