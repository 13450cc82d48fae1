// The listed books on paper and in a PDF: one line a book, in the list's
// order, under a heading with page numbers; a long title wraps, a column's
// header never breaks inside a word; the paper is turned for a wide list; a
// PDF is written whole or not at all. The PDFs are read back with pdftotext.

#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "main_window/book_list.h"
#include "main_window/book_rows.h"
#include "main_window/category_tree.h"
#include "main_window_fixture.h"
#include "pictures/cover.h"
#include "printing/list_printing.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

#include <QDir>

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The text of a PDF as pdftotext reads it, each printed line a line.
QString PdfText(const QString& path)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                               QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << path.toStdString() << ": "
                      << reader.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(reader.readAllStandardOutput());
}

// A PDF's pages and words with their boxes, in points, as pdftotext -bbox
// reads them.
struct PdfWord {
    QString text;
    double left = 0, top = 0, right = 0;
};
struct PdfPage {
    double width = 0, height = 0;
    std::vector<PdfWord> words;
};
std::vector<PdfPage> PdfWords(const QString& path)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"),
                 {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext -bbox failed on " << path.toStdString();
        return {};
    }
    const QString html = QString::fromUtf8(reader.readAllStandardOutput());
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
    std::vector<PdfPage> pages;
    for (auto found = tag.globalMatch(html); found.hasNext();) {
        const QRegularExpressionMatch match = found.next();
        if (!match.captured(1).isEmpty()) {
            pages.push_back({match.captured(1).toDouble(), match.captured(2).toDouble(), {}});
        } else if (!pages.empty()) {
            pages.back().words.push_back({match.captured(6), match.captured(3).toDouble(), match.captured(4).toDouble(),
                                          match.captured(5).toDouble()});
        }
    }
    return pages;
}

// Whether `word` stands in `text` whole: not broken over two lines, not run
// into a neighbour.
bool HasWholeWord(const QString& text, const QString& word)
{
    return text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word))));
}

// Where each text first stands in `text`; -1 when it is not there.
std::vector<qsizetype> PlacesOf(const QString& text, const QStringList& parts)
{
    std::vector<qsizetype> places;
    for (const QString& part : parts)
        places.push_back(text.indexOf(part));
    return places;
}

PrintedList ListOf(const std::vector<QStringList>& rows,
                   std::vector<PrintedColumn> columns = {{QStringLiteral("Title"), 300},
                                                         {QStringLiteral("Author"), 150}})
{
    PrintedList list;
    list.heading = QStringLiteral("Fiction > Novels");
    list.date = QDate(2026, 12, 14);
    list.columns = std::move(columns);
    list.rowCount = static_cast<qsizetype>(rows.size());
    list.text = [rows](qsizetype row, int column) { return rows[static_cast<std::size_t>(row)][column]; };
    return list;
}

// The book list's columns (the key left out) at their widths when first shown.
std::vector<PrintedColumn> FirstShownColumns()
{
    return {{QStringLiteral("Title"), 182},     {QStringLiteral("Category"), 100}, {QStringLiteral("Author"), 100},
            {QStringLiteral("Publisher"), 110}, {QStringLiteral("Language"), 70},  {QStringLiteral("Price"), 50},
            {QStringLiteral("IsReaded"), 60},   {QStringLiteral("Review"), 60},    {QStringLiteral("Onloan"), 70}};
}

class ListPrintingTest : public MainWindowFixture {
protected:
    // The report view's header, to narrow or widen the columns on screen.
    QHeaderView* header() const { return list()->reportView()->header(); }
};

} // namespace

TEST(ListPrinting, APdfHoldsEveryBookInOrderUnderItsHeadingWithPageNumbers)
{
    TestFolder folder;
    std::vector<QStringList> rows;
    for (int n = 0; n < 150; ++n)
        rows.push_back({QStringLiteral("Book %1 \u0416").arg(n, 3, 10, QLatin1Char('0')), QStringLiteral("Writer")});
    // A 500-character title: it wraps within its column, every word printed.
    QStringList words;
    for (int n = 0; words.join(QLatin1Char(' ')).size() < 500; ++n)
        words << QStringLiteral("w%1").arg(n);
    const QString longTitle = words.join(QLatin1Char(' '));
    rows.insert(rows.begin() + 1, {longTitle, QStringLiteral("Long")});
    const QString path = folder.path(QStringLiteral("list.pdf"));
    WriteBookListPdf(path, ListOf(rows));

    const QString text = PdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Fiction > Novels"))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("151 books")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of ")));
    // Every book, in order, one a line.
    QStringList titles;
    for (int n = 0; n < 150; ++n)
        titles << QStringLiteral("Book %1 \u0416").arg(n, 3, 10, QLatin1Char('0'));
    const std::vector<qsizetype> places = PlacesOf(text, titles);
    for (std::size_t i = 0; i < places.size(); ++i) {
        ASSERT_GE(places[i], 0) << titles[static_cast<qsizetype>(i)].toStdString();
        if (i > 0) {
            EXPECT_GT(places[i], places[i - 1]) << titles[static_cast<qsizetype>(i)].toStdString();
        }
    }
    // The long title: every word there, on more than one line, before the next book.
    const qsizetype first = text.indexOf(QStringLiteral("w0 "));
    const qsizetype last = text.indexOf(words.last());
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    EXPECT_TRUE(text.mid(first, last - first).contains(QLatin1Char('\n')));
    EXPECT_LT(last, text.indexOf(titles[1]));
    for (const QString& word : words)
        EXPECT_TRUE(text.contains(word + QLatin1Char(' ')) || text.contains(word + QLatin1Char('\n')) ||
                    word == words.last())
            << word.toStdString();
}

TEST(ListPrinting, ColumnHeadersKeepTheirWordsWhole)
{
    const struct {
        const char* name;
        std::vector<PrintedColumn> columns;
        bool covers;
    } cases[] = {
        {"narrow Language and IsReaded beside a wide title",
         {{QStringLiteral("Title"), 300},
          {QStringLiteral("Author"), 150},
          {QStringLiteral("Language"), 20},
          {QStringLiteral("IsReaded"), 20}},
         false},
        {"the same with covers",
         {{QStringLiteral("Title"), 300},
          {QStringLiteral("Author"), 150},
          {QStringLiteral("Language"), 20},
          {QStringLiteral("IsReaded"), 20}},
         true},
        {"the book list's columns as first shown", FirstShownColumns(), false},
        {"a header of two words", {{QStringLiteral("Title"), 300}, {QStringLiteral("Date Added"), 5}}, false},
        {"a one-pixel column", {{QStringLiteral("Title"), 300}, {QStringLiteral("Publisher"), 1}}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestFolder folder;
        // One row with a word in every column, for the cells to be seen too.
        QStringList cells;
        for (std::size_t column = 0; column < test.columns.size(); ++column)
            cells << QStringLiteral("c%1").arg(column);
        PrintedList list = ListOf({cells}, test.columns);
        if (test.covers)
            list.cover = [](qsizetype) { return QImage(); };
        const QString path = folder.path(QStringLiteral("list.pdf"));
        WriteBookListPdf(path, list);

        const QString text = PdfText(path);
        // Every header's words whole, the columns' first words side by side
        // in order on the header's line, and every cell there.
        QStringList firsts;
        for (const PrintedColumn& column : test.columns) {
            const QStringList words = column.header.split(QLatin1Char(' '));
            firsts << words.first();
            for (const QString& word : words)
                EXPECT_TRUE(HasWholeWord(text, word)) << word.toStdString() << " in\n" << text.toStdString();
        }
        const QString headerLine = text.split(QLatin1Char('\n')).filter(QStringLiteral("Title")).value(0);
        const std::vector<qsizetype> places = PlacesOf(headerLine, firsts);
        for (std::size_t i = 0; i < places.size(); ++i) {
            EXPECT_GE(places[i], 0) << firsts[static_cast<qsizetype>(i)].toStdString() << " in "
                                    << headerLine.toStdString();
            if (i > 0) {
                EXPECT_GT(places[i], places[i - 1]) << firsts[static_cast<qsizetype>(i)].toStdString();
            }
        }
        for (const QString& cell : cells)
            EXPECT_TRUE(HasWholeWord(text, cell)) << cell.toStdString();
    }
}

TEST(ListPrinting, AListTooWideForAPortraitPageIsPrintedLandscape)
{
    // A4, whatever the machine's locale: 186 mm across a portrait page
    // between the margins, 703 logical pixels of the screen.
    const DefaultLocale british("en_GB");
    std::vector<PrintedColumn> widened = FirstShownColumns();
    widened[0].width = 182 + 320; // 1122 pixels in all
    auto acquisitions = [](int count) {
        return std::vector<PrintedColumn>(static_cast<std::size_t>(count), {QStringLiteral("Acquisitions"), 20});
    };
    const struct {
        const char* name;
        std::vector<PrintedColumn> columns;
        bool covers;
        bool landscape;
        bool wholeHeaders;
    } cases[] = {
        {"a title and an author",
         {{QStringLiteral("Title"), 300}, {QStringLiteral("Author"), 150}},
         false,
         false,
         true},
        {"the book list's columns as first shown", FirstShownColumns(), false, false, true},
        {"a title widened on screen", widened, false, true, true},
        {"850 pixels: less than a quarter wider than the page",
         {{QStringLiteral("Title"), 500}, {QStringLiteral("Author"), 350}},
         false,
         false,
         true},
        {"910 pixels: more than a quarter wider than the page",
         {{QStringLiteral("Title"), 560}, {QStringLiteral("Author"), 350}},
         false,
         true,
         true},
        {"850 pixels beside the covers",
         {{QStringLiteral("Title"), 500}, {QStringLiteral("Author"), 350}},
         true,
         true,
         true},
        {"narrow on screen, but ten headers' words cannot stand side by side across it", acquisitions(10), false, true,
         true},
        // Too many even for a landscape page: the headers break, but every
        // column is still on the paper.
        {"twenty-four headers", acquisitions(24), false, true, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestFolder folder;
        PrintedList list = ListOf({{QStringLiteral("One")}}, test.columns);
        list.text = [](qsizetype, int column) { return QStringLiteral("c%1").arg(column); };
        if (test.covers)
            list.cover = [](qsizetype) { return QImage(); };
        const QString path = folder.path(QStringLiteral("list.pdf"));
        WriteBookListPdf(path, list);
        const std::vector<PdfPage> pages = PdfWords(path);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].width > pages[0].height, test.landscape) << pages[0].width << " x " << pages[0].height;
        // The columns spread across the page as turned, and stay on it: every
        // cell there, no word past the edge, the last header (when whole)
        // beyond the middle.
        double right = 0, lastHeader = 0;
        QStringList seen;
        for (const PdfWord& word : pages[0].words) {
            right = std::max(right, word.right);
            seen << word.text;
            if (word.text == test.columns.back().header)
                lastHeader = std::max(lastHeader, word.left);
        }
        EXPECT_LT(right, pages[0].width);
        for (std::size_t column = 0; column < test.columns.size(); ++column)
            EXPECT_TRUE(seen.contains(QStringLiteral("c%1").arg(column))) << column;
        if (test.wholeHeaders) {
            EXPECT_GT(lastHeader, pages[0].width * 0.5) << PdfText(path).toStdString();
        }
    }
}

TEST(ListPrinting, AFailedPdfLeavesNoFileAndTheEarlierOneAsItWas)
{
    TestFolder folder;
    const QString earlier = folder.path(QStringLiteral("list.pdf"));
    {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    auto unchanged = [&] {
        QFile file(earlier);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("earlier"));
        // No temporary file left beside it.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.pdf"});
    };
    // The catalogue cannot be read any more half-way through the pages.
    std::vector<QStringList> rows(300, QStringList{QStringLiteral("Title"), QStringLiteral("Author")});
    PrintedList failing = ListOf(rows);
    failing.text = [](qsizetype row, int) -> QString {
        if (row == 250)
            throw DatabaseError(QStringLiteral("disk I/O error"));
        return QStringLiteral("Title");
    };
    EXPECT_THROW(WriteBookListPdf(earlier, failing), DatabaseError);
    unchanged();
    EXPECT_THROW(WriteBookListPdf(folder.path(QStringLiteral("new.pdf")), failing), DatabaseError);
    unchanged();

    const PrintedList list = ListOf({{QStringLiteral("One"), QStringLiteral("A")}});
    // A folder under the name: refused.
    QDir(folder.path()).mkdir(QStringLiteral("folder.pdf"));
    EXPECT_THROW(WriteBookListPdf(folder.path(QStringLiteral("folder.pdf")), list), FileError);
    // A folder that cannot be written (when this user cannot write there).
    ASSERT_EQ(::chmod(folder.path().toLocal8Bit().constData(), 0555), 0);
    if (::access(folder.path().toLocal8Bit().constData(), W_OK) != 0) {
        EXPECT_THROW(WriteBookListPdf(earlier, list), FileError);
    }
    ::chmod(folder.path().toLocal8Bit().constData(), 0755);
    QDir(folder.path()).rmdir(QStringLiteral("folder.pdf"));
    unchanged();
}

TEST_F(ListPrintingTest, ThePdfFollowsTheListsColumnsOrderAndFilter)
{
    makeCatalogue();
    const qint64 shelf = AddCategory(QStringLiteral("Shelf"), 1);
    const qint64 novels = AddCategory(QStringLiteral("Novels"), shelf);
    AddBookIn(QStringLiteral("Beta"), novels, QStringLiteral("Novels"));
    AddBookIn(QStringLiteral("Alpha"), novels, QStringLiteral("Novels"));
    AddBookIn(QStringLiteral("Gamma"), novels, QStringLiteral("Novels"));
    AddBookIn(QStringLiteral("Delta left out"), novels, QStringLiteral("Novels"));
    createForms();
    clickCategory(novels);
    // Sorted by title the other way round, and filtered.
    clickColumn(ColTitle);
    ASSERT_EQ(column(ColTitle), QStringList({"Gamma", "Delta left out", "Beta", "Alpha"}));
    Form_Main->findChild<QLineEdit*>(QStringLiteral("Edit_Filter"))->setText(QStringLiteral("ta"));
    ASSERT_EQ(column(ColTitle), QStringList({"Delta left out", "Beta"}));

    const QString path = folder.path(QStringLiteral("shelf.pdf"));
    prompt.fileAnswers.push_back(path);
    action("ExportPdf1")->trigger();
    ASSERT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty())
        << prompt.texts(QStringLiteral("error")).join(' ').toStdString();
    const QString text = PdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("All Category > Shelf > Novels"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2 books")));
    EXPECT_TRUE(text.contains(QStringLiteral("\u201cta\u201d")));
    const std::vector<qsizetype> places = PlacesOf(text, {"Delta left out", "Beta"});
    EXPECT_GE(places[0], 0);
    EXPECT_GT(places[1], places[0]);
    EXPECT_FALSE(text.contains(QStringLiteral("Alpha")));
    EXPECT_FALSE(text.contains(QStringLiteral("Gamma")));
}

TEST_F(ListPrintingTest, WithCoversEachBookWithACoverHasItsPicture)
{
    makeCatalogue();
    const qint64 covered = AddBookIn(QStringLiteral("Covered"), 1, QStringLiteral("All Category"));
    AddBookIn(QStringLiteral("Bare"), 1, QStringLiteral("All Category"));
    QImage picture(60, 90, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    {
        Statement write(*SharedConnectionOf(CatalogueConnectionString()),
                        QStringLiteral("UPDATE Book SET Book_Image=?1 WHERE Book_ID=?2"));
        write.bindBlob(1, EncodeCover(picture));
        write.bindInt64(2, covered);
        write.step();
    }
    createForms();
    // Images in a PDF, as pdfimages lists them (a line each after its header).
    auto images = [](const QString& path) {
        QProcess lister;
        lister.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
        EXPECT_TRUE(lister.waitForFinished(60000));
        return QString::fromUtf8(lister.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() -
               2;
    };
    const QString plain = folder.path(QStringLiteral("plain.pdf"));
    prompt.fileAnswers.push_back(plain);
    action("ExportPdf1")->trigger();
    EXPECT_EQ(images(plain), 0);

    action("PrintCovers1")->setChecked(true);
    const QString withCovers = folder.path(QStringLiteral("covers.pdf"));
    prompt.fileAnswers.push_back(withCovers);
    action("ExportPdf1")->trigger();
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
    EXPECT_EQ(images(withCovers), 1);
    EXPECT_TRUE(PdfText(withCovers).contains(QStringLiteral("Bare")));
    action("PrintCovers1")->setChecked(false);
}

TEST_F(ListPrintingTest, PrintShowsAPreviewWithTheCoversChoice)
{
    makeCatalogue();
    AddBookIn(QStringLiteral("Alpha"), 1, QStringLiteral("All Category"));
    createForms();
    EXPECT_EQ(action("Print1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    bool shown = false, coversOffered = false;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        shown = preview != nullptr;
        if (!preview)
            return;
        for (QToolBar* tools : preview->findChildren<QToolBar*>())
            coversOffered = coversOffered || tools->actions().contains(action("PrintCovers1"));
        preview->reject();
    });
    action("Print1")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(coversOffered);
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
}

TEST_F(ListPrintingTest, NarrowLanguageAndIsReadedColumnsPrintTheirHeadersWhole)
{
    makeCatalogue();
    AddBook({{QStringLiteral("Book_Title"), QStringLiteral("The Long Title of a Book on the Shelf")},
             {QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
             {QStringLiteral("Book_Category_Name"), QStringLiteral("All Category")},
             {QStringLiteral("Book_Language"), QStringLiteral("English")},
             {QStringLiteral("Book_IsReaded"), QStringLiteral("Reading")},
             {QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan")}});
    createForms();
    header()->resizeSection(ColLanguage, 24);
    header()->resizeSection(ColIsReaded, 24);

    const QString path = folder.path(QStringLiteral("narrow.pdf"));
    prompt.fileAnswers.push_back(path);
    action("ExportPdf1")->trigger();
    ASSERT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
    const QString text = PdfText(path);
    for (const char* word :
         {"Title", "Category", "Author", "Publisher", "Language", "Price", "IsReaded", "Review", "Onloan", "English"})
        EXPECT_TRUE(HasWholeWord(text, QString::fromLatin1(word))) << word << " in\n" << text.toStdString();
    // A cell's text still wraps in its column: "Reading" is as wide as
    // "IsReaded" in the plain font, no wider, and the title wraps where the
    // width went to the narrow columns.
    EXPECT_TRUE(HasWholeWord(text, QStringLiteral("Reading"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("The Long Title")));
}

TEST_F(ListPrintingTest, ThePreviewOpensTurnedForAWideListAndLaysThePagesOutAgainWhenTurnedBack)
{
    makeCatalogue();
    AddBookIn(QStringLiteral("Alpha"), 1, QStringLiteral("All Category"));
    createForms();
    // In the preview: the printer's orientation when it opens, then the
    // pages printed to a PDF after the user chose `turn` in its tool bar.
    auto preview = [&](const QString& turn, const QString& path) {
        QPageLayout::Orientation opened = QPageLayout::Portrait;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            shown = dialog != nullptr;
            if (!dialog)
                return;
            opened = dialog->printer()->pageLayout().orientation();
            for (QAction* choice : dialog->findChildren<QAction*>())
                if (choice->text() == turn)
                    choice->trigger();
            dialog->printer()->setOutputFileName(path);
            dialog->findChild<QPrintPreviewWidget*>()->print();
            dialog->reject();
        });
        action("Print1")->trigger();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
        return opened;
    };
    // The columns as first shown fit a portrait page.
    const QString first = folder.path(QStringLiteral("first.pdf"));
    EXPECT_EQ(preview(QStringLiteral("Landscape"), first), QPageLayout::Portrait);
    // A wide title column: landscape, turned back to portrait by the user.
    header()->resizeSection(ColTitle, 800);
    const QString wide = folder.path(QStringLiteral("wide.pdf"));
    EXPECT_EQ(preview(QStringLiteral("Portrait"), wide), QPageLayout::Landscape);

    // Each PDF on the paper as turned, its columns across that paper's width.
    for (const auto& [path, landscape] : {std::pair{first, true}, std::pair{wide, false}}) {
        SCOPED_TRACE(path.toStdString());
        const std::vector<PdfPage> pages = PdfWords(path);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].width > pages[0].height, landscape);
        const PdfWord* onloan = nullptr;
        for (const PdfWord& word : pages[0].words)
            if (word.text == QStringLiteral("Onloan"))
                onloan = &word;
        ASSERT_NE(onloan, nullptr);
        EXPECT_LT(onloan->right, pages[0].width);
        EXPECT_GT(onloan->right, pages[0].width * 0.75);
    }
}
