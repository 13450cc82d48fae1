// The listed books on paper and in a PDF: one line a book, in the list's
// order, under a heading with page numbers; a long title wraps; a PDF is
// written whole or not at all. The PDFs are read back with pdftotext.

#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "main_window/book_list.h"
#include "main_window/category_tree.h"
#include "main_window_fixture.h"
#include "pictures/cover.h"
#include "printing/list_printing.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QTimer>
#include <QToolBar>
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

// Where each text first stands in `text`; -1 when it is not there.
std::vector<qsizetype> PlacesOf(const QString& text, const QStringList& parts)
{
    std::vector<qsizetype> places;
    for (const QString& part : parts)
        places.push_back(text.indexOf(part));
    return places;
}

PrintedList ListOf(const std::vector<QStringList>& rows)
{
    PrintedList list;
    list.heading = QStringLiteral("Fiction > Novels");
    list.date = QDate(2026, 12, 14);
    list.columns = {{QStringLiteral("Title"), 300}, {QStringLiteral("Author"), 150}};
    list.rowCount = static_cast<qsizetype>(rows.size());
    list.text = [rows](qsizetype row, int column) { return rows[static_cast<std::size_t>(row)][column]; };
    return list;
}

class ListPrintingTest : public MainWindowFixture {};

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
