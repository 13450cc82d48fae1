/*
 * Writes catalogue files: an empty one, a fixed sample of a dozen books, or one generated from a
 * shape and a seed. WriteFilledCatalogue creates the file under a temporary name with the
 * program's default formats and hands a connection string for it to a fill function. FillSample
 * and FillGenerated open a Dataset per table, append rows through AppendCategory, AppendNamed and
 * AppendBook, and commit one transaction at the end. Books refer to the category IDs that
 * AppendCategory returns, so both fills write the categories before the books.
 */
#include "catalogue_writer/catalogue_writer.h"

#include "database/catalogue_formats.h"
#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/date_text.h"
#include "database/money.h"
#include "database/program_folder.h"
#include "database/vocabularies.h"
#include "pictures/cover.h"
#include "transfer/isbn.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// One book row before it is written; its defaults come from the vocabularies and the root
// category, so any field a fill leaves unset stores those.
struct Book {
    QString title;
    qint64 categoryId = kRootCategoryId;
    QString categoryName = QLatin1String(kRootCategoryName);
    QString author;
    QString publisher;
    QString language = DefaultLanguage();
    QString price;
    QString buyPrice;
    QDate published;
    QDate bought;
    QDate lent;
    QString isbn;
    int pages = 0;
    int volume = 0;
    int edition = 0;
    QString buyAddress;
    QString readingState = DefaultReadingState();
    QString rating = DefaultRating();
    QString loanState = DefaultLoanState();
    QString friendName;
    QString memo;
    QByteArray cover; // JPEG bytes, empty for none
};

// The book forms' date pickers keep this time of day.
// An ISBN-13 of the given first twelve digits (hyphens allowed) with its
// right check digit, as a real book has.
QString WithCheckDigit(const QString& first12)
{
    // A trial check digit of 0: when it is wrong, Validate reports the expected digit, which
    // replaces it; any other verdict returns the trial as it is. By the ISBN-13 rule, the first
    // sample's 978-0-100-10000- weighs to 42 and gets 8.
    const QString candidate = first12 + QLatin1Char('0');
    const Isbn::Check check = Isbn::Validate(candidate);
    return check.verdict == Isbn::Verdict::WrongCheckDigit ? first12 + check.expected : candidate;
}

QString StoredDate(const QDate& date)
{
    // The date joined to DatePickerTime and written in the stored text form.
    return DateTimeToText(QDateTime(date, DatePickerTime()));
}

void AppendBook(Dataset& books, const Book& book)
{
    // Every field is written as text, numbers through QString::number; post stores the row.
    books.append();
    books.fieldByName(QStringLiteral("Book_Title")).setAsString(book.title);
    books.fieldByName(QStringLiteral("Book_Category_ID")).setAsString(QString::number(book.categoryId));
    books.fieldByName(QStringLiteral("Book_Category_Name")).setAsString(book.categoryName);
    books.fieldByName(QStringLiteral("Book_Author")).setAsString(book.author);
    books.fieldByName(QStringLiteral("Book_Publisher")).setAsString(book.publisher);
    books.fieldByName(QStringLiteral("Book_Language")).setAsString(book.language);
    books.fieldByName(QStringLiteral("Book_Price")).setAsString(book.price);
    books.fieldByName(QStringLiteral("Book_BuyPrice")).setAsString(book.buyPrice);
    books.fieldByName(QStringLiteral("Book_PubDate")).setAsString(StoredDate(book.published));
    books.fieldByName(QStringLiteral("Book_BuyDate")).setAsString(StoredDate(book.bought));
    books.fieldByName(QStringLiteral("Book_OnloanDate")).setAsString(StoredDate(book.lent));
    books.fieldByName(QStringLiteral("Book_ISBN")).setAsString(book.isbn);
    books.fieldByName(QStringLiteral("Book_Pages")).setAsString(QString::number(book.pages));
    books.fieldByName(QStringLiteral("Book_Volume")).setAsString(QString::number(book.volume));
    books.fieldByName(QStringLiteral("Book_Edition")).setAsString(QString::number(book.edition));
    books.fieldByName(QStringLiteral("Book_BuyAddress")).setAsString(book.buyAddress);
    books.fieldByName(QStringLiteral("Book_IsReaded")).setAsString(book.readingState);
    books.fieldByName(QStringLiteral("Book_Review")).setAsString(book.rating);
    books.fieldByName(QStringLiteral("Book_Onloan")).setAsString(book.loanState);
    books.fieldByName(QStringLiteral("Book_Friend")).setAsString(book.friendName);
    books.fieldByName(QStringLiteral("Book_Memo")).setAsString(book.memo);
    if (!book.cover.isEmpty())
        books.fieldByName(QStringLiteral("Book_Image")).setAsString(QString::fromLatin1(book.cover));
    books.post();
}

qint64 AppendCategory(Dataset& categories, const QString& name, qint64 parent)
{
    categories.append();
    categories.fieldByName(QStringLiteral("Category_Name")).setAsString(name);
    categories.fieldByName(QStringLiteral("Category_PID")).setAsString(QString::number(parent));
    categories.post();
    // The new row's ID is read back after post; the child categories and books of this category
    // need it.
    return categories.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong();
}

void AppendNamed(Dataset& list, const QString& table, const QString& name, const QString& memo)
{
    list.append();
    // Field names are built from the table: "Publisher" gives Publisher_Name and Publisher_Memo.
    list.fieldByName(table + QStringLiteral("_Name")).setAsString(name);
    list.fieldByName(table + QStringLiteral("_Memo")).setAsString(memo);
    list.post();
}

// A cover of our own: a coloured board with the title on it.
QByteArray DrawCover(const QString& title, const QString& author, int hue)
{
    // Twice the cover's size in each direction.
    QImage picture(kCoverWidth * 2, kCoverHeight * 2, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient board(0, 0, picture.width(), picture.height());
    // A board shading from a lighter to a darker tone of one hue, corner to corner; hue % 360
    // keeps any hue in range.
    board.setColorAt(0, QColor::fromHsv(hue % 360, 150, 200));
    board.setColorAt(1, QColor::fromHsv(hue % 360, 200, 90));
    painter.fillRect(picture.rect(), board);
    // A translucent black strip along the left edge stands for the spine.
    painter.fillRect(QRect(0, 0, 14, picture.height()), QColor(0, 0, 0, 60));
    painter.setPen(QPen(QColor(255, 255, 255, 160), 2));
    painter.drawRect(picture.rect().adjusted(22, 12, -10, -12));
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setBold(true);
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The title wraps down from the top and the author wraps up from the bottom, both inside the
    // frame.
    painter.drawText(picture.rect().adjusted(28, 24, -16, -70), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     title);
    font.setBold(false);
    font.setPixelSize(16);
    painter.setFont(font);
    painter.drawText(picture.rect().adjusted(28, 0, -16, -24), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                     author);
    painter.end();
    // EncodeCover turns the drawing into the bytes stored in Book_Image.
    return EncodeCover(picture);
}

} // namespace

void WriteEmptyCatalogue(const QString& path)
{
    // No fill: just the file, with the database password.
    CreateCatalogueFile(path, QLatin1String(kDatabasePassword));
}

namespace {

// Lays a catalogue and fills it, all under a temporary name: a run that
// fails or is killed leaves nothing under the final name.
template <class Fill>
void WriteFilledCatalogue(const QString& path, Fill fill)
{
    // A new catalogue is written in the forms of one begun by the program
    // now, whatever catalogue the process has open.
    struct NewCatalogueForms {
        // Saved on construction and restored by the destructor, also when the fill throws.
        const CatalogueFormats open = OpenCatalogueFormats();
        NewCatalogueForms() { SetOpenCatalogueFormats(CatalogueFormats()); }
        ~NewCatalogueForms() { SetOpenCatalogueFormats(open); }
    } forms;
    CreateCatalogueFile(path, QLatin1String(kDatabasePassword), [&fill](const QString& temp) {
        try {
            // The shared connection to the temporary file is released on success and on failure
            // alike; the exception then goes on to CreateCatalogueFile.
            fill(ConnectionStringFor(temp));
        } catch (...) {
            Connection::ReleaseShared(temp);
            throw;
        }
        Connection::ReleaseShared(temp);
    });
}

void FillSample(const QString& connection)
{
    // Nothing is committed until the last line, so an exception from any append skips the commit.
    Transaction transaction(connection);

    Dataset categories(connection);
    categories.setCommandText(QStringLiteral("select * from Category"));
    categories.open();
    // Fiction, Non-fiction and Children hang under the root and the rest under those; every ID
    // comes from the row just posted.
    const qint64 fiction = AppendCategory(categories, QStringLiteral("Fiction"), kRootCategoryId);
    const qint64 mystery = AppendCategory(categories, QStringLiteral("Mystery"), fiction);
    const qint64 scienceFiction = AppendCategory(categories, QStringLiteral("Science Fiction"), fiction);
    const qint64 nonFiction = AppendCategory(categories, QStringLiteral("Non-fiction"), kRootCategoryId);
    const qint64 history = AppendCategory(categories, QStringLiteral("History"), nonFiction);
    const qint64 science = AppendCategory(categories, QStringLiteral("Science"), nonFiction);
    const qint64 children = AppendCategory(categories, QStringLiteral("Children"), kRootCategoryId);
    AppendCategory(categories, QStringLiteral("Poetry"), fiction); // no books yet

    Dataset publishers(connection);
    publishers.setCommandText(QStringLiteral("select * from Publisher"));
    publishers.open();
    for (const char* name : {"Harbour Lane Press", "Quillstone Books", "Northwind House", "Bellfield & Sons"})
        AppendNamed(publishers, QStringLiteral("Publisher"), QString::fromUtf8(name), QString());

    Dataset authors(connection);
    authors.setCommandText(QStringLiteral("select * from Author"));
    authors.open();
    for (const char* name : {"Maren Holt", "Ivo Castellan", "Ruth Okafor", "Theo Lindqvist", "Agnès Morel"})
        AppendNamed(authors, QStringLiteral("Author"), QString::fromUtf8(name), QString());

    Dataset friends(connection);
    friends.setCommandText(QStringLiteral("select * from Friend"));
    friends.open();
    AppendNamed(friends, QStringLiteral("Friend"), QStringLiteral("Clara"), QStringLiteral("Lives next door."));
    AppendNamed(friends, QStringLiteral("Friend"), QStringLiteral("Jonas"), QStringLiteral("Book club, Thursdays."));
    AppendNamed(friends, QStringLiteral("Friend"), QStringLiteral("Priya"), QString());

    struct Sample {
        const char* title;
        qint64 category;
        const char* categoryName;
        const char* author;
        const char* publisher;
        const char* price;
        const char* loan;
        const char* friendName;
        const char* readingState;
        const char* rating;
    };
    // Each sample's category name is written beside its ID exactly as given here, so the two must
    // agree with the categories appended above.
    const Sample samples[] = {
        {"The Lantern Keeper", fiction, "Fiction", "Maren Holt", "Harbour Lane Press", "18.50", kLoanNone, "", "Readed",
         "5 Star"},
        {"Salt and Iron", fiction, "Fiction", "Ivo Castellan", "Quillstone Books", "22.00", kLoanOut, "Clara", "Readed",
         "4 Star"},
        {"A Murder at Wren Hall", mystery, "Mystery", "Ruth Okafor", "Northwind House", "9.99", kLoanNone, "",
         "Reading", "4 Star"},
        {"The Quiet Alibi", mystery, "Mystery", "Ruth Okafor", "Northwind House", "10.99", kLoanIn, "Jonas", "UnRead",
         "3 Star"},
        {"Orbit of Glass", scienceFiction, "Science Fiction", "Theo Lindqvist", "Quillstone Books", "14.25", kLoanNone,
         "", "Readed", "5 Star"},
        {"Beyond the Heliopause", scienceFiction, "Science Fiction", "Theo Lindqvist", "Bellfield & Sons", "16.00",
         kLoanOut, "Priya", "Readed", "3 Star"},
        {"Empires of Grain", history, "History", "Agnès Morel", "Bellfield & Sons", "35.00", kLoanNone, "", "Reading",
         "4 Star"},
        {"The Long Winter of 1709", history, "History", "Ivo Castellan", "Harbour Lane Press", "27.40", kLoanNone, "",
         "UnRead", "2 Star"},
        {"Why the Sky Is Blue", science, "Science", "Theo Lindqvist", "Northwind House", "19.95", kLoanNone, "",
         "Readed", "5 Star"},
        {"Small Numbers", science, "Science", "Maren Holt", "Quillstone Books", "", kLoanIn, "Clara", "Reading",
         "4 Star"},
        {"Otto and the Paper Boat", children, "Children", "Agnès Morel", "Harbour Lane Press", "7.50", kLoanNone, "",
         "Readed", "5 Star"},
        {"Atlas of Everyday Things", kRootCategoryId, "All Category", "Ruth Okafor", "Bellfield & Sons", "42.00",
         kLoanNone, "", "UnRead", "1 Star"},
    };
    Dataset books(connection);
    books.setCommandText(QStringLiteral("select * from Book"));
    books.open();
    int n = 0;
    for (const Sample& sample : samples) {
        Book book;
        book.title = QString::fromUtf8(sample.title);
        book.categoryId = sample.category;
        book.categoryName = QString::fromUtf8(sample.categoryName);
        book.author = QString::fromUtf8(sample.author);
        book.publisher = QString::fromUtf8(sample.publisher);
        // The seventh book (n = 6) is in French and every other book is in the default language.
        book.language = n == 6 ? QStringLiteral("French") : DefaultLanguage();
        // An empty price text stays empty (the tenth book); any other is parsed and written as
        // PriceText gives it.
        book.price = *sample.price ? PriceText(QByteArray(sample.price).toDouble()) : QString();
        book.buyPrice = book.price;
        // Dates follow n, so each book differs: n = 0 is published on 1990-01-01 and n = 11 on
        // 2012-12-23. Months stay within 1 to 12 and days at most 23, so every date exists.
        book.published = QDate(1990 + n * 2, 1 + n % 12, 1 + n * 2);
        book.bought = QDate(2015 + n % 8, 1 + (n * 5) % 12, 3 + n);
        // Every book gets a loan date, whether it is lent or not.
        book.lent = QDate(2026, 1 + n % 11, 10 + n);
        // n = 11 gives 978-0-507-20021- before its check digit.
        book.isbn = WithCheckDigit(QStringLiteral("978-0-%1-%2-").arg(100 + n * 37).arg(10000 + n * 911));
        book.pages = 120 + n * 41;
        book.volume = 1;
        book.edition = 1 + n % 3;
        book.buyAddress = n % 2 ? QStringLiteral("Corner Bookshop, Mill Street") : QStringLiteral("Station Books");
        book.readingState = QString::fromUtf8(sample.readingState);
        book.rating = QString::fromUtf8(sample.rating);
        book.loanState = QString::fromUtf8(sample.loan);
        book.friendName = QString::fromUtf8(sample.friendName);
        // Every third book, starting with the first, has a memo of two lines.
        book.memo = n % 3 == 0 ? QStringLiteral("A gift.\nSigned by the author.") : QString();
        // The last book has no cover, to show how such a book looks.
        if (n != 11)
            book.cover = DrawCover(book.title, book.author, n * 29 + 10);
        AppendBook(books, book);
        ++n;
    }
    transaction.commit();
}

void FillGenerated(const QString& connection, const GeneratedCatalogue& shape)
{
    Transaction transaction(connection);
    // A fixed seed gives the same catalogue each time as long as pick is called in the same order;
    // adding or moving a call changes every later choice.
    std::mt19937 random(shape.seed);
    // A number from 0 to n - 1; n must be above zero.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    static const char* const words[] = {
        "Silent", "River",   "Garden", "Shadow", "Winter", "Letters", "Journey",  "Stone",   "Harbour", "Light",
        "Island", "Forest",  "Empire", "Secret", "Glass",  "Clock",   "Mountain", "Salt",    "Iron",    "Paper",
        "Night",  "Morning", "Bridge", "Ember",  "Atlas",  "Voyage",  "Orchard",  "Lantern", "Tide",    "Quiet"};
    static const char* const firstNames[] = {"Anna", "Ben", "Clara", "David", "Elif", "Farid", "Greta", "Hugo",
                                             "Ines", "Jun", "Karin", "Luis",  "Mira", "Noor",  "Oskar", "Pia"};
    static const char* const lastNames[] = {"Adler",  "Brandt", "Costa", "Dahl",   "Eriksen", "Fischer",
                                            "Garcia", "Haas",   "Ito",   "Jensen", "Klein",   "Lopez",
                                            "Moreau", "Novak",  "Olsen", "Petrov"};
    const int wordCount = static_cast<int>(std::size(words));

    // The tree: category k (k >= 2) hangs under category (k + 2) / 4, so every
    // category but the root has up to four children and the levels go deep.
    std::vector<qint64> ids{kRootCategoryId};
    std::vector<QString> names{QLatin1String(kRootCategoryName)};
    {
        Dataset categories(connection);
        categories.setCommandText(QStringLiteral("select * from Category"));
        categories.open();
        for (int k = 2; k <= shape.categories; ++k) {
            // Category k sits at index k - 1, so its parent (k + 2) / 4 sits at index (k + 2) / 4
            // - 1. Categories 2 to 5 hang under the root and 6 to 9 under category 2. With
            // shape.categories below 2, only the root exists.
            const std::size_t parent = static_cast<std::size_t>((k + 2) / 4 - 1);
            // The number makes every name unique, whatever word is picked.
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(words[pick(wordCount)])).arg(k);
            ids.push_back(AppendCategory(categories, name, ids[parent]));
            names.push_back(name);
        }
    }
    {
        Dataset list(connection);
        list.setCommandText(QStringLiteral("select * from Author"));
        list.open();
        // All 256 pairs of first and last names; books pick from the same lists, so each book's
        // author is among them.
        for (const char* first : firstNames)
            for (const char* last : lastNames)
                AppendNamed(list, QStringLiteral("Author"),
                            QStringLiteral("%1 %2").arg(QLatin1String(first), QLatin1String(last)), QString());
        // The same Dataset is reopened on each table in turn.
        list.setCommandText(QStringLiteral("select * from Publisher"));
        list.open();
        // One press for each of the 30 words, the words the books' publishers are drawn from.
        for (int i = 0; i < 30; ++i)
            AppendNamed(list, QStringLiteral("Publisher"),
                        QStringLiteral("%1 Press").arg(QLatin1String(words[i % wordCount])), QString());
        list.setCommandText(QStringLiteral("select * from Friend"));
        list.open();
        for (const char* first : firstNames)
            AppendNamed(list, QStringLiteral("Friend"), QLatin1String(first), QString());
    }

    std::vector<QByteArray> covers;
    // Sixteen covers are drawn once and shared by the books in turn.
    if (shape.covers)
        for (int i = 0; i < 16; ++i)
            covers.push_back(
                DrawCover(QStringLiteral("%1 %2").arg(QLatin1String(words[i]), QLatin1String(words[i + 7])),
                          QLatin1String(lastNames[i]), i * 23));

    Dataset books(connection);
    books.setCommandText(QStringLiteral("select * from Book"));
    books.open();
    const QStringList languages = LanguageValues();
    const QStringList readingStates = ReadingStateValues();
    const QStringList ratings = RatingValues();
    const QStringList loans = LoanStateValues();
    for (int i = 0; i < shape.books; ++i) {
        Book book;
        // One to four words.
        const int length = 1 + pick(4);
        QStringList title;
        for (int w = 0; w < length; ++w)
            title << QLatin1String(words[pick(wordCount)]);
        book.title = title.join(QLatin1Char(' '));
        const std::size_t category = static_cast<std::size_t>(pick(static_cast<int>(ids.size())));
        book.categoryId = ids[category];
        book.categoryName = names[category];
        book.author =
            QStringLiteral("%1 %2").arg(QLatin1String(firstNames[pick(16)]), QLatin1String(lastNames[pick(16)]));
        book.publisher = QStringLiteral("%1 Press").arg(QLatin1String(words[pick(30)]));
        book.language = languages[pick(static_cast<int>(languages.size()))];
        // About one book in ten has no price; the rest cost 1 to 80 plus 0 to 99 cents.
        book.price = pick(10) == 0 ? QString() : PriceText(1 + pick(80) + pick(100) / 100.0);
        book.buyPrice = book.price;
        // Days stop at 28, so the date exists in every month.
        book.published = QDate(1950 + pick(76), 1 + pick(12), 1 + pick(28));
        book.bought = QDate(2000 + pick(26), 1 + pick(12), 1 + pick(28));
        // Lent on the day it was bought, whether lent or not.
        book.lent = book.bought;
        // Nine digits from 100000000 up, distinct for each book up to i = 899999999.
        book.isbn = WithCheckDigit(QStringLiteral("978-%1-").arg(100000000 + i));
        book.pages = 50 + pick(900);
        book.volume = 1;
        book.edition = 1 + pick(5);
        book.readingState = readingStates[pick(static_cast<int>(readingStates.size()))];
        book.rating = ratings[pick(static_cast<int>(ratings.size()))];
        const int loan = pick(10);
        // Draws of 0 to 7 give the first loan state (eight in ten), and 8 and 9 give the second
        // and third; a friend is named only with those two. The list needs at least three states.
        book.loanState = loans[loan < 8 ? 0 : loan - 7];
        book.friendName = loan < 8 ? QString() : QLatin1String(firstNames[pick(16)]);
        // A coverEvery of 0 or below counts as 1, a cover on every book; with 3, books 0, 3 and 6
        // get covers 0, 3 and 6.
        if (!covers.empty() && i % std::max(1, shape.coverEvery) == 0)
            book.cover = covers[static_cast<std::size_t>(i) % covers.size()];
        AppendBook(books, book);
    }
    // As in FillSample, nothing is committed before this line.
    transaction.commit();
}

} // namespace

void WriteSampleCatalogue(const QString& path)
{
    // Both wrappers pass the fill to WriteFilledCatalogue, which calls it with the connection
    // string of the temporary file.
    WriteFilledCatalogue(path, [](const QString& connection) { FillSample(connection); });
}

void WriteGeneratedCatalogue(const QString& path, const GeneratedCatalogue& shape)
{
    WriteFilledCatalogue(path, [&shape](const QString& connection) { FillGenerated(connection, shape); });
}
