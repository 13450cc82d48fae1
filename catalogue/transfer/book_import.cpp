/*
 * Turns the rows of a CSV file into new books of the catalogue, all inside one transaction that is
 * committed only after the last row. ImportBooks opens the file, lets RowReader turn each row into
 * BookValues according to the mapping and its preset, and binds those values to one prepared
 * insert statement. Around that it keeps a CategoryPathTree for the target and per-row categories,
 * two NameLists for new authors and publishers, and a hash of duplicate keys. For a Generic
 * spreadsheet, a first reading of the file decides the day order of each date column before the
 * main reading. ImportSummary turns the collected ImportResult into the report text.
 */
#include "transfer/book_transfer_internal.h"

#include "database/catalogue_formats.h"
#include "database/vocabularies.h"
#include "transfer/isbn.h"

#include <QHash>
#include <QSet>

#include <array>

using namespace TransferInternals;

namespace {

// The fields an import writes, in the order of the insert statement.
enum ImportField : int {
    FTitle,
    FAuthor,
    FPublisher,
    FLanguage,
    FPrice,
    FBuyPrice,
    FPubDate,
    FBuyDate,
    FOnloanDate,
    FIsbn,
    FPages,
    FVolume,
    FEdition,
    FBuyAddress,
    FIsReaded,
    FReview,
    FOnloan,
    FFriend,
    FMemo,
    // Not a field but the number of fields: it sizes BookValues and the arrays, and the parameters
    // FCount + 1 to FCount + 3 are the category key, category name and picture.
    FCount
};

using BookValues = std::array<QString, FCount>;

// The statement's columns: the importable ones (in ImportableColumns()
// order, which ImportField follows), then the category and the picture.
QString InsertSql()
{
    // RowReader asserts that this list has exactly FCount names, because ImportField indexes it
    // directly.
    QStringList columns = ImportableColumns();
    columns << QStringLiteral("Book_Category_ID") << QStringLiteral("Book_Category_Name")
            << QStringLiteral("Book_Image");
    QStringList marks;
    // Marks are numbered from 1, so field f binds to ?f+1; the three extra columns follow as
    // ?FCount+1 to ?FCount+3.
    for (qsizetype i = 1; i <= columns.size(); ++i)
        marks << QStringLiteral("?%1").arg(i);
    return QStringLiteral("INSERT INTO Book (%1) VALUES (%2)")
        .arg(columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

// How one row of the file becomes the values of a book.
class RowReader {
public:
    // A mapped column outside the header is treated like an unmapped one: index_ gets -1. For
    // example, Title mapped to 7 with a five-column header gives -1.
    RowReader(const ImportMapping& mapping, const QStringList& header) : preset_(mapping.preset)
    {
        const QStringList importable = ImportableColumns();
        Q_ASSERT(importable.size() == FCount);
        for (int f = 0; f < FCount; ++f) {
            columns_[f] = importable[f];
            kinds_[f] = KindOf(importable[f]);
            const auto found = mapping.fields.find(importable[f]);
            index_[f] = found != mapping.fields.end() && found->second >= 0 && found->second < header.size()
                            ? found->second
                            : -1;
        }
        // For this preset read() never uses index_: the columns are found by their header names in
        // the site's export.
        if (preset_ == ImportPreset::Goodreads) {
            header_ = header;
            auto at = [&header](const char* name) { return IndexOf(header, Latin(name)); };
            title_ = at("Title");
            author_ = at("Author");
            isbn_ = at("ISBN");
            isbn13_ = at("ISBN13");
            rating_ = at("My Rating");
            publisher_ = at("Publisher");
            pages_ = at("Number of Pages");
            year_ = at("Year Published");
            originalYear_ = at("Original Publication Year");
            dateRead_ = at("Date Read");
            dateAdded_ = at("Date Added");
            shelves_ = at("Bookshelves");
            exclusiveShelf_ = at("Exclusive Shelf");
            review_ = at("My Review");
            notes_ = at("Private Notes");
        }
    }

    // The book's values; what could not be read is left empty and said in
    // `warnings`. A reading site's row whose shelf gives no reading state
    // names that shelf in `stateless`.
    void read(const QStringList& fields, BookValues& book, Warnings& warnings, std::optional<QString>& stateless) const
    {
        // Reset for every row, so a shelf without a state is not carried over from the row before.
        stateless.reset();
        if (preset_ == ImportPreset::Goodreads) {
            readReadingSite(fields, book, warnings, stateless);
            return;
        }
        // Each field loses its control characters; only Memo fields keep their line breaks. It is
        // then converted according to its kind.
        for (int f = 0; f < FCount; ++f) {
            bool removed = false;
            const QString value = WithoutControlCharacters(Field(fields, index_[f]), kinds_[f] == Kind::Memo, removed);
            if (removed)
                warnings.push_back(QStringLiteral("%1: control characters removed").arg(ColumnHeader(columns_[f])));
            book[f] = convert(f, value, warnings);
        }
    }

    // Every field starts with the locale's day order; setDayOrder later replaces it for the date
    // columns that were voted on.
    static std::array<DayOrder, FCount> MakeOrders()
    {
        std::array<DayOrder, FCount> orders{};
        orders.fill(LocaleDayOrder());
        return orders;
    }

    // The date columns of a spreadsheet, each with the file's column it reads.
    std::vector<std::pair<int, int>> dateColumns() const
    {
        std::vector<std::pair<int, int>> dates;
        // Only a Generic spreadsheet's dates are voted on; the other presets keep the locale
        // order.
        if (preset_ != ImportPreset::Generic)
            return dates;
        for (int f = 0; f < FCount; ++f)
            if (kinds_[f] == Kind::Date && index_[f] >= 0)
                dates.emplace_back(f, index_[f]);
        return dates;
    }
    void setDayOrder(int f, DayOrder order) { orders_[f] = order; }

    // The reading site's shelves of a row other than its three reading states.
    static QStringList CustomShelves(const QString& shelves)
    {
        // For example, "to-read, favourites,,classics" gives favourites and classics: empty pieces
        // are skipped and the reading shelves are dropped.
        QStringList custom;
        for (const QString& shelf : shelves.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString name = shelf.trimmed();
            if (!name.isEmpty() && !ReadingStateOfShelf(name))
                custom << name;
        }
        return custom;
    }

private:
    // The exclusive shelves of the reading site mapped to the stored reading states; any other
    // shelf has none.
    static std::optional<QString> ReadingStateOfShelf(const QString& shelf)
    {
        if (shelf == QLatin1String("read"))
            return QStringLiteral("Readed");
        if (shelf == QLatin1String("currently-reading"))
            return QStringLiteral("Reading");
        if (shelf == QLatin1String("to-read"))
            return QStringLiteral("UnRead");
        return std::nullopt;
    }

    // Title, Isbn, Loan, Rating, Reading, Text and Memo return here directly. Date, Price and
    // Whole set `converted` and a reason and reach the end, where a failed conversion leaves the
    // value empty and adds a warning.
    QString convert(int f, const QString& value, Warnings& warnings) const
    {
        std::optional<QString> converted;
        const char* what = "";
        switch (kinds_[f]) {
        case Kind::Title:
            return StoredTitle(value);
        case Kind::Date:
            converted = ImportedDate(value, orders_[f]);
            what = "no date";
            break;
        case Kind::Price:
            // The program's own export writes prices as plain decimals, so those are read that
            // way; every other file is read in the locale's writing.
            converted = ImportedPrice(value, preset_ == ImportPreset::Tomekeep ? PriceWriting::PlainDecimal
                                                                               : PriceWriting::Locale);
            what = "no price";
            break;
        case Kind::Whole:
            converted = ImportedWhole(value);
            // The reason depends on the text: "-3" fails as "below 0", "abc" as "no whole number".
            what = value.trimmed().startsWith(QLatin1Char('-')) ? "below 0" : "no whole number";
            break;
        case Kind::Isbn: {
            // This program's own export has the text as it was typed.
            if (preset_ == ImportPreset::Tomekeep)
                return value;
            // The label is stripped and the ="…" wrapping removed. A wrong check digit is only
            // reported: the ISBN is still kept.
            const QString isbn = Isbn::WithoutLabel(Unwrapped(value));
            ListWrongCheckDigit(columns_[f], isbn, warnings);
            return isbn;
        }
        case Kind::Loan:
            // An empty loan cell becomes the "not lent" state instead of an empty value.
            if (value.isEmpty())
                return Latin(kLoanNone);
            // Only a Generic spreadsheet's value is checked against the list, and even a value
            // that is not on it is kept.
            if (preset_ == ImportPreset::Generic && !loanStates_.contains(value))
                warnings.push_back(KeptAsItIs(columns_[f], value, QStringLiteral("no loan state of the list")));
            return value;
        case Kind::Rating:
            // A spreadsheet's rating of one to five stars.
            if (preset_ == ImportPreset::Generic) {
                const QString text = value.trimmed();
                // "3" becomes "3 Star" and "0" means no rating, so it is stored empty. Any other
                // text is kept; a warning is added unless the untrimmed value is already on the
                // ratings list.
                if (text.size() == 1 && text[0] >= QLatin1Char('1') && text[0] <= QLatin1Char('5'))
                    return QStringLiteral("%1 Star").arg(text);
                if (text == QLatin1String("0"))
                    return QString();
                if (!text.isEmpty() && !ratings_.contains(value))
                    warnings.push_back(KeptAsItIs(columns_[f], value, QStringLiteral("no rating of 1 Star to 5 Star")));
            }
            return value;
        case Kind::Reading:
            if (preset_ == ImportPreset::Generic && !value.trimmed().isEmpty() && !readingStates_.contains(value)) {
                // A value that is not on the list may still be a known word for a state, which is
                // then stored as that state.
                if (const std::optional<QString> state = ReadingStateOfWord(value))
                    return *state;
                warnings.push_back(KeptAsItIs(columns_[f], value, QStringLiteral("no reading state of the list")));
            }
            return value;
        case Kind::Text:
        case Kind::Memo:
            return value;
        }
        // Reached only by Date, Price and Whole.
        if (converted)
            return *converted;
        warnings.push_back(LeftEmpty(columns_[f], value, what));
        return QString();
    }

    // An ISBN kept with its wrong check digit is said.
    static void ListWrongCheckDigit(const QString& column, const QString& isbn, Warnings& warnings)
    {
        // Only the wrong-check-digit verdict is reported; other verdicts add no warning.
        const Isbn::Check check = Isbn::Validate(isbn);
        if (check.verdict == Isbn::Verdict::WrongCheckDigit)
            warnings.push_back(
                KeptAsItIs(column, isbn,
                           QStringLiteral("an ISBN with a wrong check digit (%1 would be right)").arg(check.expected)));
    }

    void readReadingSite(const QStringList& row, BookValues& book, Warnings& warnings,
                         std::optional<QString>& stateless) const
    {
        // Cleared first, so fields the site does not supply (language, prices, volume and the
        // like) are stored empty.
        for (QString& value : book)
            value.clear();
        // Control characters go from every field (the review and the notes
        // keep their line breaks), and are said by the file's column name.
        QStringList fields = row;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            bool removed = false;
            // The review and the notes are matched by their file column, so they keep their line
            // breaks. A warning names the header of the column, or its number when the row is
            // longer than the header.
            fields[i] = WithoutControlCharacters(fields[i], i == review_ || i == notes_, removed);
            if (removed)
                warnings.push_back(QStringLiteral("%1: control characters removed")
                                       .arg(i < header_.size() ? header_[i] : Number(i + 1)));
        }
        book[FTitle] = StoredTitle(Field(fields, title_));
        book[FAuthor] = Field(fields, author_);
        book[FPublisher] = Field(fields, publisher_);
        const QString isbn13 = Unwrapped(Field(fields, isbn13_)).trimmed();
        const QString isbn10 = Unwrapped(Field(fields, isbn_)).trimmed();
        // The ISBN13 is used when it is valid or when there is no ISBN10; otherwise the ISBN10 is
        // used. For example, an empty ISBN13 and "0306406152" give the ten-digit one.
        book[FIsbn] = Isbn::IsValid(isbn13) || isbn10.isEmpty() ? isbn13 : isbn10;
        ListWrongCheckDigit(columns_[FIsbn], book[FIsbn], warnings);
        // Pages go through the Whole conversion, so a non-number is left empty with a warning.
        book[FPages] = convert(FPages, Field(fields, pages_), warnings);

        // The edition's year is used, or the original publication year when that is empty. It is
        // stored as 1 January of that year; "1954" gives 1954-01-01. Text that is no valid year
        // (including 0) is left empty with a warning.
        QString year = Field(fields, year_).trimmed();
        if (year.isEmpty())
            year = Field(fields, originalYear_).trimmed();
        bool yearOk = false;
        const int yearNumber = year.toInt(&yearOk);
        if (yearOk && QDate(yearNumber, 1, 1).isValid())
            book[FPubDate] = PickedDate(QDate(yearNumber, 1, 1));
        else if (!year.isEmpty())
            warnings.push_back(LeftEmpty(columns_[FPubDate], year, "no year"));
        // The date the book was added is stored as the buy date. The locale's day order applies,
        // since no vote is taken for this preset.
        book[FBuyDate] = convert(FBuyDate, Field(fields, dateAdded_), warnings);

        const QString rating = Field(fields, rating_).trimmed();
        // The site's rating goes into the review field as "n Star". "0" means unrated and is left
        // empty without a warning.
        if (rating.size() == 1 && rating[0] >= QLatin1Char('1') && rating[0] <= QLatin1Char('5'))
            book[FReview] = QStringLiteral("%1 Star").arg(rating);
        else if (!rating.isEmpty() && rating != QLatin1String("0"))
            warnings.push_back(LeftEmpty(columns_[FReview], rating, "no rating of 0 to 5"));

        // An empty or custom exclusive shelf gives no reading state. It is reported through
        // `stateless`, and the summary calls an empty one "no shelf".
        const QString shelf = Field(fields, exclusiveShelf_).trimmed();
        const std::optional<QString> state = ReadingStateOfShelf(shelf);
        book[FIsReaded] = state.value_or(QString());
        if (!state)
            stateless = shelf;
        book[FOnloan] = Latin(kLoanNone);

        // The memo gathers the review, the private notes, the date read and the custom shelves,
        // one per line, skipping blank ones.
        QStringList memo;
        for (const int column : {review_, notes_}) {
            const QString text = Field(fields, column);
            if (!text.trimmed().isEmpty())
                memo << text;
        }
        const QString dateRead = Field(fields, dateRead_).trimmed();
        if (!dateRead.isEmpty()) {
            // A date read as year/month/day, such as "2021/03/07", is written as "2021-03-07". Any
            // other text is kept as written.
            const std::optional<QDate> date = YearMonthDay(dateRead, QLatin1Char('/'));
            memo << QStringLiteral("Date read: %1").arg(date ? date->toString(QStringLiteral("yyyy-MM-dd")) : dateRead);
        }
        const QStringList shelves = CustomShelves(Field(fields, shelves_));
        if (!shelves.isEmpty())
            memo << QStringLiteral("Shelves: %1").arg(shelves.join(QLatin1String(", ")));
        book[FMemo] = memo.join(QLatin1Char('\n'));
    }

    ImportPreset preset_;
    QStringList header_; // the reading site's, for what is said of its fields
    // The importable column name of each field, used to name the column in warnings.
    std::array<QString, FCount> columns_;
    std::array<Kind, FCount> kinds_{};
    // The file's column for each field, or -1; used only by the Generic and Tomekeep presets.
    std::array<int, FCount> index_{};
    // The day order each Date field is read with.
    std::array<DayOrder, FCount> orders_ = MakeOrders();
    // The lists a spreadsheet's values are checked against, read once.
    const QStringList ratings_ = RatingValues(), readingStates_ = ReadingStateValues(), loanStates_ = LoanStateValues();
    // Header positions of the reading site's columns, found by name in the constructor.
    int title_ = -1, author_ = -1, isbn_ = -1, isbn13_ = -1, rating_ = -1, publisher_ = -1, pages_ = -1, year_ = -1,
        originalYear_ = -1, dateRead_ = -1, dateAdded_ = -1, shelves_ = -1, exclusiveShelf_ = -1, review_ = -1,
        notes_ = -1;
};

// What makes two books the same: the ISBN (its ten- and thirteen-digit forms
// alike), or, without one, the title and the author.
QString DuplicateKey(const QString& isbn, const QString& title, const QString& author)
{
    // An ISBN key makes its ten- and thirteen-digit forms equal; an empty key means there is no
    // usable ISBN.
    const QString key = Isbn::ComparisonKey(isbn);
    if (!key.isEmpty())
        return key;
    // Case and spacing are ignored. The 0x1f separator keeps title "A B" by "C" apart from title
    // "A" by "B C".
    return title.toCaseFolded().simplified() + QChar(0x1f) + author.toCaseFolded().simplified();
}

// A book skipped as a duplicate, as the report names it: its title and
// author, and the line of the file it repeats when the file had it before.
QString DuplicateName(const QString& title, const QString& author, qint64 earlierLine)
{
    // An earlierLine of 0 means the catalogue already held the book, so no line is named.
    QString name = QStringLiteral("\"%1\"").arg(title);
    if (!author.trimmed().isEmpty())
        name += QStringLiteral(" by %1").arg(author.trimmed());
    if (earlierLine > 0)
        name += QStringLiteral(" (the same book as line %1)").arg(Number(earlierLine));
    return name;
}

// One of the name lists (authors, publishers): a new name added once, and
// said in the result.
class NameList {
public:
    NameList(Connection& connection, const QString& table) : writer_(connection, table) {}

    // A key is given only when the writer added the name, so each new name is recorded once,
    // trimmed, together with its key.
    void add(const QString& name, QStringList& added, std::vector<qint64>& keys)
    {
        if (const std::optional<qint64> key = writer_.add(name)) {
            keys.push_back(*key);
            added << name.trimmed();
        }
    }

private:
    NameListWriter writer_;
};

// 16 MiB.
constexpr qint64 kLargestCover = 16ll * 1024 * 1024;

// The cover of a row from its file: a plain file of at most kLargestCover
// bytes (read no further, should it grow meanwhile) that is a JPEG picture.
// Nothing when there is no file; what else is left out is said in `warnings`.
QByteArray ReadCover(const QString& path, Warnings& warnings)
{
    const QString name = QFileInfo(path).fileName();
    const auto leftOut = [&](const QString& why) {
        warnings.push_back(QStringLiteral("the cover \"%1\" %2; left out").arg(name, why));
        return QByteArray();
    };
    const auto tooLarge = [&] {
        return leftOut(QStringLiteral("is larger than %1 MB").arg(Number(kLargestCover / (1024 * 1024))));
    };
    PlainFile file(path);
    if (file.missing())
        return {};
    if (file.notPlain())
        return leftOut(QStringLiteral("is no regular file"));
    if (!file.isOpen())
        return leftOut(QStringLiteral("cannot be read: %1").arg(file.whyNot()));
    if (file.status().st_size > kLargestCover)
        return tooLarge();
    // One byte beyond the size stat reported, so that a file which has grown since is seen:
    // filling the whole buffer means there is more to read.
    QByteArray bytes(static_cast<qsizetype>(file.status().st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        // When the buffer is full it doubles plus 4096, capped at kLargestCover + 1 bytes. Reading
        // that many proves the file is too large, and no more is read. For example, a file that
        // stat reports as 10 bytes gets an 11-byte buffer; if 11 bytes arrive, the buffer grows to
        // 4118.
        if (got == bytes.size()) {
            if (got > kLargestCover)
                return tooLarge();
            bytes.resize(std::min<qsizetype>(got * 2 + 4096, kLargestCover + 1));
        }
        const ssize_t read = ::read(file.handle(), bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        // A read interrupted by a signal is simply retried.
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return leftOut(QStringLiteral("cannot be read: %1").arg(SystemText(errno)));
        if (read == 0)
            break;
        got += read;
    }
    bytes.truncate(got);
    // FF D8 is the marker every JPEG file starts with; anything else is left out.
    if (!bytes.startsWith("\xFF\xD8"))
        return leftOut(QStringLiteral("is no JPEG picture"));
    return bytes;
}

} // namespace

ImportResult ImportBooks(const QString& connectionString, const QString& csvPath, const ImportMapping& mapping,
                         const TransferProgress& progress, TransferConnection which)
{
    // A too-deep category path in the mapping stops the whole import before the file is opened. A
    // too-deep path in a row skips only that row. The first letter is capitalised because the same
    // text also appears mid-sentence in skipped-row notes.
    if (std::optional<QString> tooDeep = TooDeep(mapping.categoryPath)) {
        (*tooDeep)[0] = tooDeep->at(0).toUpper();
        throw DatabaseError(*tooDeep + QStringLiteral("; nothing was imported"));
    }
    OpenCsv csv(csvPath, mapping.separator);
    const qint64 size = csv.size();
    const QStringList& header = csv.header;
    RowReader rows(mapping, header);
    // The order of "12/03/1995" in each date column, decided once from all
    // its values: a first reading of the file.
    if (const auto dates = rows.dateColumns(); !dates.empty()) {
        // A second reader with the separator the first one actually used, so both readings split
        // the fields alike. Broken records do not vote.
        OpenCsv again(csvPath, csv.separatorUsed);
        std::vector<DayOrderVote> votes(dates.size());
        Csv::Record record;
        for (Csv::Reader::Status status; (status = again.reader->next(record)) != Csv::Reader::Status::End;) {
            if (status != Csv::Reader::Status::Record)
                continue;
            for (std::size_t d = 0; d < dates.size(); ++d)
                votes[d].see(Field(record.fields, dates[d].second));
        }
        // Every voted date column gets its order before the main reading starts.
        for (std::size_t d = 0; d < dates.size(); ++d)
            rows.setDayOrder(dates[d].first, votes[d].order());
    }
    // A category column outside the header means the rows name no category.
    const int categoryColumn =
        mapping.categoryColumn >= 0 && mapping.categoryColumn < header.size() ? mapping.categoryColumn : -1;
    // Only the program's own export carries covers. The row's Book_ID names the file "<id>.jpg" in
    // the "<name> covers" folder beside the CSV.
    const int keyColumn = mapping.preset == ImportPreset::Tomekeep && mapping.covers
                              ? IndexOf(header, ColumnHeader(QStringLiteral("Book_ID")))
                              : -1;
    const QString coverFolder = CoverFolderFor(csvPath);

    const std::shared_ptr<Connection> connection = ConnectionFor(connectionString, which);
    // The catalogue's own forms, before anything is written in them.
    UseFormatsOfCatalogue(connectionString, *connection);
    // Every write below belongs to this transaction. An early return or a throw before commit()
    // leaves the catalogue unchanged.
    Transaction transaction(connection);
    // Declared after the transaction: the statements go before its rollback.
    ImportResult result;
    CategoryPathTree tree(*connection);
    // The target category must exist before a path is walked from it.
    if (!tree.contains(mapping.categoryId))
        throw DatabaseError(QStringLiteral("The category %1 is not in the catalogue").arg(mapping.categoryId));
    // Missing categories of the mapping's path are created under categoryId and listed in
    // newCategories; the result is where rows without a path of their own go.
    const qint64 target = tree.walk(mapping.categoryId, mapping.categoryPath, result.newCategories);
    NameList authors(*connection, QStringLiteral("Author"));
    NameList publishers(*connection, QStringLiteral("Publisher"));

    const bool skipDuplicates = mapping.duplicates == ImportMapping::Duplicates::Skip;
    // Each book's key, with the line of the file it came from (0: the
    // catalogue had it before).
    QHash<QString, qint64> present;
    if (skipDuplicates) {
        Statement books(*connection, QStringLiteral("SELECT Book_ISBN, Book_Title, Book_Author FROM Book"));
        auto text = [&books](int column) {
            int length = 0;
            const char* utf8 = books.columnText(column, &length);
            return StoredText(utf8, length);
        };
        while (books.step())
            present.insert(DuplicateKey(text(0), text(1), text(2)), 0);
    }

    // Prepared once and reset for every row.
    Statement insert(*connection, InsertSql());
    BookFingerprintReader fingerprints(*connection);
    // These match the order in InsertSql: the category key at FCount+1, its name at FCount+2 and
    // the picture at FCount+3.
    constexpr int kCategoryParameter = FCount + 1, kImageParameter = FCount + 3;

    Csv::Record record;
    BookValues book;
    Warnings warnings;
    std::optional<QString> stateless;
    QHash<QString, std::size_t> statelessShelf; // index in result.shelvesWithoutState
    result.category = target;
    qint64 rowCount = 0;
    for (;;) {
        const Csv::Reader::Status status = csv.reader->next(record);
        csv.checkUnchanged(status == Csv::Reader::Status::End);
        if (status == Csv::Reader::Status::End)
            break;
        // Every 100 rows, progress is reported as the byte position in the file against its size.
        // Cancelling returns a fresh result marked cancelled, without committing.
        if (++rowCount % 100 == 0 && progress && !progress(csv.reader->position(), size)) {
            ImportResult cancelled;
            cancelled.cancelled = true;
            return cancelled;
        }
        // A record the CSV reader could not parse is noted with its first line and skipped.
        if (status == Csv::Reader::Status::Broken) {
            result.skipped.push_back({record.firstLine, csv.reader->error()});
            continue;
        }
        // This program's spreadsheet-safe export writes some cells as ="text".
        if (mapping.preset == ImportPreset::Tomekeep)
            for (QString& field : record.fields)
                field = Unwrapped(field);
        const QStringList& fields = record.fields;
        // For example, a one-field row under a five-column header is noted as "has 1 field, the
        // header has 5".
        if (fields.size() != header.size()) {
            result.skipped.push_back(
                {record.firstLine, QStringLiteral("has %1 %2, the header has %3")
                                       .arg(Number(fields.size()),
                                            fields.size() == 1 ? QStringLiteral("field") : QStringLiteral("fields"),
                                            Number(header.size()))});
            continue;
        }
        warnings.clear();
        rows.read(fields, book, warnings, stateless);
        // A row without a title is not imported; StoredTitle may also leave a title empty.
        if (book[FTitle].isEmpty()) {
            result.skipped.push_back({record.firstLine, QStringLiteral("no title")});
            continue;
        }
        // The category path the row names, if any.
        std::optional<QString> path;
        if (categoryColumn >= 0) {
            const QString& value = fields[categoryColumn];
            // For the reading site, the category is the first custom shelf in the mapped column. A
            // row that is only on reading shelves has no path and goes to the target.
            if (mapping.preset != ImportPreset::Goodreads) {
                path = value;
            } else if (const QStringList shelves = RowReader::CustomShelves(value); !shelves.isEmpty()) {
                path = shelves.first();
            }
        }
        if (path) {
            // Unlike the mapping's path, a too-deep path in a row skips only that row.
            if (std::optional<QString> tooDeep = TooDeep(*path)) {
                result.skipped.push_back({record.firstLine, *tooDeep});
                continue;
            }
        }
        // Checked after the title and path checks, so a skipped row never claims a key. The first
        // row with a key is imported, and later rows with that key name its line. Only the first
        // kNamedDuplicates are listed; the rest are only counted.
        if (skipDuplicates) {
            const QString key = DuplicateKey(book[FIsbn], book[FTitle], book[FAuthor]);
            if (const auto held = present.constFind(key); held != present.cend()) {
                if (++result.duplicates <= kNamedDuplicates)
                    result.duplicateRows.push_back(
                        {record.firstLine, DuplicateName(book[FTitle], book[FAuthor], *held)});
                continue;
            }
            present.insert(key, record.firstLine);
        }

        // A row's path is walked from the target, so it names categories below it.
        const qint64 category = path ? tree.walk(target, *path, result.newCategories) : target;

        QByteArray cover;
        if (keyColumn >= 0) {
            const QString key = fields[keyColumn].trimmed();
            // Only a key of at most 18 digits, all of them digits, is used as a file name; any
            // other key gets no cover.
            if (AllDigits(key) && key.size() <= 18)
                cover = ReadCover(coverFolder + QLatin1Char('/') + key + QStringLiteral(".jpg"), warnings);
        }

        // New authors and publishers are added to their lists even when the same name was added by
        // an earlier row in this import.
        authors.add(book[FAuthor], result.newAuthors, result.authorKeys);
        publishers.add(book[FPublisher], result.newPublishers, result.publisherKeys);

        insert.reset();
        // Each field is bound as UTF-8 text to ?f+1, and the category key as the text of its
        // number.
        for (int f = 0; f < FCount; ++f)
            insert.bindText(f + 1, book[f].toUtf8());
        insert.bindText(kCategoryParameter, QByteArray::number(category));
        insert.bindText(kCategoryParameter + 1, tree.nameOf(category).toUtf8());
        // A book without a cover gets NULL, not an empty blob.
        if (cover.isEmpty())
            insert.bindNull(kImageParameter);
        else
            insert.bindBlob(kImageParameter, cover);
        insert.step();
        // The new book's key and its fingerprint, as read straight after the insert, go into the
        // result.
        BookFingerprint written{connection->lastInsertedKey(), 0};
        fingerprints.read(written.book, written.fingerprint);
        result.books.push_back(written);
        ++result.imported;
        // Shelves without a state are counted in the order they first appear; statelessShelf maps
        // a shelf to its place in the list.
        if (stateless) {
            auto at = statelessShelf.constFind(*stateless);
            if (at == statelessShelf.cend()) {
                at = statelessShelf.insert(*stateless, result.shelvesWithoutState.size());
                result.shelvesWithoutState.emplace_back(*stateless, 0);
            }
            ++result.shelvesWithoutState[*at].second;
        }
        // Each warning of the row is moved into the result together with the row's first line.
        for (QString& text : warnings)
            result.warnings.push_back({record.firstLine, std::move(text)});
    }
    // The keys of every category made during the import are recorded before the commit, and
    // progress ends at size/size.
    result.categoryKeys = tree.made();
    transaction.commit();
    if (progress)
        progress(size, size);
    return result;
}

// Builds the report text: a cancelled import gets one sentence, otherwise one headline per
// non-empty part, and the rows' notes are indented under their headline.
QString ImportSummary(const ImportResult& result)
{
    if (result.cancelled)
        return QStringLiteral("The import was cancelled; the catalogue is as it was.");
    // Every number of the report as the form's headline writes it.
    auto count = [](qint64 n, const char* one, const char* many) {
        // Uses the singular text only when n is 1: "1 book imported." but "0 books imported.".
        return QStringLiteral("%1 %2").arg(Number(n), Latin(n == 1 ? one : many));
    };
    auto names = [](const QStringList& list) {
        // At most 20 names are shown; for 25 names the text ends with "and 5 more".
        constexpr qsizetype kShown = 20;
        QString text = list.mid(0, kShown).join(QLatin1String(", "));
        if (list.size() > kShown)
            text += QStringLiteral(" and %1 more").arg(Number(list.size() - kShown));
        return text;
    };
    QStringList lines;
    lines << count(result.imported, "book imported.", "books imported.");
    if (result.duplicates > 0) {
        lines << count(result.duplicates, "row skipped: the book is already in the catalogue.",
                       "rows skipped: the books are already in the catalogue.");
        for (const ImportResult::Note& note : result.duplicateRows)
            lines << QStringLiteral("  line %1: %2").arg(Number(note.line), note.text);
        // Duplicates beyond those named in duplicateRows are only counted.
        if (const auto unnamed = result.duplicates - static_cast<qint64>(result.duplicateRows.size()); unnamed > 0)
            lines << QStringLiteral("  and %1 more").arg(Number(unnamed));
    }
    if (!result.shelvesWithoutState.empty()) {
        qint64 books = 0;
        QStringList shelves;
        // Books are summed over all shelves, and each shelf is shown with its own count, such as
        // "favourites (3)".
        for (const auto& [shelf, n] : result.shelvesWithoutState) {
            books += n;
            shelves << QStringLiteral("%1 (%2)").arg(shelf.isEmpty() ? QStringLiteral("no shelf") : shelf, Number(n));
        }
        lines << count(books, "book on a shelf other than read, currently-reading and to-read was imported",
                       "books on shelves other than read, currently-reading and to-read were imported") +
                     QStringLiteral(" without a reading state: %1.").arg(names(shelves));
    }
    if (!result.newCategories.isEmpty())
        lines << QStringLiteral("New categories: %1").arg(names(result.newCategories));
    if (!result.newAuthors.isEmpty())
        lines << QStringLiteral("New authors: %1").arg(names(result.newAuthors));
    if (!result.newPublishers.isEmpty())
        lines << QStringLiteral("New publishers: %1").arg(names(result.newPublishers));
    if (!result.skipped.empty()) {
        lines << count(static_cast<qint64>(result.skipped.size()), "row not imported:", "rows not imported:");
        for (const ImportResult::Note& note : result.skipped)
            lines << QStringLiteral("  line %1: %2").arg(Number(note.line), note.text);
    }
    if (!result.warnings.empty()) {
        lines << QStringLiteral("Imported without some values:");
        for (const ImportResult::Note& note : result.warnings)
            lines << QStringLiteral("  line %1: %2").arg(Number(note.line), note.text);
    }
    return lines.join(QLatin1Char('\n'));
}

