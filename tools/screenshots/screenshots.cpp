// Renders every window of the catalogue off screen, filled from the sample
// catalogue, into PNG files for the README and the user guide.
// Usage: take_screenshots [FOLDER]   (default: docs/screenshots)
// Run it again whenever a window changes.

#include "about/aboutform.h"
#include "app/forms.h"
#include "auto_backup/autobackupform.h"
#include "book_editor/editbookform.h"
#include "book_editor/newbookform.h"
#include "bulk_edit/bulkeditform.h"
#include "catalogue_writer/catalogue_writer.h"
#include "category_editor/editcategoryform.h"
#include "category_editor/newcategoryform.h"
#include "common/prompt.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "database/vocabularies.h"
#include "import_export/exportform.h"
#include "import_export/importform.h"
#include "loans/lendform.h"
#include "loans/loansform.h"
#include "main_window/book_list_panel.h"
#include "main_window/category_panel.h"
#include "main_window/category_tree.h"
#include "main_window/cover_shelf.h"
#include "main_window/mainform.h"
#include "main_window/view_book_panel.h"
#include "reference_lists/authorform.h"
#include "reference_lists/friendform.h"
#include "reference_lists/publisherform.h"
#include "search_stats/searchform.h"
#include "search_stats/statform.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

namespace {

// Nothing may ask or report while the pictures are taken: any such prompt is
// a fault of this run; it is printed and the run ends in failure.
class NoPrompts final : public Prompt {
public:
    int count = 0;
    // The one file the next open dialog answers with (the import form's).
    std::optional<QString> nextOpen;
    void note(const QString& what)
    {
        ++count;
        QTextStream(stderr) << "screenshots: unexpected " << what << "\n";
    }
    void errorReport(const QString&, const QString& text) override { note(QStringLiteral("error: ") + text); }
    void messageBox(const QString&, const QString& text) override { note(QStringLiteral("message: ") + text); }
    bool warningQuestion(const QString&, const QString& text, Default) override
    {
        note(QStringLiteral("question: ") + text);
        return false;
    }
    std::optional<QString> openFileName(const FileDialogRequest&) override
    {
        if (nextOpen)
            return std::exchange(nextOpen, std::nullopt);
        note(QStringLiteral("open dialog"));
        return std::nullopt;
    }
    std::optional<QString> saveFileName(const FileDialogRequest&) override
    {
        note(QStringLiteral("save dialog"));
        return std::nullopt;
    }
    void openDocument(const QString& what) override { note(QStringLiteral("open ") + what); }
    void startProgram(const QString& what) override { note(QStringLiteral("start ") + what); }
};

// A dark theme's palette, to look at a window in.
QPalette DarkPalette()
{
    QPalette dark;
    for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(0x2b, 0x2b, 0x2b)},
                                       {QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8)},
                                       {QPalette::Base, QColor(0x1e, 0x1e, 0x1e)},
                                       {QPalette::AlternateBase, QColor(0x26, 0x26, 0x26)},
                                       {QPalette::Text, QColor(0xe8, 0xe8, 0xe8)},
                                       {QPalette::Button, QColor(0x33, 0x33, 0x33)},
                                       {QPalette::ButtonText, QColor(0xe8, 0xe8, 0xe8)},
                                       {QPalette::Highlight, QColor(0x3d, 0x7a, 0xc8)},
                                       {QPalette::HighlightedText, QColor(0xff, 0xff, 0xff)},
                                       {QPalette::Mid, QColor(0x55, 0x55, 0x55)}})
        dark.setColor(role, colour);
    return dark;
}

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

bool Save(QWidget* window, const QString& folder, const QString& name)
{
    Settle();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << path << "\n";
    return true;
}

// A dialog as it looks when its command opens it: shown (which resets it),
// captured, hidden again.
bool SaveDialog(QWidget* dialog, const QString& folder, const QString& name)
{
    dialog->show();
    dialog->activateWindow();
    const bool saved = Save(dialog, folder, name);
    dialog->hide();
    return saved;
}

// A spreadsheet as people keep one: a dozen columns, titles in several
// scripts, long notes, one line that lost a field.
QByteArray SpreadsheetSample()
{
    return QByteArrayLiteral(
        "Title;Original Title;Author;Translator;Publisher;Year;ISBN;Pages;Language;Shelf;Price;Notes\n"
        "War and Peace;\xD0\x92\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0 \xD0\xB8 \xD0\xBC\xD0\xB8\xD1\x80;"
        "Leo Tolstoy;Louise and Aylmer Maude;Oxford World's Classics;2010;978-0-19-923276-5;1392;English;"
        "Classics;14,99;\"The Maude translation, with the original notes and a long introduction; "
        "bought second-hand, the spine is cracked\"\n"
        "The Odyssey;\xCE\x9F\xCE\xB4\xCF\x8D\xCF\x83\xCF\x83\xCE\xB5\xCE\xB9\xCE\xB1;Homer;Emily Wilson;"
        "W. W. Norton;2018;978-0-393-08905-9;592;English;Classics;19,95;Verse translation\n"
        "Pippi Longstocking;Pippi L\xC3\xA5ngstrump;Astrid Lindgren;Tiina Nunnally;Oxford;2020;978-0-19-277588-6;"
        "208;English;Children;8,99;\"Read aloud, chapter by chapter\"\n"
        "Der Zauberberg;Der Zauberberg;Thomas Mann;;S. Fischer;1924;978-3-10-048176-2;1008;German;Novels;28,00;"
        "\"Ausgabe in zwei B\xC3\xA4nden\"\n"
        "Cien a\xC3\xB1os de soledad;Cien a\xC3\xB1os de soledad;Gabriel Garc\xC3\xAD"
        "a M\xC3\xA1rquez;;"
        "Sudamericana;1967;978-84-376-0494-7;471;Spanish;Novels;12,50;\n"
        "Le Petit Prince;Le Petit Prince;Antoine de Saint-Exup\xC3\xA9ry;;Gallimard;1943;978-2-07-061275-8;96;"
        "French;Children;7,20;Gift\n"
        "Lost a field;;Somebody\n"
        "The Master and Margarita;\xD0\x9C\xD0\xB0\xD1\x81\xD1\x82\xD0\xB5\xD1\x80 \xD0\xB8 "
        "\xD0\x9C\xD0\xB0\xD1\x80\xD0\xB3\xD0\xB0\xD1\x80\xD0\xB8\xD1\x82\xD0\xB0;Mikhail Bulgakov;"
        "Michael Glenny;Vintage;2004;978-0-09-954024-4;412;English;Novels;10,99;\n");
}

// A reading site's library export in its documented shape.
QByteArray ReadingSiteSample()
{
    return QByteArrayLiteral(
        "Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,Publisher,"
        "Binding,Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,Bookshelves,"
        "Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,Read Count,Owned Copies\n"
        "4671,The Great Gatsby,F. Scott Fitzgerald,\"Fitzgerald, F. Scott\",,=\"0743273567\",=\"9780743273565\",4,"
        "3.93,Scribner,Paperback,180,2004,1925,2021/03/14,2021/01/02,\"classics, read\",\"classics (#3), read (#12)\","
        "read,\"Better the second time.\",,,2,1\n"
        "2657,To Kill a Mockingbird,Harper Lee,\"Lee, Harper\",,=\"0060935464\",=\"9780060935467\",5,4.27,"
        "Harper Perennial,Paperback,324,2006,1960,,2022/06/30,\"classics, to-read\",\"classics (#4), to-read (#1)\","
        "to-read,,,,0,0\n"
        "5107,The Catcher in the Rye,J.D. Salinger,\"Salinger, J.D.\",,=\"\",=\"\",0,3.80,\"Little, Brown\",Paperback,"
        "277,2001,1951,,2023/11/05,currently-reading,currently-reading (#2),currently-reading,,,,0,1\n");
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings and data stay out of it, both ways.
    const QTemporaryDir settings;
    const QTemporaryDir data;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tomekeep"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tomekeep.png")));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "cannot create " << folder << "\n";
        return 1;
    }

    const QTemporaryDir programs;
    if (!programs.isValid())
        return 1;
    NoPrompts prompts;
    SetPrompt(&prompts);
    int failed = 0;
    try {
        SetProgramFolder(programs.path());
        WriteSampleCatalogue(ProgramPath(QStringLiteral("vellix.mdb")));
        CreateForms();
        Form_Main->resize(1180, 760);
        Form_Main->show();
        Form_Main->activateWindow();
        Settle();
        // The whole collection in columns, the first book selected.
        Form_Main->ToolButton_DetailsClick();
        Form_Main->Panel_Book->ListView_Book->selectRow(0);
        failed += !Save(Form_Main, folder, QStringLiteral("main_window"));
        // The same in a dark palette, a lent book selected: the loan fields
        // and the category caption take their colours from the palette.
        {
            Form_Main->setPalette(DarkPalette());
            BookListView* books = Form_Main->Panel_Book->ListView_Book;
            for (int row = 0; row < books->rowCount(); ++row)
                if (books->text(row, ColOnloan) == QLatin1String(kLoanOut)) {
                    books->selectOnly(row);
                    break;
                }
            failed += !Save(Form_Main, folder, QStringLiteral("main_window_dark"));
            Form_Main->setPalette(QPalette());
            books->selectOnly(0);
        }
        // Finding as you type: the books of one publisher.
        auto* filter = Form_Main->findChild<QLineEdit*>(QStringLiteral("Edit_Filter"));
        filter->setText(QStringLiteral("quillstone"));
        Settle();
        failed += !Save(Form_Main, folder, QStringLiteral("main_window_filtered"));
        filter->clear();
        Settle();
        // The same books as covers, once every cover on show has come; a
        // lent book selected.
        Form_Main->ToolButton_BigiconClick();
        Form_Main->Panel_Book->ListView_Book->selectRow(1);
        Settle();
        failed += !QTest::qWaitFor([] { return Form_Main->Panel_Book->Covers()->pendingCount() == 0; }) ||
                  !Save(Form_Main, folder, QStringLiteral("main_window_big_icon"));
        Form_Main->ToolButton_DetailsClick();
        // The list on paper: the print preview, with covers.
        {
            QAction* covers = Form_Main->findChild<QAction*>(QStringLiteral("PrintCovers1"));
            covers->setChecked(true);
            bool saved = false;
            QTimer::singleShot(0, [&] {
                if (auto* preview = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    preview->resize(1000, 760);
                    saved = Save(preview, folder, QStringLiteral("print_preview"));
                    preview->reject();
                }
            });
            Form_Main->Print1Click();
            covers->setChecked(false);
            failed += !saved;
        }

        failed += !SaveDialog(Form_NewBook, folder, QStringLiteral("new_book"));
        failed += !SaveDialog(Form_EditBook, folder, QStringLiteral("edit_book"));
        // The ISBN hint: a number whose check digit is wrong.
        Form_NewBook->show();
        Form_NewBook->NewBook_Title->setText(QStringLiteral("War and Peace"));
        Form_NewBook->NewBook_ISBN->setText(QStringLiteral("978-0-19-923276-4"));
        failed += !Save(Form_NewBook, folder, QStringLiteral("new_book_isbn"));
        Form_NewBook->hide();
        // The category commands work on the tree's selected category.
        Form_Main->Panel_Category->TreeView_Category->setFocus();
        failed += !SaveDialog(Form_NewCategory, folder, QStringLiteral("new_category"));
        failed += !SaveDialog(Form_EditCategory, folder, QStringLiteral("edit_category"));
        failed += !SaveDialog(Form_Publisher, folder, QStringLiteral("publisher"));
        failed += !SaveDialog(Form_Author, folder, QStringLiteral("author"));
        failed += !SaveDialog(Form_Friend, folder, QStringLiteral("friend"));
        // The loans, on the day the sample's oldest loan is overdue and its
        // newest not; in a light and in a dark palette.
        Form_Loans->FixedToday = QDate(2026, 7, 1);
        Form_Loans->show();
        Form_Loans->ListView_LentOut->setCurrentIndex(Form_Loans->ListView_LentOut->model()->index(0, 0));
        failed += !Save(Form_Loans, folder, QStringLiteral("loans"));
        Form_Loans->hide();
        {
            const QPalette light = QApplication::palette();
            QApplication::setPalette(DarkPalette());
            Form_Loans->show();
            failed += !Save(Form_Loans, folder, QStringLiteral("loans_dark"));
            Form_Loans->hide();
            QApplication::setPalette(light);
        }
        // Lending the book selected in the list.
        Form_Lend->BookId = Form_Main->SelectedBookId();
        failed += !SaveDialog(Form_Lend, folder, QStringLiteral("lend"));
        // Several books at once: a new author typed, a reading state picked.
        Form_BulkEdit->BookIds = Form_Main->ListedBookIds();
        Form_BulkEdit->show();
        QTest::keyClicks(Form_BulkEdit->BulkEdit_Author->lineEdit(), QStringLiteral("Ursula K. Le Guin"));
        Form_BulkEdit->BulkEdit_IsReaded->setCurrentIndex(1);
        failed += !Save(Form_BulkEdit, folder, QStringLiteral("bulk_edit"));
        Form_BulkEdit->hide();
        failed += !SaveDialog(Form_AutoBackup, folder, QStringLiteral("auto_backup"));
        failed += !SaveDialog(Form_Search, folder, QStringLiteral("search"));
        // The statistics, each tab once its count has come in; in a light
        // and in a dark palette.
        {
            const QPalette light = QApplication::palette();
            for (const bool darkened : {false, true}) {
                QApplication::setPalette(darkened ? DarkPalette() : light);
                const QString suffix = darkened ? QStringLiteral("_dark") : QString();
                Form_Stat->PageControl_Stat->setCurrentWidget(Form_Stat->TabSheet_HowMany);
                Form_Stat->show();
                Form_Stat->activateWindow();
                for (const auto& [tab, name] : {std::pair{Form_Stat->TabSheet_HowMany, "statistics"},
                                                {Form_Stat->TabSheet_HowMuch, "statistics_how_much"},
                                                {Form_Stat->TabSheet_Onloan, "statistics_onloan"}}) {
                    Form_Stat->PageControl_Stat->setCurrentWidget(tab);
                    const bool counted = QTest::qWaitFor([] { return !Form_Stat->isCounting(); });
                    failed += !counted || !Save(Form_Stat, folder, QLatin1String(name) + suffix);
                }
                Form_Stat->hide();
            }
            Form_Stat->PageControl_Stat->setCurrentWidget(Form_Stat->TabSheet_HowMany);
            QApplication::setPalette(light);
        }
        failed += !SaveDialog(Form_About, folder, QStringLiteral("about"));
        failed += !SaveDialog(Form_Export, folder, QStringLiteral("export"));
        // The import form on a spreadsheet, then its report.
        const QString sheet = ProgramPath(QStringLiteral("my books.csv"));
        WriteWholeFile(sheet, SpreadsheetSample());
        prompts.nextOpen = sheet;
        Form_Import->show();
        failed += !Save(Form_Import, folder, QStringLiteral("import"));
        Form_Import->Button_Import->click();
        failed += !Save(Form_Import, folder, QStringLiteral("import_report"));
        Form_Import->hide();
        // A reading site's library export: its columns are read as it lays them out.
        const QString site = ProgramPath(QStringLiteral("library_export.csv"));
        WriteWholeFile(site, ReadingSiteSample());
        prompts.nextOpen = site;
        Form_Import->show();
        failed += !Save(Form_Import, folder, QStringLiteral("import_reading_site"));
        Form_Import->hide();
        DestroyForms();
    } catch (const std::exception& error) {
        QTextStream(stderr) << "screenshots: " << error.what() << "\n";
        failed = 1;
    }
    SetPrompt(nullptr);
    return failed == 0 && prompts.count == 0 ? 0 : 1;
}
