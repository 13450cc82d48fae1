// Renders every window of the catalogue off screen, filled from the sample
// catalogue, into PNG files for the README and the user guide.
// Usage: take_screenshots [FOLDER]   (default: docs/screenshots)
// Run it again whenever a window changes.

#include "app/forms.h"
#include "app/prompt.h"
#include "book_editor/editbookform.h"
#include "book_editor/newbookform.h"
#include "catalogue_writer/catalogue_writer.h"
#include "category_editor/editcategoryform.h"
#include "category_editor/newcategoryform.h"
#include "database/program_folder.h"
#include "main_window/category_tree.h"
#include "main_window/mainform.h"
#include "reference_lists/authorform.h"
#include "reference_lists/friendform.h"
#include "reference_lists/publisherform.h"
#include "search_stats/aboutform.h"
#include "search_stats/searchform.h"
#include "search_stats/statform.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <exception>

namespace {

// Nothing may ask or report while the pictures are taken: any such prompt is
// a fault of this run; it is printed and the run ends in failure.
class NoPrompts final : public Prompt {
public:
    int count = 0;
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

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings stay out of it, both ways.
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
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
        Form_Main->ListView_Book->selectRow(0);
        failed += !Save(Form_Main, folder, QStringLiteral("main_window"));

        failed += !SaveDialog(Form_NewBook, folder, QStringLiteral("new_book"));
        failed += !SaveDialog(Form_EditBook, folder, QStringLiteral("edit_book"));
        // The category commands work on the tree's selected category.
        Form_Main->TreeView_Category->setFocus();
        failed += !SaveDialog(Form_NewCategory, folder, QStringLiteral("new_category"));
        failed += !SaveDialog(Form_EditCategory, folder, QStringLiteral("edit_category"));
        failed += !SaveDialog(Form_Publisher, folder, QStringLiteral("publisher"));
        failed += !SaveDialog(Form_Author, folder, QStringLiteral("author"));
        failed += !SaveDialog(Form_Friend, folder, QStringLiteral("friend"));
        failed += !SaveDialog(Form_Search, folder, QStringLiteral("search"));
        failed += !SaveDialog(Form_Stat, folder, QStringLiteral("statistics"));
        failed += !SaveDialog(Form_About, folder, QStringLiteral("about"));
        DestroyForms();
    } catch (const std::exception& error) {
        QTextStream(stderr) << "screenshots: " << error.what() << "\n";
        failed = 1;
    }
    SetPrompt(nullptr);
    return failed == 0 && prompts.count == 0 ? 0 : 1;
}
