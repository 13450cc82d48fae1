// The filter box over a listing of every book of a generated catalogue: each
// keystroke's refilter (the box's text set, the list's rows chosen anew and
// the view laid out, events processed), typed letter by letter through the
// box; next to the engine's own "like" query over the same seven columns for
// each word, as a yardstick. The first keystroke is printed apart: it is the
// one that would pay for folding the rows' texts, were they not folded as the
// list was read.
//
// bench_list_filter [books ...]     (default: 100000 1000000)

#include "bench_support.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/program_folder.h"
#include "main_window/book_list.h"
#include "main_window/book_list_panel.h"
#include "main_window/mainform.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Figures {
    double first = 0;
    double longestLater = 0;
    double engineLongest = 0;
    int shown = 0;
};

// The engine's own search for the words typed so far: every word in one of
// the seven columns, by "like".
double EngineLike(Connection& connection, const QStringList& words)
{
    QString sql = QStringLiteral("SELECT Book_ID FROM Book WHERE 1");
    for (int i = 0; i < words.size(); ++i)
        sql += QStringLiteral(" AND (Book_Title LIKE ?%1 OR Book_Author LIKE ?%1 OR Book_Publisher LIKE ?%1 OR "
                              "Book_Category_Name LIKE ?%1 OR Book_Friend LIKE ?%1 OR Book_Memo LIKE ?%1 OR "
                              "Book_ISBN LIKE ?%1)")
                   .arg(i + 1);
    QElapsedTimer timer;
    timer.start();
    Statement statement(connection, sql);
    for (int i = 0; i < words.size(); ++i)
        statement.bindText(i + 1, (QLatin1Char('%') + words[i] + QLatin1Char('%')).toUtf8());
    int rows = 0;
    while (statement.step())
        ++rows;
    return Ms(timer);
}

Figures Run(const QString& books)
{
    Figures figures;
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("vellix.mdb"));
    if (!WriteGeneratedCatalogue(path, books, QStringLiteral("2000")))
        std::exit(1);
    Form_Main = new TForm_Main;
    Form_Main->showMaximized();
    QApplication::processEvents();
    Form_Main->LoadCategoryTree();
    Form_Main->LoadAllBooks();
    QApplication::processEvents();
    auto* box = Form_Main->findChild<QLineEdit*>(QStringLiteral("Edit_Filter"));
    const BookListView* list = Form_Main->Panel_Book->ListView_Book;

    // Typed as a user would: a word, a blank, a second word; then the last
    // letters taken back one by one (a widening filter looks at every row).
    const QString typed = QStringLiteral("press 123");
    QStringList steps;
    for (int i = 1; i <= typed.size(); ++i)
        steps << typed.left(i);
    for (int i = typed.size() - 1; i >= 1; --i)
        steps << typed.left(i);
    Connection engine(path, QLatin1String(kDatabasePassword));
    bool first = true;
    for (const QString& text : steps) {
        QElapsedTimer timer;
        timer.start();
        box->setText(text);
        QApplication::processEvents();
        const double ms = Ms(timer);
        if (first)
            figures.first = ms;
        else
            figures.longestLater = std::max(figures.longestLater, ms);
        first = false;
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        figures.engineLongest = std::max(figures.engineLongest, EngineLike(engine, words));
    }
    box->setText(typed);
    QApplication::processEvents();
    figures.shown = list->rowCount();
    delete Form_Main;
    Form_Main = nullptr;
    Connection::ReleaseAllShared();
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]);
    if (sizes.isEmpty())
        sizes = {QStringLiteral("100000"), QStringLiteral("1000000")};
    for (const QString& books : sizes) {
        const Figures f = Run(books);
        const double target = books.toLongLong() >= 1000000 ? 300 : 30;
        std::printf("%s books listed, \"press 123\" typed and taken back letter by letter:\n", qPrintable(books));
        std::printf("  longest keystroke after the first: %.1f ms (target at most %.0f ms)\n", f.longestLater, target);
        std::printf("  first keystroke: %.1f ms\n", f.first);
        std::printf("  the engine's own LIKE query over the same seven columns, longest: %.1f ms\n", f.engineLongest);
        std::printf("  rows shown for \"press 123\": %d\n", f.shown);
        std::fflush(stdout);
    }
    return 0;
}
