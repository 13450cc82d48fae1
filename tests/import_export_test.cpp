// The export and import forms, driven through their controls, and the main
// window's Import / Export menu.
#include "book_editor/category_chooser.h"
#include "catalogue_writer/catalogue_writer.h"
#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/file_ops.h"
#include "import_export/exportform.h"
#include "import_export/importform.h"
#include "main_window/category_tree.h"
#include "main_window_fixture.h"
#include "transfer/book_transfer.h"
#include "transfer/csv.h"
#include "widgets/elided_label.h"
#include "widgets/header_band.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

// googletest prints a value in a failure message through a PrintTo function visible for its type;
// this one prints a QString as quoted text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The records of a CSV file written by the export (comma-separated).
std::vector<QStringList> ReadCsvFile(const QString& path)
{
    // A file that fails to open fails the test; the reader then reads nothing and the result is
    // empty.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    Csv::Reader reader(&file, ',');
    std::vector<QStringList> records;
    Csv::Record record;
    Csv::Reader::Status status;
    // Reads until End; a status other than Record fails the test with the reader's own error text,
    // and the record is still kept.
    while ((status = reader.next(record)) != Csv::Reader::Status::End) {
        EXPECT_EQ(status, Csv::Reader::Status::Record) << reader.error().toStdString();
        records.push_back(record.fields);
    }
    return records;
}

// One column of the records after the header, found by its header.
QStringList CsvColumn(const std::vector<QStringList>& records, const QString& header)
{
    // The first record is the header; an empty file gives an empty column.
    QStringList values;
    if (records.empty())
        return values;
    // The header is matched exactly; when it is missing the test fails and value(-1) gives an
    // empty string for each row, so the count of rows still matches.
    const qsizetype column = records.front().indexOf(header);
    EXPECT_GE(column, 0) << header.toStdString();
    // Starts at one to skip the header.
    for (std::size_t i = 1; i < records.size(); ++i)
        values << records[i].value(column);
    return values;
}

// The stored values of one book column, in key order.
// One column of the books, of those whose column `whereColumn` holds `value` when one is named.
QStringList StoredColumn(const QString& column, const QString& whereColumn = QString(),
                         const QString& value = QString())
{
    Dataset books(CatalogueConnectionString());
    // Without a filter every book is read; with one, the column name is put into the command text
    // and the value is bound as parameter 1.
    if (whereColumn.isEmpty()) {
        books.setCommandText(QStringLiteral("select * from Book"));
    } else {
        books.setCommandText(QStringLiteral("select * from Book where %1=?1").arg(whereColumn));
        books.setParameter(1, value);
    }
    books.open();
    QStringList values;
    // Walks the dataset from its first row until eof.
    for (; !books.eof(); books.next())
        values << books.fieldByName(column).asString();
    return values;
}

void WriteText(const QString& path, const QByteArray& bytes)
{
    // Writes the bytes exactly as given, so tests can set any separator, encoding or broken line.
    WriteWholeFile(path, bytes);
}

// The rows of every table an import writes to.
std::map<QString, int> TableRows()
{
    // Counts each table an import can add to; a cancelled or failed import must leave all four
    // counts as they were.
    std::map<QString, int> rows;
    for (const char* table : {"Book", "Category", "Author", "Publisher"})
        rows[QLatin1String(table)] = CountRows(QStringLiteral("select * from %1").arg(QLatin1String(table)));
    return rows;
}

// Adds catalogue setup and lookups to the main-window fixture; the forms are reached through the
// globals Form_Main, Form_Export and Form_Import.
class ImportExportTest : public MainWindowFixture {
protected:
    // The sample catalogue (a dozen books with covers in a small tree).
    void startWithSample()
    {
        // The catalogue file is written before the forms are made, so they open on it.
        WriteSampleCatalogue(folder.path(QStringLiteral("vellix.mdb")));
        createForms();
    }
    void startEmpty()
    {
        makeCatalogue();
        createForms();
    }

    // Walks the window's category tree breadth first and returns the first key whose text matches;
    // with no match the test fails and zero comes back.
    qint64 categoryNamed(const QString& name) const
    {
        const CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
        std::vector<qint64> walk = tree->topLevelKeys();
        // An index, not an iterator, because push_back inside the loop may move the vector's
        // storage; each pushed child is visited in a later pass.
        for (std::size_t i = 0; i < walk.size(); ++i) {
            if (tree->textOf(walk[i]) == name)
                return walk[i];
            for (qint64 child : tree->childrenOf(walk[i]))
                walk.push_back(child);
        }
        ADD_FAILURE() << "no category " << name.toStdString();
        return 0;
    }

    // Opens the import form on a file, as the menu does (without its modal loop).
    void openImport(const QString& file)
    {
        // The queued answer is what the open dialog returns when show() asks for a file; show()
        // does not start a modal loop, so the test keeps control.
        prompt.fileAnswers.push_back(file);
        Form_Import->show();
        ASSERT_TRUE(Form_Import->isVisible());
        // take() empties the record of prompts, so later checks count only what follows.
        ASSERT_EQ(prompt.take().size(), 1u); // the open dialog
    }

    QComboBox* mapBox(const char* column) const
    {
        // Each field's mapping box is found by its object name, "Map_" followed by the book
        // column.
        auto* box = Form_Import->findChild<QComboBox*>(QStringLiteral("Map_") + QLatin1String(column));
        EXPECT_TRUE(box) << column;
        return box;
    }
    static void choose(QComboBox* box, const QString& text)
    {
        // Picks the entry by its visible text; a missing entry fails the assertion and leaves the
        // box as it was.
        const int at = box->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        box->setCurrentIndex(at);
    }

    QStringList listedTitles() const { return column(ColTitle); }
};

} // namespace

// ---------------------------------------------------------------- the menu

TEST_F(ImportExportTest, TheFileMenuOpensBothFormsTheImportAfterItsFileDialog)
{
    startWithSample();
    // Each command runs its form modally; it is looked at and closed from inside.
    bool exportShown = false;
    // The command runs the form modally, so this timer runs inside its loop; Cancel ends the loop
    // and lets trigger() return.
    QTimer::singleShot(0, [&exportShown] {
        exportShown = Form_Export->isVisible() && QApplication::activeModalWidget() == Form_Export;
        Form_Export->Button_Cancel->click();
    });
    action("ExportCsv1")->trigger();
    EXPECT_TRUE(exportShown);
    EXPECT_FALSE(Form_Export->isVisible());

    const QString file = folder.path(QStringLiteral("few.csv"));
    WriteText(file, "Title,Author\nOne,Someone\n");
    // The import command asks for its file before showing the form, so the answer must be queued
    // first.
    prompt.fileAnswers.push_back(file);
    bool importShown = false;
    QTimer::singleShot(0, [&importShown] {
        importShown = Form_Import->isVisible() && QApplication::activeModalWidget() == Form_Import;
        Form_Import->Button_Cancel->click();
    });
    action("ImportCsv1")->trigger();
    EXPECT_TRUE(importShown);
    const std::vector<ScriptedPrompt::Shown> asked = prompt.take();
    // Only the open dialog is recorded; cancelling the form adds no prompt.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, QStringLiteral("open"));
    EXPECT_TRUE(asked[0].request.mustExist);

    // No file chosen: no form.
    prompt.fileAnswers.push_back(std::nullopt);
    action("ImportCsv1")->trigger();
    EXPECT_FALSE(Form_Import->isVisible());
    EXPECT_EQ(prompt.take().size(), 1u);
    // Neither cancelled import nor the missing file touched the sample's 12 books.
    EXPECT_EQ(StoredColumn(QStringLiteral("Book_Title")).size(), 12);
}

// ---------------------------------------------------------------- export

TEST_F(ImportExportTest, ExportWritesTheWholeCatalogueOrTheListedBooksInTheirOrder)
{
    startWithSample();
    // The list shows the fiction subtree, sorted by title from Z to A.
    clickCategory(categoryNamed(QStringLiteral("Fiction")));
    // One click sorts by title; if that gave A to Z the second click reverses it, so the listing
    // runs Z to A either way.
    clickColumn(ColTitle);
    if (listedTitles().front() < listedTitles().back())
        clickColumn(ColTitle);
    const QStringList listed = listedTitles();
    ASSERT_EQ(listed.size(), 6);
    ASSERT_GT(listed.front(), listed.back());

    struct Case {
        const char* name;
        // A pointer to member lets each case name which radio button to click on the form.
        QRadioButton* TForm_Export::*choice;
        bool covers;
        bool spreadsheetSafe; // the box left on, as it starts, or turned off
        QStringList titles;
    };
    // The whole export is expected in the order the select returns the books; the listed export in
    // the order shown on the screen.
    const Case cases[] = {
        {"whole", &TForm_Export::RadioButton_WholeCatalogue, true, true, StoredColumn(QStringLiteral("Book_Title"))},
        {"listed", &TForm_Export::RadioButton_ListedBooks, false, false, listed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form_Export->show();
        ASSERT_TRUE(Form_Export->isVisible());
        // The labels carry the counts: 12 books in the sample, 6 in the fiction subtree.
        EXPECT_EQ(Form_Export->RadioButton_WholeCatalogue->text(), QStringLiteral("The whole catalogue (12 books)"));
        EXPECT_EQ(Form_Export->RadioButton_ListedBooks->text(), QStringLiteral("The books now listed (6 books)"));
        // Each opening starts on the whole catalogue, even after the previous case chose the
        // listed books.
        EXPECT_TRUE(Form_Export->RadioButton_WholeCatalogue->isChecked());
        (Form_Export->*c.choice)->click();
        Form_Export->CheckBox_ExportCovers->setChecked(c.covers);
        EXPECT_TRUE(Form_Export->CheckBox_SpreadsheetSafe->isChecked());
        if (!c.spreadsheetSafe)
            Form_Export->CheckBox_SpreadsheetSafe->click();

        const QString file = folder.path(QLatin1String(c.name) + QStringLiteral(".csv"));
        prompt.fileAnswers.push_back(file);
        Form_Export->Button_Export->click();
        const std::vector<ScriptedPrompt::Shown> shown = prompt.take();
        // Two prompts: the save dialog, answered with the queued file, then the message that
        // reports the result.
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].kind, QStringLiteral("save"));
        ASSERT_EQ(shown[0].request.filters.size(), 1u);
        EXPECT_EQ(shown[0].request.filters[0].text, QStringLiteral("CSV files (*.csv)"));
        EXPECT_EQ(shown[0].request.defaultSuffix, QStringLiteral("csv"));
        EXPECT_TRUE(shown[0].request.confirmOverwrite);
        EXPECT_EQ(shown[1].kind, QStringLiteral("message"));
        // The message names the count and the file in native separators; for the listed case that
        // is "6 books written to ...".
        EXPECT_TRUE(shown[1].text.contains(QString::number(c.titles.size()) + QStringLiteral(" books written to \"") +
                                           QDir::toNativeSeparators(file)))
            << shown[1].text.toStdString();
        // A successful export closes the form.
        EXPECT_FALSE(Form_Export->isVisible());

        const std::vector<QStringList> records = ReadCsvFile(file);
        EXPECT_EQ(CsvColumn(records, ColumnHeader(QStringLiteral("Book_Title"))), c.titles);
        // ISBNs as ="..." for a spreadsheet, every digit kept; as stored otherwise.
        const QStringList isbns = CsvColumn(records, ColumnHeader(QStringLiteral("Book_ISBN")));
        ASSERT_FALSE(isbns.isEmpty());
        // Empty ISBNs are skipped since nothing is wrapped; a stored ISBN comes out as ="..." when
        // the box is on and bare when it is off.
        for (const QString& isbn : isbns) {
            if (!isbn.isEmpty()) {
                EXPECT_EQ(isbn.startsWith(QLatin1String("=\"")), c.spreadsheetSafe) << isbn.toStdString();
            }
        }
        // The cover folder's path is derived from the CSV path, so its existence can be checked
        // for both cases.
        const QString covers = CoverFolderFor(file);
        if (c.covers) {
            // One picture a book that has a cover, named by its key.
            Dataset books(CatalogueConnectionString());
            books.setCommandText(QStringLiteral("select * from Book"));
            books.open();
            QStringList expected;
            // Each book with a non-empty image blob is expected as a file named by its Book_ID
            // with a .jpg suffix.
            for (; !books.eof(); books.next())
                if (books.fieldByName(QStringLiteral("Book_Image")).blobSize() > 0)
                    expected << books.fieldByName(QStringLiteral("Book_ID")).asString() + QStringLiteral(".jpg");
            expected.sort();
            // More than one cover makes the comparison of folder entries mean something.
            ASSERT_GT(expected.size(), 1);
            EXPECT_EQ(FolderEntries(covers), expected);
            EXPECT_TRUE(shown[1].text.contains(QDir::toNativeSeparators(covers)));
        } else {
            // Without covers not even an empty folder is made.
            EXPECT_FALSE(QFileInfo::exists(covers));
        }
    }

    // An empty list leaves nothing to export but the whole catalogue.
    clickCategory(categoryNamed(QStringLiteral("Poetry")));
    // Poetry holds no books, so the listing is empty.
    ASSERT_EQ(list()->rowCount(), 0);
    Form_Export->show();
    // With nothing listed, that choice is disabled, says "none", and the whole catalogue stays
    // chosen.
    EXPECT_FALSE(Form_Export->RadioButton_ListedBooks->isEnabled());
    EXPECT_EQ(Form_Export->RadioButton_ListedBooks->text(), QStringLiteral("The books now listed (none)"));
    EXPECT_TRUE(Form_Export->RadioButton_WholeCatalogue->isChecked());
    Form_Export->Button_Cancel->click();
    EXPECT_FALSE(Form_Export->isVisible());
}

TEST_F(ImportExportTest, CancelDuringAnExportLeavesNoFileAndTheFormOpen)
{
    // Enough books that the export reports its progress many times.
    GeneratedCatalogue shape;
    // 3000 books make the export run long enough to be stopped part way.
    shape.books = 3000;
    WriteGeneratedCatalogue(folder.path(QStringLiteral("vellix.mdb")), shape);
    createForms();

    // Cancel pressed, or the form's close box, while the export runs.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Cancel", [] { Form_Export->Button_Cancel->click(); }},
        {"close box", [] { Form_Export->close(); }},
    };
    for (const auto& [name, stop] : ways) {
        SCOPED_TRACE(name);
        Form_Export->show();
        Form_Export->CheckBox_ExportCovers->setChecked(true);
        const QString file = folder.path(QStringLiteral("cancelled.csv"));
        prompt.fileAnswers.push_back(file);
        struct During {
            bool exporting = false, othersClosed = false, cancelOpen = false, modal = false, busyCursor = false;
        } during;
        // The init-capture copies the stop action into the lambda; the lambda runs from the
        // export's event processing while it is still running.
        QTimer::singleShot(0, [&during, stop = stop] {
            during.exporting = Form_Export->isExporting();
            // While exporting, the controls that could start or change an export are disabled and
            // only Cancel stays usable.
            during.othersClosed = !Form_Export->Button_Export->isEnabled() &&
                                  !Form_Export->GroupBox_Books->isEnabled() &&
                                  !Form_Export->CheckBox_ExportCovers->isEnabled();
            during.cancelOpen = Form_Export->Button_Cancel->isEnabled();
            during.modal = QApplication::activeModalWidget() == Form_Export;
            during.busyCursor = QApplication::overrideCursor() != nullptr;
            stop();
        });
        // The folder's entries before the export, to show afterwards that no CSV, cover folder or
        // temporary file is left.
        const QStringList before = FolderEntries(folder.path());
        Form_Export->Button_Export->click();
        EXPECT_TRUE(during.exporting);
        EXPECT_TRUE(during.othersClosed);
        EXPECT_TRUE(during.cancelOpen);
        EXPECT_TRUE(during.modal);
        EXPECT_TRUE(during.busyCursor);

        // Cancel and the close box must both leave the folder exactly as it was.
        EXPECT_EQ(FolderEntries(folder.path()), before); // no file, no cover folder, no temporary
        EXPECT_EQ(prompt.take().size(), 1u);             // the save dialog, and no message
        EXPECT_TRUE(Form_Export->isVisible());
        EXPECT_FALSE(Form_Export->isExporting());
        EXPECT_EQ(Form_Export->Label_Status->text(), QStringLiteral("The export was cancelled; no file was written."));
        EXPECT_TRUE(Form_Export->Button_Export->isEnabled());
        EXPECT_TRUE(Form_Export->GroupBox_Books->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // A cancelled export leaves the form open, so a second Cancel is what closes it.
        Form_Export->Button_Cancel->click();
        EXPECT_FALSE(Form_Export->isVisible());
    }
}

TEST_F(ImportExportTest, TheWindowsThreadGoesOnWhileAnExportRunsAndTheExportComesThroughWhole)
{
    GeneratedCatalogue shape;
    shape.books = 3000;
    // With covers the export has images to write as well as rows.
    shape.covers = true;
    WriteGeneratedCatalogue(folder.path(QStringLiteral("vellix.mdb")), shape);
    createForms();
    Form_Export->show();
    Form_Export->CheckBox_ExportCovers->setChecked(true);
    const QString file = folder.path(QStringLiteral("all.csv"));
    prompt.fileAnswers.push_back(file);
    // A timer of the window's thread fires while the export runs, and while
    // its handler runs the export goes on: its progress comes in.
    struct Handled {
        bool fired = false, exporting = false, wentOn = false;
    } handled;
    // This handler runs on the window's thread during the export and waits up to 10000 ms for the
    // progress bar to move on by 1000, for example from 200 to at least 1200.
    QTimer::singleShot(0, [&handled] {
        handled.fired = true;
        handled.exporting = Form_Export->isExporting();
        const int at = Form_Export->ProgressBar_Export->value();
        // qWaitFor keeps processing events while it waits, so progress sent from the export can
        // arrive and update the bar.
        handled.wentOn = QTest::qWaitFor([at] { return Form_Export->ProgressBar_Export->value() >= at + 1000; }, 10000);
    });
    Form_Export->Button_Export->click();
    EXPECT_TRUE(handled.fired);
    EXPECT_TRUE(handled.exporting);
    EXPECT_TRUE(handled.wentOn);

    const QStringList messages = prompt.texts(QStringLiteral("message"));
    // The finished export reports once, with the count and the file's name.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral(" books written to \"") + QDir::toNativeSeparators(file)))
        << messages[0].toStdString();
    EXPECT_FALSE(Form_Export->isVisible());
    const std::vector<QStringList> records = ReadCsvFile(file);
    EXPECT_EQ(CsvColumn(records, ColumnHeader(QStringLiteral("Book_Title"))),
              StoredColumn(QStringLiteral("Book_Title")));
    Dataset books(CatalogueConnectionString());
    books.setCommandText(QStringLiteral("select * from Book"));
    books.open();
    int withCover = 0;
    for (; !books.eof(); books.next())
        withCover += books.fieldByName(QStringLiteral("Book_Image")).blobSize() > 0;
    EXPECT_GT(withCover, 0);
    // One cover file for each book whose image blob is not empty.
    EXPECT_EQ(static_cast<int>(FolderEntries(CoverFolderFor(file)).size()), withCover);
}

TEST_F(ImportExportTest, AFailedExportIsReportedAndTheFormStaysOpenWhileTheReportRunsAnEventLoop)
{
    startWithSample();
    // The scripted error report then runs an event loop while it is shown, as a real message box
    // would.
    prompt.errorReportRunsEventLoop = true;
    // A folder that is not there.
    const QString file = folder.path(QStringLiteral("missing/books.csv"));
    prompt.fileAnswers.push_back(file);
    bool openAfterReport = false;
    // The lambda runs inside the export form's modal loop: the failed export is reported, the form
    // is checked still open, and Cancel ends the loop.
    QTimer::singleShot(0, [&openAfterReport] {
        Form_Export->Button_Export->click();
        openAfterReport = Form_Export->isVisible();
        Form_Export->Button_Cancel->click();
    });
    action("ExportCsv1")->trigger();
    EXPECT_TRUE(openAfterReport);
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    // After a failure the status line says no file was written, and none exists.
    EXPECT_EQ(Form_Export->Label_Status->text(), QStringLiteral("The export failed; no file was written."));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(Form_Export->isVisible());
}

// ---------------------------------------------------------------- import

TEST_F(ImportExportTest, ImportShowsThePreviewTakesTheUsersMappingAndReportsBrokenLines)
{
    makeCatalogue();
    // The second argument is the parent key, as Imported under Shelf shows; the books are later
    // stored under Imported.
    const qint64 shelf = AddCategory(QStringLiteral("Shelf"), 1);
    const qint64 imported = AddCategory(QStringLiteral("Imported"), shelf);
    createForms();

    // A spreadsheet of its own shape, separated by semicolons: its "Title" is
    // a translation, the user wants the original title. Line 4 has a field
    // too few.
    const QString file = folder.path(QStringLiteral("list.csv"));
    WriteText(file, "Title;Original title;Writer;Code;Remarks\n"
                    "War and Peace;\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0 \xD0\xB8 \xD0\xBC\xD0\xB8\xD1\x80;"
                    "Leo Tolstoy;978-0-14-044793-4;\"long,\nvery long\"\n"
                    "The Odyssey;\xCE\x9F\xCE\xB4\xCF\x8D\xCF\x83\xCF\x83\xCE\xB5\xCE\xB9\xCE\xB1;Homer\n"
                    "Pippi;Pippi L\xC3\xA5ngstrump;Astrid Lindgren;;\n");
    openImport(file);
    // fullText gives the whole path, whatever the label shows when it elides it.
    EXPECT_EQ(Form_Import->Label_File->fullText(), QDir::toNativeSeparators(file));
    EXPECT_EQ(Form_Import->Label_Separator->text(), QStringLiteral("semicolon"));
    EXPECT_EQ(Form_Import->Label_Preset->text(), QStringLiteral("Other spreadsheet: choose the column for each field"));

    // The preview: the file's header and its rows as they are.
    QTableWidget* table = Form_Import->Table_Preview;
    QStringList header;
    for (int column = 0; column < table->columnCount(); ++column)
        header << table->horizontalHeaderItem(column)->text();
    EXPECT_EQ(header, QStringList({"Title", "Original title", "Writer", "Code", "Remarks"}));
    // The preview shows all three data rows, the short one included.
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("\u0412\u043e\u0439\u043d\u0430 \u0438 \u043c\u0438\u0440"));
    // In the cell the line break is shown as a space; the tooltip keeps it.
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("long, very long")); // on one line
    EXPECT_EQ(table->item(0, 4)->toolTip(), QStringLiteral("long,\nvery long"));
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("Pippi L\u00e5ngstrump"));

    // The suggestion, and the user's own choices.
    EXPECT_EQ(mapBox("Book_Title")->currentText(), QStringLiteral("Title"));
    EXPECT_TRUE(mapBox("Book_Title")->isEnabled());
    EXPECT_EQ(mapBox("Book_Title")->itemText(0), QStringLiteral("(none)"));
    choose(mapBox("Book_Title"), QStringLiteral("Original title"));
    choose(mapBox("Book_Author"), QStringLiteral("Writer"));
    choose(mapBox("Book_ISBN"), QStringLiteral("Code"));
    choose(mapBox("Book_Memo"), QStringLiteral("Remarks"));
    ASSERT_TRUE(Form_Import->Chooser_Category->pick(imported));
    EXPECT_EQ(Form_Import->Combo_CategoryColumn->currentText(), QStringLiteral("(none)"));
    // Covers come only with this program's own export, so the box is hidden for this file.
    EXPECT_FALSE(Form_Import->CheckBox_ImportCovers->isVisible()); // covers come with this program's export only

    Form_Import->Button_Import->click();
    // No prompt appears; the result is shown on the form's second page, with Import replaced by
    // Close.
    EXPECT_TRUE(prompt.shown().empty());
    ASSERT_EQ(Form_Import->Pages->currentIndex(), 1);
    // Two books stored, The Odyssey's row counted as not read.
    EXPECT_EQ(Form_Import->Label_Result->text(), QStringLiteral("2 books imported, 1 row not read."));
    const QString report = Form_Import->Text_Report->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("line 4"))) << report.toStdString();
    EXPECT_TRUE(Form_Import->Text_Report->isReadOnly());
    EXPECT_TRUE(Form_Import->Button_Close->isVisible());
    EXPECT_FALSE(Form_Import->Button_Import->isVisible());

    // Stored under the chosen category, titles from the column the user chose.
    const QString inImported = QString::number(imported);
    // Reading by category key shows both books under Imported with titles taken from the chosen
    // column.
    EXPECT_EQ(StoredColumn(QStringLiteral("Book_Title"), QStringLiteral("Book_Category_ID"), inImported),
              QStringList({QStringLiteral("\u0412\u043e\u0439\u043d\u0430 \u0438 \u043c\u0438\u0440"),
                           QStringLiteral("Pippi L\u00e5ngstrump")}));
    EXPECT_EQ(StoredColumn(QStringLiteral("Book_Category_Name"), QStringLiteral("Book_Category_ID"), inImported),
              QStringList({"Imported", "Imported"}));
    // The memo keeps its line break, and an empty field is stored as an empty text.
    EXPECT_EQ(StoredColumn(QStringLiteral("Book_Memo"), QStringLiteral("Book_Category_ID"), inImported),
              QStringList({"long,\nvery long", ""}));

    // The main window shows the category the books went to, and them.
    EXPECT_EQ(Form_Main->Panel_Category->TreeView_Category->selectedKey(), imported);
    QStringList shown = listedTitles();
    shown.sort();
    EXPECT_EQ(shown, QStringList({QStringLiteral("Pippi L\u00e5ngstrump"),
                                  QStringLiteral("\u0412\u043e\u0439\u043d\u0430 \u0438 \u043c\u0438\u0440")}));

    Form_Import->Button_Close->click();
    EXPECT_FALSE(Form_Import->isVisible());
}

TEST_F(ImportExportTest, TheFormRecognisesEachKindOfFileFromItsHeader)
{
    startWithSample();
    // This program's own export, with its covers and without.
    const QString own = folder.path(QStringLiteral("own.csv"));
    const QString ownBare = folder.path(QStringLiteral("bare.csv"));
    // Two files written by the export itself, one with a cover folder and one without.
    for (const auto& [file, covers] : {std::pair{own, true}, std::pair{ownBare, false}}) {
        ExportRequest request;
        request.csvPath = file;
        request.covers = covers;
        ExportBooks(CatalogueConnectionString(), request);
    }

    const QString site = folder.path(QStringLiteral("site.csv"));
    // A reading site's export, with ISBNs written as ="..." and shelves in a column of their own.
    WriteText(site, "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,"
                    "Publisher,Binding,Number of Pages,Year Published,Original Publication Year,Date Read,"
                    "Date Added,Bookshelves,Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,"
                    "Private Notes,Read Count,Owned Copies\n"
                    "7,Dune,Frank Herbert,\"Herbert, Frank\",,=\"0441013597\",=\"9780441013593\",4,4.25,Ace,"
                    "Paperback,604,2005,1965,2020/01/02,2019/12/01,\"classics, read\",\"classics (#1), read (#9)\","
                    "read,,,,1,0\n");
    const QString tabs = folder.path(QStringLiteral("tabs.txt"));
    // A UTF-8 byte order mark comes before the header, and the fields are separated by tabs.
    WriteText(tabs, "\xEF\xBB\xBFName\tAuthor\tShelf\nA Book\tSomebody\tAttic\n");

    struct Case {
        QString file;
        const char* separator;
        const char* preset;
        bool mappingOpen;
        const char* categoryColumn;
        bool coversShown, coversOpen;
    };
    // The program's export keeps the mapping editable and maps categories from Category Path,
    // offering covers only when the folder was written; the reading site's export locks the
    // mapping and uses Bookshelves; an unknown file leaves the category column unset.
    const Case cases[] = {
        {own, "comma", "This program's export", true, "Category Path", true, true},
        {ownBare, "comma", "This program's export", true, "Category Path", true, false},
        {site, "comma", "Reading-site library export", false, "Bookshelves", false, false},
        {tabs, "tab", "Other spreadsheet: choose the column for each field", true, "(none)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        openImport(c.file);
        EXPECT_EQ(Form_Import->Label_Separator->text(), QLatin1String(c.separator));
        EXPECT_EQ(Form_Import->Label_Preset->text(), QLatin1String(c.preset));
        // Every mapping box is enabled or disabled together, as the case says.
        for (const auto& [field, box] : Form_Import->Map)
            EXPECT_EQ(box->isEnabled(), c.mappingOpen) << field.toStdString();
        EXPECT_EQ(Form_Import->Combo_CategoryColumn->currentText(), QLatin1String(c.categoryColumn));
        EXPECT_EQ(Form_Import->CheckBox_ImportCovers->isVisible(), c.coversShown);
        EXPECT_EQ(Form_Import->CheckBox_ImportCovers->isEnabled(), c.coversOpen);
        // The mapping the form would use takes covers exactly when the box is enabled.
        EXPECT_EQ(Form_Import->mapping().covers, c.coversOpen);
        // The form's preset is the one SuggestedMapping gives for a preview read straight from the
        // file.
        EXPECT_EQ(Form_Import->mapping().preset, SuggestedMapping(ReadCsvPreview(c.file)).preset);
        Form_Import->Button_Cancel->click();
        EXPECT_FALSE(Form_Import->isVisible());
    }
    // Only Cancel was pressed, so the sample still has 12 books.
    EXPECT_EQ(StoredColumn(QStringLiteral("Book_Title")).size(), 12); // nothing imported
}

TEST_F(ImportExportTest, ARoundTripThroughBothFormsIntoAnEmptyCatalogueGivesTheSameBooksAndTree)
{
    // Written from the sample catalogue...
    const QString file = folder.path(QStringLiteral("books.csv"));
    // The source catalogue is kept in its own folder, apart from the catalogue the form will
    // import into.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("source")));
    const QString source = folder.path(QStringLiteral("source/vellix.mdb"));
    WriteSampleCatalogue(source);
    ExportRequest request;
    request.csvPath = file;
    request.covers = true;
    // Exported straight through ExportBooks, with covers; all 12 sample books are written.
    ASSERT_EQ(ExportBooks(ConnectionStringFor(source), request).books, 12);
    // ... and read into an empty one through the form.
    startEmpty();
    openImport(file);
    Form_Import->Button_Import->click();
    EXPECT_TRUE(prompt.shown().empty());
    // A file from this program's export needs no mapping, so Import can be pressed as it opens.
    EXPECT_EQ(Form_Import->Label_Result->text(), QStringLiteral("12 books imported."));
    Form_Import->Button_Close->click();

    // The tree is laid out again and shown; the whole catalogue is listed.
    const CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
    // The import rebuilds categories from the books, so a category with no books is not made
    // again.
    EXPECT_EQ(tree->nodeCount(), 8); // the root and the sample's categories but its empty "Poetry"
    // The root, key 1, ends up selected, so all 12 books are listed.
    EXPECT_EQ(tree->selectedKey(), 1);
    EXPECT_EQ(list()->rowCount(), 12);
    EXPECT_EQ(tree->textOf(tree->parentOf(categoryNamed(QStringLiteral("Mystery")))), QStringLiteral("Fiction"));
    Dataset covers(CatalogueConnectionString());
    covers.setCommandText(QStringLiteral("select * from Book"));
    covers.open();
    int withCover = 0;
    for (; !covers.eof(); covers.next())
        withCover += covers.fieldByName(QStringLiteral("Book_Image")).blobSize() > 0;
    // Every cover file was read back into a book image.
    EXPECT_EQ(withCover, static_cast<int>(FolderEntries(CoverFolderFor(file)).size()));
}

// The headline of the report and the report below it write their numbers
// alike, in the user's way.
TEST_F(ImportExportTest, TheReportAndItsHeadlineWriteNumbersAlike)
{
    // The destructor puts the saved locale back when the test ends, even after a failed assertion
    // returns early.
    struct LocaleBack {
        QLocale saved;
        ~LocaleBack() { QLocale::setDefault(saved); }
    } back;
    // The United States locale writes grouped thousands with a comma, so 1001 is shown as "1,001".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    startEmpty();
    QByteArray rows = "Title,Author\n";
    for (int book = 1; book <= 1001; ++book)
        rows += "Book " + QByteArray::number(book) + ",A\n";
    rows += "Short\n"; // line 1,003
    const QString file = folder.path(QStringLiteral("many.csv"));
    WriteText(file, rows);
    openImport(file);
    Form_Import->Button_Import->click();
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(Form_Import->Label_Result->text(), QStringLiteral("1,001 books imported, 1 row not read."));
    const QString report = Form_Import->Text_Report->toPlainText();
    EXPECT_TRUE(report.startsWith(QStringLiteral("1,001 books imported.\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("  line 1,003: has 1 field, the header has 2"))) << report.toStdString();
    Form_Import->Button_Close->click();
}

TEST_F(ImportExportTest, DuplicatesAreSkippedOrImportedAsChosen)
{
    makeCatalogue();
    // The held book is stored under a ten-digit ISBN that the file gives again in thirteen-digit
    // form.
    AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Held")},
             {QStringLiteral("Book_ISBN"), QStringLiteral("0-306-40615-2")},
             {QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
             {QStringLiteral("Book_Category_Name"), QStringLiteral("All Category")}});
    createForms();
    // The held book under its thirteen-digit ISBN, and a new one.
    const QString file = folder.path(QStringLiteral("again.csv"));
    // The first row should match the held book and the second, with no ISBN, never can.
    WriteText(file, "Title,ISBN\nHeld again,9780306406157\nNew,\n");

    struct Case {
        QRadioButton* TForm_Import::*choice;
        const char* result;
        int books;
    };
    // Skipping stores only "New", making two books; importing duplicates then adds both rows,
    // making 2 + 2 = 4.
    const Case cases[] = {
        {&TForm_Import::RadioButton_SkipDuplicates, "1 book imported, 1 duplicate skipped.", 2},
        {&TForm_Import::RadioButton_ImportDuplicates, "2 books imported.", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        openImport(file);
        // Each opening starts on skipping duplicates.
        EXPECT_TRUE(Form_Import->RadioButton_SkipDuplicates->isChecked());
        (Form_Import->*c.choice)->click();
        Form_Import->Button_Import->click();

        EXPECT_EQ(Form_Import->Label_Result->text(), QLatin1String(c.result))
            << Form_Import->Text_Report->toPlainText().toStdString();
        Form_Import->Button_Close->click();
        EXPECT_EQ(StoredColumn(QStringLiteral("Book_Title")).size(), c.books);
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(ImportExportTest, CategoriesFromAColumnAreMadeUnderTheChosenOneAndShown)
{
    makeCatalogue();
    const qint64 shelf = AddCategory(QStringLiteral("Shelf"), 1);
    createForms();
    const QString file = folder.path(QStringLiteral("rooms.csv"));
    // Attic occurs twice but is made once; the fourth row has no room and so goes into the chosen
    // category itself.
    WriteText(file, "Title,Room\nOne,Attic\nTwo,Cellar\nThree,Attic\nFour,\n");
    openImport(file);
    choose(Form_Import->Combo_CategoryColumn, QStringLiteral("Room"));
    ASSERT_TRUE(Form_Import->Chooser_Category->pick(shelf));
    Form_Import->Button_Import->click();
    EXPECT_EQ(Form_Import->Label_Result->text(), QStringLiteral("4 books imported."));
    Form_Import->Button_Close->click();

    const CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
    QStringList under;
    for (qint64 key : tree->childrenOf(shelf))
        under << tree->textOf(key);
    // The column's categories are made under Shelf, the category chosen in the form.
    EXPECT_EQ(under, QStringList({"Attic", "Cellar"}));
    EXPECT_EQ(tree->selectedKey(), shelf);
    QStringList shown = listedTitles();
    shown.sort();
    EXPECT_EQ(shown, QStringList({"Four", "One", "Three", "Two"}));
    // The book with an empty Room is stored under Shelf.
    EXPECT_EQ(StoredColumn(QStringLiteral("Book_Category_Name"), QStringLiteral("Book_Title"), QStringLiteral("Four")),
              QStringList({"Shelf"}));
    EXPECT_TRUE(prompt.shown().empty());
}

// The report names the books skipped as there already (one the catalogue
// had, one the file had on an earlier line), and the books a reading site's
// export brought in without a reading state, by their shelves.
TEST_F(ImportExportTest, TheReportNamesTheBooksSkippedAndTheShelvesThatGaveNoReadingState)
{
    makeCatalogue();
    AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Held")},
             {QStringLiteral("Book_Author"), QStringLiteral("Someone")},
             {QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
             {QStringLiteral("Book_Category_Name"), QStringLiteral("All Category")}});
    createForms();
    const QString file = folder.path(QStringLiteral("site.csv"));
    WriteText(file, "Book Id,Title,Author,ISBN,ISBN13,Exclusive Shelf\n"
                    "1,Held,Someone,,,read\n" // 2: in the catalogue
                    "2,Tea Shelf,B,,,owned\n" // 3
                    "3,Tea Shelf,B,,,owned\n" // 4: as line 3
                    "4,Kept,C,,,to-read\n"    // 5
                    "5,Lent,D,,,lent\n"       // 6
                    "6,Loose,E,,,\n"          // 7: no shelf
                    "7,Second,F,,,owned\n");  // 8
    openImport(file);
    EXPECT_EQ(Form_Import->Label_Preset->text(), QStringLiteral("Reading-site library export"));
    Form_Import->Button_Import->click();
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(Form_Import->Label_Result->text(), QStringLiteral("5 books imported, 2 duplicates skipped."));
    const QString report = Form_Import->Text_Report->toPlainText();
    EXPECT_TRUE(report.startsWith(QStringLiteral(
        "5 books imported.\n"
        "2 rows skipped: the books are already in the catalogue.\n"
        "  line 2: \"Held\" by Someone\n"
        "  line 4: \"Tea Shelf\" by B (the same book as line 3)\n"
        "4 books on shelves other than read, currently-reading and to-read were imported without a reading "
        "state: owned (2), lent (1), no shelf (1).\n")))
        << report.toStdString();
    Form_Import->Button_Close->click();
    // A to-read shelf gives the stored value "UnRead".
    EXPECT_EQ(StoredColumn(QStringLiteral("Book_IsReaded"), QStringLiteral("Book_Title"), QStringLiteral("Kept")),
              QStringList{QStringLiteral("UnRead")});
}

// A category typed into the form is made in the chosen one (or found there),
// the books go into it, and the window's tree shows it with its books listed.
TEST_F(ImportExportTest, ANewCategoryTypedInTheFormIsMadeInTheChosenOneAndShown)
{
    makeCatalogue();
    const qint64 shelf = AddCategory(QStringLiteral("Shelf"), 1);
    const qint64 attic = AddCategory(QStringLiteral("Attic"), shelf);
    createForms();
    const QString file = folder.path(QStringLiteral("rooms.csv"));
    // Each case imports the same two rows, so the books add up from case to case.
    WriteText(file, "Title,Room\nOne,Box\nTwo,\n");

    struct Case {
        const char* typed;
        bool roomColumn;
        const char* made; // the report's new categories; "" none
        const char* listedUnder;
        QStringList listed;
    };
    // Typed text is trimmed, so "  Poetry " makes Poetry; typed again it is found; "Attic > Trunk"
    // makes only Trunk, since Attic is already there; an empty text leaves the books in Shelf.
    const Case cases[] = {
        {"  Poetry ", false, "New categories: Shelf > Poetry", "Poetry", {"One", "Two"}},
        // There already: found, not made twice; the column's categories go below it.
        {"Poetry", true, "New categories: Shelf > Poetry > Box", "Poetry", {"One", "One", "Two", "Two"}},
        {"Attic > Trunk", false, "New categories: Shelf > Attic > Trunk", "Trunk", {"One", "Two"}},
        {"", false, "", "Shelf", {"One", "One", "One", "One", "Two", "Two", "Two", "Two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        openImport(file);
        // Each opening starts with the field empty.
        EXPECT_TRUE(Form_Import->Edit_NewCategory->text().isEmpty()); // each opening starts without one
        ASSERT_TRUE(Form_Import->Chooser_Category->pick(shelf));
        // NoColumnText is the box's "(none)" entry, so no column supplies categories.
        choose(Form_Import->Combo_CategoryColumn, c.roomColumn ? QStringLiteral("Room") : TForm_Import::NoColumnText());
        Form_Import->RadioButton_ImportDuplicates->click(); // the same rows each time
        // Focus and key clicks type the name the way the user would.
        Form_Import->Edit_NewCategory->setFocus();
        QTest::keyClicks(Form_Import->Edit_NewCategory, QLatin1String(c.typed));
        Form_Import->Button_Import->click();
        EXPECT_TRUE(prompt.shown().empty());
        EXPECT_EQ(Form_Import->Label_Result->text(), QStringLiteral("2 books imported."));
        const QString report = Form_Import->Text_Report->toPlainText();
        if (*c.made)
            EXPECT_TRUE(report.contains(QLatin1String(c.made))) << report.toStdString();
        else
            EXPECT_FALSE(report.contains(QStringLiteral("New categories"))) << report.toStdString();
        Form_Import->Button_Close->click();

        const CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
        // The listing covers the selected category and those below it, which is why Shelf lists
        // all eight books by the last case.
        const qint64 shown = categoryNamed(QLatin1String(c.listedUnder));
        EXPECT_EQ(tree->selectedKey(), shown);
        QStringList titles = listedTitles();
        titles.sort();
        EXPECT_EQ(titles, c.listed);
    }
    const CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
    QStringList under;
    for (qint64 key : tree->childrenOf(shelf))
        under << tree->textOf(key);
    // Poetry was made once under Shelf however many times it was typed.
    EXPECT_EQ(under, QStringList({"Attic", "Poetry"}));
    EXPECT_EQ(tree->textOf(tree->parentOf(categoryNamed(QStringLiteral("Trunk")))), QStringLiteral("Attic"));
    // Attic gained only Trunk.
    EXPECT_EQ(tree->childrenOf(attic).size(), 1u);
    // The four copies of "One" went to Poetry, Box, Trunk and Shelf, in that order.
    EXPECT_EQ(StoredColumn(QStringLiteral("Book_Category_Name"), QStringLiteral("Book_Title"), QStringLiteral("One")),
              QStringList({"Poetry", "Box", "Trunk", "Shelf"}));
}

TEST_F(ImportExportTest, CancelDuringAnImportLeavesTheCatalogueAsItWas)
{
    startWithSample();
    // Enough rows that the import reports its progress many times.
    QByteArray rows = "Title,Author\n";
    // 3000 rows make the import run long enough to be stopped; the authors repeat every 50 rows.
    for (int i = 0; i < 3000; ++i)
        rows += "Book " + QByteArray::number(i) + ",Author " + QByteArray::number(i % 50) + "\n";
    const QString file = folder.path(QStringLiteral("many.csv"));
    WriteText(file, rows);
    const QStringList titlesBefore = StoredColumn(QStringLiteral("Book_Title"));
    const QStringList listedBefore = listedTitles();

    openImport(file);
    struct During {
        bool importing = false, othersClosed = false, cancelOpen = false;
    } during;
    // The lambda runs while the import is running, checks that only Cancel is usable, then presses
    // it.
    QTimer::singleShot(0, [&during] {
        during.importing = Form_Import->isImporting();
        during.othersClosed = !Form_Import->Button_Import->isEnabled() && !Form_Import->Table_Preview->isEnabled() &&
                              !Form_Import->Map.begin()->second->isEnabled() &&
                              !Form_Import->Button_ChooseFile->isEnabled();
        during.cancelOpen = Form_Import->Button_Cancel->isEnabled();
        Form_Import->Button_Cancel->click();
    });
    Form_Import->Button_Import->click();
    EXPECT_TRUE(during.importing);
    EXPECT_TRUE(during.othersClosed);
    EXPECT_TRUE(during.cancelOpen);

    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_TRUE(Form_Import->isVisible());
    // A cancelled import goes back to the first page with its status line set, not to the results
    // page.
    EXPECT_EQ(Form_Import->Pages->currentIndex(), 0);
    EXPECT_EQ(Form_Import->Label_Status->text(),
              QStringLiteral("The import was cancelled; the catalogue is as it was."));
    EXPECT_TRUE(Form_Import->Button_Import->isEnabled());
    // Both the stored books and the window's listing are as before the import.
    EXPECT_EQ(StoredColumn(QStringLiteral("Book_Title")), titlesBefore);
    EXPECT_EQ(listedTitles(), listedBefore);
    Form_Import->Button_Cancel->click();
    EXPECT_FALSE(Form_Import->isVisible());
}

TEST_F(ImportExportTest, CancelDuringALongImportAnswersWithinATenthOfASecondAndLeavesTheCatalogueExactlyAsItWas)
{
    startWithSample();
    // Rows enough for the import to run a good while; each with an author, a
    // publisher and a category the catalogue does not have yet.
    QByteArray rows = "Title,Author,Publisher,Shelf\n";
    // 60000 rows with 500 authors, 70 publishers and 40 shelves, none of them in the sample yet.
    for (int i = 0; i < 60000; ++i)
        rows += "Book " + QByteArray::number(i) + ",Author " + QByteArray::number(i % 500) + ",Publisher " +
                QByteArray::number(i % 70) + ",Shelf " + QByteArray::number(i % 40) + "\n";
    const QString file = folder.path(QStringLiteral("long.csv"));
    WriteText(file, rows);
    const QString database = folder.path(QStringLiteral("vellix.mdb"));
    // The catalogue file's bytes, so the end can show it was not touched at all.
    const QByteArray bytesBefore = ReadWholeFile(database);
    const std::map<QString, int> rowsBefore = TableRows();
    const QStringList titlesBefore = StoredColumn(QStringLiteral("Book_Title"));

    openImport(file);
    // Shelves from the column are made as categories, so the import writes to every table.
    choose(Form_Import->Combo_CategoryColumn, QStringLiteral("Shelf"));
    // Cancel pressed once the import is well under way.
    QElapsedTimer sinceCancel;
    QString statusAtCancel;
    QTimer watch;
    // The watch checks every millisecond; the cancel happens once, when the progress bar has
    // reached 20.
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sinceCancel.isValid() || Form_Import->ProgressBar_Import->value() < 20) // 2 % of the file
            return;
        sinceCancel.start();
        Form_Import->Button_Cancel->click();
        // The status read straight after the click shows the form has taken the request.
        statusAtCancel = Form_Import->Label_Status->text();
    });
    watch.start();
    Form_Import->Button_Import->click();
    // The work has stopped and the form says so.
    const qint64 answeredMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    watch.stop();
    ASSERT_GE(answeredMs, 0) << "the import ended before it was cancelled";
    // Writes the time to the test's XML output.
    RecordProperty("cancel_answered_ms", static_cast<int>(answeredMs));
    EXPECT_EQ(statusAtCancel, QStringLiteral("Cancelling..."));
    EXPECT_LE(answeredMs, 100);
    EXPECT_EQ(Form_Import->Label_Status->text(),
              QStringLiteral("The import was cancelled; the catalogue is as it was."));
    EXPECT_FALSE(Form_Import->isImporting());
    EXPECT_FALSE(Form_Import->ProgressBar_Import->isVisible());
    EXPECT_TRUE(Form_Import->Button_Import->isEnabled());
    EXPECT_TRUE(prompt.shown().empty());

    // Byte for byte the same file, along with the same row counts and titles.
    EXPECT_TRUE(ReadWholeFile(database) == bytesBefore) << "the catalogue file changed";
    EXPECT_EQ(TableRows(), rowsBefore);
    EXPECT_EQ(StoredColumn(QStringLiteral("Book_Title")), titlesBefore);
    // No SQLite rollback journal is left beside the catalogue.
    EXPECT_FALSE(QFileInfo::exists(database + QStringLiteral("-journal")));
    Form_Import->Button_Cancel->click();
    EXPECT_FALSE(Form_Import->isVisible());
}

TEST_F(ImportExportTest, AFailureOfTheImportIsReportedOnTheWindowsThreadAndTheFormImportsAgain)
{
    startWithSample();
    QByteArray rows = "Title,Author\n";
    for (int i = 0; i < 300; ++i)
        rows += "Book " + QByteArray::number(i) + ",Author\n";
    const QString file = folder.path(QStringLiteral("refused.csv"));
    WriteText(file, rows);
    // The catalogue refuses one of the rows half-way through the import.
    SharedConnectionOf(CatalogueConnectionString())
        ->exec("CREATE TRIGGER Refuse BEFORE INSERT ON Book WHEN NEW.Book_Title = 'Book 150' "
               "BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END");
    const std::map<QString, int> rowsBefore = TableRows();

    openImport(file);
    // Set after openImport, so the open dialog there is unaffected.
    prompt.errorReportRunsEventLoop = true;
    Form_Import->Button_Import->click();
    const QStringList errors = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("refused by a trigger"))) << errors[0].toStdString();
    // take() empties the record, so the check after the second import sees only new prompts.
    prompt.take();
    EXPECT_EQ(Form_Import->Label_Status->text(), QStringLiteral("The import failed; the catalogue is as it was."));
    // The rows before the refused one were also undone; every table is as it was.
    EXPECT_EQ(TableRows(), rowsBefore);
    // The form is open and usable again: its controls, its cursor.
    EXPECT_TRUE(Form_Import->isVisible());
    EXPECT_FALSE(Form_Import->isImporting());
    EXPECT_FALSE(Form_Import->ProgressBar_Import->isVisible());
    EXPECT_TRUE(Form_Import->Button_Import->isEnabled());
    EXPECT_TRUE(Form_Import->Pages->widget(0)->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // With the trigger gone the same form imports again, and all 300 rows go in.
    SharedConnectionOf(CatalogueConnectionString())->exec("DROP TRIGGER Refuse");
    Form_Import->Button_Import->click();
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(Form_Import->Label_Result->text(), QStringLiteral("300 books imported."));
    EXPECT_EQ(TableRows().at(QStringLiteral("Book")), rowsBefore.at(QStringLiteral("Book")) + 300);
    Form_Import->Button_Close->click();
    // The window's listing shows the sample's books plus the 300 new ones.
    EXPECT_EQ(list()->rowCount(), rowsBefore.at(QStringLiteral("Book")) + 300);
}

TEST_F(ImportExportTest, AFileThatCannotBeReadIsReportedAndTheFormDoesNotAppear)
{
    startWithSample();
    prompt.errorReportRunsEventLoop = true;
    const QString empty = folder.path(QStringLiteral("empty.csv"));
    // An empty file has no header, so it cannot be read.
    WriteText(empty, "");
    prompt.fileAnswers.push_back(empty);
    // A dialog loop left waiting for a form that never appeared would not
    // return: this ends it, so that the test fails instead of hanging.
    bool stuck = false;
    QTimer rescue;
    rescue.setInterval(0);
    // The timer fires on each pass of the event loop; it waits while the form is hidden or the
    // error report is shown, and rejects a form left open after that.
    QObject::connect(&rescue, &QTimer::timeout, [this, &stuck, &rescue] {
        if (!Form_Import->isVisible() || prompt.inErrorReport())
            return;
        stuck = true;
        rescue.stop();
        Form_Import->reject();
    });
    rescue.start();
    action("ImportCsv1")->trigger();
    rescue.stop();
    EXPECT_FALSE(stuck);
    EXPECT_FALSE(Form_Import->isVisible());
    const std::vector<ScriptedPrompt::Shown> shown = prompt.take();
    // The open dialog, then the error about the file; no form.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, QStringLiteral("open"));
    EXPECT_EQ(shown[1].kind, QStringLiteral("error"));

    // Inside the form, another file that cannot be read keeps the one shown.
    prompt.errorReportRunsEventLoop = false;
    const QString good = folder.path(QStringLiteral("good.csv"));
    WriteText(good, "Title\nKept\n");
    openImport(good);
    prompt.fileAnswers.push_back(empty);
    // The empty file is reported and the form keeps the good file, its label and its preview.
    Form_Import->Button_ChooseFile->click();
    EXPECT_EQ(prompt.texts(QStringLiteral("error")).size(), 1);
    prompt.take();
    EXPECT_EQ(Form_Import->fileName(), good);
    EXPECT_EQ(Form_Import->Label_File->fullText(), QDir::toNativeSeparators(good));
    EXPECT_EQ(Form_Import->Table_Preview->item(0, 0)->text(), QStringLiteral("Kept"));
    Form_Import->Button_Cancel->click();
}

// ---------------------------------------------------------------- both forms

TEST_F(ImportExportTest, BothFormsShowTheirTextsWhole)
{
    startWithSample();
    const QString file = folder.path(QStringLiteral("wide.csv"));
    // Twelve columns and a long title give the preview more than it has room for.
    WriteText(file, "Title,Author,Publisher,ISBN,Pages,Language,Price,Date Published,Notes,Rating,Shelf,Extra\n"
                    "A title long enough to need more room than its column gives it,Someone,Somewhere,,,,,,,,,\n");
    // Only the import form asks for a file; the export form asks nothing when shown.
    prompt.fileAnswers.push_back(file);
    for (QDialog* dialog : {static_cast<QDialog*>(Form_Export), static_cast<QDialog*>(Form_Import)}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->show();
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Tomekeep"));
        const auto* band = dialog->findChild<HeaderBand*>(QStringLiteral("Header"));
        ASSERT_TRUE(band);
        // The header band gets at least its preferred width.
        EXPECT_GE(band->width(), band->sizeHint().width());
        ExpectNothingClipped(dialog, true);
        dialog->reject();
    }
    // The single prompt is the import form's open dialog.
    EXPECT_EQ(prompt.take().size(), 1u);
}

TEST_F(ImportExportTest, AnExportOntoTheCatalogueIsRefusedAndTheCatalogueStaysOpen)
{
    startWithSample();
    const QString database = folder.path(QStringLiteral("vellix.mdb"));
    const QString link = folder.path(QStringLiteral("books.csv"));
    // The link points at the catalogue file under another name; symlink returns zero on success.
    ASSERT_EQ(::symlink(database.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    const QByteArray before = ReadWholeFile(database);
    const int rows = list()->rowCount();
    // The user chose the name and answered the dialog's "replace?" with Yes.
    for (const QString& target : {database, link}) {
        SCOPED_TRACE(target.toStdString());
        prompt.fileAnswers.push_back(target);
        // Runs inside the export form's modal loop: the export is refused and reported, and Cancel
        // ends the loop.
        QTimer::singleShot(0, [] {
            Form_Export->Button_Export->click();
            Form_Export->Button_Cancel->click();
        });
        action("ExportCsv1")->trigger();
        const QStringList errors = prompt.texts(QStringLiteral("error"));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("is the catalogue itself"))) << errors[0].toStdString();
        prompt.take();
        // The refused export wrote nothing into the catalogue, by either name.
        EXPECT_EQ(ReadWholeFile(database), before);
        // The link is still a link, not replaced by a file.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    // The window goes on with its catalogue.
    clickCategory(kRootCategoryId);
    EXPECT_EQ(list()->rowCount(), rows);
}
