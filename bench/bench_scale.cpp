// What a user waits for, next to what the engine itself needs for the same
// work, on generated catalogues:
//   - start-up to a filled list (compaction, category tree, every book)
//     next to scanning the list's columns plus copying the file;
//   - a click on the root, next to LoadAllBooks;
//   - a click on a category holding about 1% of the books;
//   - deleting 1,000 selected books, next to the engine deleting 1,000
//     books in one transaction;
//   - compacting a catalogue that has free pages, next to copying it;
//   - a re-sort, a three-column search and the peak memory;
//   - with covers on 20% of the books: the memory of start-up and a root
//     click next to the same catalogue without covers;
//   - a start-up that compacts the catalogue (free pages left by a large
//     deletion): the longest stall of the window's event loop, seen by a
//     10 ms timer as the longest gap between its ticks, next to the
//     compaction's own time.
//
// bench_scale                  100,000 books in 2,000 categories, every ratio
// bench_scale --scale          the table for 10,000, 100,000 and 1,000,000
//                              books (the 1,000,000-book catalogue is written
//                              once into build/bench/cache and reused)
// bench_scale --stall          the start-up stall alone, on 100,000 books
// bench_scale --one FILE       one catalogue, figures as key=value lines (used
//                              by the ones above, one process per catalogue)
// bench_scale --stall-one FILE the start-up stall on one catalogue, the same way

#include "app/forms.h"
#include "bench_support.h"
#include "common/prompt.h"
#include "database/catalogue_lock.h"
#include "database/compaction.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "main_window/book_list.h"
#include "main_window/book_list_panel.h"
#include "main_window/category_panel.h"
#include "main_window/category_tree.h"
#include "main_window/mainform.h"
#include "main_window/view_book_panel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const QString kPassword = QString::fromLatin1(kDatabasePassword);

// The engine alone: the list's ten columns of every book, into memory.
double ScanListColumns(const QString& path)
{
    Connection connection(path, kPassword);
    QElapsedTimer timer;
    timer.start();
    Statement statement(connection,
                        QStringLiteral("SELECT Book_Title, Book_Category_Name, Book_Author, Book_Publisher,"
                                       " Book_Language, Book_Price, Book_IsReaded, Book_Review, Book_Onloan,"
                                       " Book_ID FROM book"));
    std::vector<std::string> texts;
    while (statement.step())
        for (int i = 0; i < 10; ++i) {
            int length = 0;
            const char* text = statement.columnText(i, &length);
            texts.emplace_back(text, static_cast<std::size_t>(length));
        }
    return Ms(timer);
}

double CopyFileMs(const QString& from, const QString& to)
{
    QElapsedTimer timer;
    timer.start();
    CopyFileOver(from, to);
    SyncToDisk(to);
    return Ms(timer);
}

// The category whose subtree holds the share of the books closest to `share`.
qint64 CategoryHolding(const QString& path, CategoryTree* tree, double share, int books)
{
    std::map<qint64, long> own;
    {
        Connection connection(path, kPassword);
        Statement counts(connection,
                         QStringLiteral("SELECT Book_Category_ID, count(*) FROM Book GROUP BY Book_Category_ID"));
        while (counts.step())
            own[QString::fromUtf8(counts.columnBytes(0)).toLongLong()] = static_cast<long>(counts.columnInt64(1));
    }
    std::map<qint64, long> subtree;
    std::function<long(qint64)> sum = [&](qint64 key) {
        long total = own[key];
        for (const qint64 child : tree->childrenOf(key))
            total += sum(child);
        subtree[key] = total;
        return total;
    };
    sum(1);
    qint64 best = 1;
    double bestDistance = 1e18;
    for (const auto& [key, count] : subtree) {
        const double distance = std::abs(static_cast<double>(count) - share * books);
        if (key != 1 && distance < bestDistance) {
            best = key;
            bestDistance = distance;
        }
    }
    return best;
}

void Click(qint64 key)
{
    Form_Main->Panel_Category->TreeView_Category->selectKey(key);
    Form_Main->TreeView_CategoryClick();
}

// Everything measured on one catalogue, in this process.
int MeasureOne(const QString& source)
{
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("vellix.mdb"));
    CopyFileOver(source, path);
    std::map<std::string, double> figures;

    figures["scan"] = ScanListColumns(path);
    figures["copy"] = CopyFileMs(path, dir.filePath(QStringLiteral("copy.mdb")));
    QFile::remove(dir.filePath(QStringLiteral("copy.mdb")));
    Connection::ReleaseAllShared();

    // The empty program: the main window built and shown, nothing loaded.
    Form_Main = new TForm_Main;
    Form_Main->showMaximized();
    QApplication::processEvents();
    ResetPeak();
    const long emptyKb = StatusKb("VmRSS");

    QElapsedTimer timer;
    timer.start();
    Form_Main->FormCreate(); // compaction, the lock, the tree, every book
    figures["startup"] = Ms(timer);
    QApplication::processEvents();
    const int books = Form_Main->Panel_Book->ListView_Book->rowCount();
    figures["books"] = books;

    timer.restart();
    Form_Main->LoadAllBooks();
    figures["load"] = Ms(timer);

    CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
    Click(tree->childrenOf(1).front());
    timer.restart();
    Click(1);
    figures["root"] = Ms(timer);
    figures["rootRows"] = Form_Main->Panel_Book->ListView_Book->rowCount();

    // After another small category (the list it replaces is small too), and
    // after the root (the click also frees the 100,000 rows it replaces).
    const qint64 onePercent = CategoryHolding(path, tree, 0.01, books);
    Click(CategoryHolding(path, tree, 0.005, books));
    timer.restart();
    Click(onePercent);
    figures["small"] = Ms(timer);
    Click(1);
    timer.restart();
    Click(onePercent);
    figures["smallAfterRoot"] = Ms(timer);
    figures["smallRows"] = Form_Main->Panel_Book->ListView_Book->rowCount();
    figures["smallCategories"] = static_cast<double>(Form_Main->Panel_Category->CategoryIDs.size());
    Click(1);

    Form_Main->ListView_BookColumnClick(ColTitle); // sorted once, so that the next one sorts again
    timer.restart();
    Form_Main->ListView_BookColumnClick(ColTitle);
    figures["resort"] = Ms(timer);

    {
        Dataset search(CatalogueConnectionString());
        timer.restart();
        search.setCommandText(
            QStringLiteral("select * from Book where Book_Title like ?1 or Book_Author like ?1 or Book_Memo like ?1"));
        search.setParameter(1, QStringLiteral("%an%"));
        search.open();
        figures["search"] = Ms(timer);
        figures["searchRows"] = search.recordCount();
    }
    QApplication::processEvents();
    figures["peakMb"] = (StatusKb("VmHWM") - emptyKb) / 1024.0;

    // Deleting 1,000 selected books spread over the list, next to the engine
    // deleting 1,000 other books in one transaction.
    const int toDelete = std::min(1000, books / 4);
    BookListView* list = Form_Main->Panel_Book->ListView_Book;
    const int stride = std::max(1, list->rowCount() / (toDelete + 1));
    std::vector<QString> others;
    for (int i = 0; i < toDelete; ++i) {
        list->selectRow(i * stride);
        others.push_back(list->text(i * stride + stride / 2, ColId));
    }
    // The question before the deletion is answered "Yes" at once.
    struct YesToQuestions final : Prompt {
        void errorReport(const QString&, const QString& text) override
        {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
        void messageBox(const QString&, const QString&) override {}
        bool warningQuestion(const QString&, const QString&, Default) override { return true; }
        std::optional<QString> openFileName(const FileDialogRequest&) override { return std::nullopt; }
        std::optional<QString> saveFileName(const FileDialogRequest&) override { return std::nullopt; }
        void openDocument(const QString&) override {}
        void startProgram(const QString&) override {}
    } yes;
    SetPrompt(&yes);
    timer.restart();
    Form_Main->ToolButton_DeletebookClick();
    SetPrompt(nullptr);
    figures["delete"] = Ms(timer);
    figures["deleted"] = books - list->rowCount();
    {
        auto connection = SharedConnectionOf(CatalogueConnectionString());
        timer.restart();
        Transaction transaction(connection);
        Statement remove(*connection, QStringLiteral("DELETE FROM Book WHERE Book_ID = ?1"));
        for (const QString& key : others) {
            remove.reset();
            remove.bindInt64(1, key.toLongLong());
            remove.step();
        }
        transaction.commit();
        figures["engineDelete"] = Ms(timer);
    }

    delete Form_Main;
    Form_Main = nullptr;
    Connection::ReleaseAllShared();

    // Compaction of the catalogue with free pages (a fifth of its size,
    // as a large deletion leaves them), next to copying it.
    {
        {
            Connection connection(path, kPassword);
            const QByteArray sql = QStringLiteral("CREATE TABLE Scratch (Bytes BLOB);"
                                                  "INSERT INTO Scratch SELECT randomblob(%1) FROM Book LIMIT 1000;"
                                                  "DROP TABLE Scratch;")
                                       .arg(QFileInfo(path).size() / 5000)
                                       .toUtf8();
            connection.exec(sql.constData());
        }
        timer.restart();
        const bool compacted = CompactDatabaseFile(path, kPassword);
        figures["compact"] = Ms(timer);
        figures["compacted"] = compacted ? 1 : 0;
        figures["copyAfter"] = CopyFileMs(path, dir.filePath(QStringLiteral("copy.mdb")));
    }

    for (const auto& [key, value] : figures)
        std::printf("%s=%.3f\n", key.c_str(), value);
    return 0;
}

// Free pages, a fifth of the file's size, as a large deletion leaves them.
void LeaveFreePages(const QString& path)
{
    Connection connection(path, kPassword);
    const QByteArray sql = QStringLiteral("CREATE TABLE Scratch (Bytes BLOB);"
                                          "INSERT INTO Scratch SELECT randomblob(%1) FROM Book LIMIT 1000;"
                                          "DROP TABLE Scratch;")
                               .arg(QFileInfo(path).size() / 5000)
                               .toUtf8();
    connection.exec(sql.constData());
}

// A start-up that compacts: the whole form set created as the program
// creates it, while a 10 ms timer on the window's thread notes the longest
// gap between its ticks; next to the compaction alone on a copy of the same
// file.
int MeasureStartupStall(const QString& source)
{
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("vellix.mdb"));
    CopyFileOver(source, path);
    LeaveFreePages(path);
    std::map<std::string, double> figures;
    {
        const QString alone = dir.filePath(QStringLiteral("alone.mdb"));
        CopyFileOver(path, alone);
        QElapsedTimer timer;
        timer.start();
        figures["compactedAlone"] = CompactDatabaseFile(alone, kPassword) ? 1 : 0;
        figures["compactAlone"] = Ms(timer);
        QFile::remove(alone);
    }
    Connection::ReleaseAllShared();
    const auto sizeBefore = static_cast<double>(QFileInfo(path).size());

    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, Ms(sinceTick));
        sinceTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    tick.start();
    const bool opened = CreateForms();
    figures["startup"] = Ms(timer);
    // The gap that ends with the start-up ends with the next tick.
    QEventLoop wait;
    QObject::connect(&tick, &QTimer::timeout, &wait, &QEventLoop::quit);
    wait.exec();
    tick.stop();
    figures["stall"] = longest;
    figures["opened"] = opened ? 1 : 0;
    figures["books"] = Form_Main->Panel_Book->ListView_Book->rowCount();
    figures["compacted"] = QFileInfo(path).size() < sizeBefore ? 1 : 0;
    DestroyForms();
    Connection::ReleaseAllShared();
    for (const auto& [key, value] : figures)
        std::printf("%s=%.3f\n", key.c_str(), value);
    return 0;
}

std::map<std::string, double> RunOne(const QString& file, const QString& mode = QStringLiteral("--one"))
{
    return FiguresOfChild(mode, file);
}

QString Generate(const QString& file, int books, int categories, int coverEvery = 0)
{
    if (QFileInfo::exists(file))
        return file;
    QStringList arguments;
    if (coverEvery > 0)
        arguments << QStringLiteral("--covers") << QStringLiteral("--cover-every") << QString::number(coverEvery);
    if (!WriteGeneratedCatalogue(file, QString::number(books), QString::number(categories), arguments))
        std::exit(1);
    return file;
}

void Ratio(const char* what, double value, double base, double target, const char* baseName)
{
    std::printf("%-44s %9.1f ms  %-34s %9.1f ms  ratio %5.2f  (target < %.1f)%s\n", what, value, baseName, base,
                value / base, target, value / base < target ? "" : "  MISSED");
}

void PrintStall(const std::map<std::string, double>& s)
{
    std::printf("start-up that compacts %.0f books%s: longest event-loop stall %.1f ms (10 ms timer), "
                "whole start-up %.1f ms, compaction alone %.1f ms%s\n",
                s.at("books"), s.at("opened") > 0 ? "" : " (FAILED to open)", s.at("stall"), s.at("startup"),
                s.at("compactAlone"),
                s.at("compacted") > 0 && s.at("compactedAlone") > 0 ? "" : " (compaction skipped!)");
}

int Stall(const QString& folder)
{
    const std::map<std::string, double> s =
        RunOne(Generate(folder + QStringLiteral("/plain.mdb"), 100000, 2000), QStringLiteral("--stall-one"));
    if (s.empty())
        return 1;
    PrintStall(s);
    return 0;
}

int Ratios(const QString& folder)
{
    const QString plain = Generate(folder + QStringLiteral("/plain.mdb"), 100000, 2000);
    const QString covered = Generate(folder + QStringLiteral("/covered.mdb"), 100000, 2000, 5);
    std::map<std::string, double> f = RunOne(plain);
    std::map<std::string, double> c = RunOne(covered);
    if (f.empty() || c.empty())
        return 1;
    std::printf("100,000 books in 2,000 categories (%.0f listed)\n", f["books"]);
    Ratio("start-up to a filled list", f["startup"], f["scan"] + f["copy"], 2.0, "scan of the list + file copy");
    Ratio("click on the root", f["root"], f["load"], 1.2, "LoadAllBooks");
    std::printf(
        "%-44s %9.1f ms  %-34s %9.1f ms  (target: within 10 ms + its share)%s\n",
        qPrintable(QStringLiteral("click on %1 books in %2 categories").arg(f["smallRows"]).arg(f["smallCategories"])),
        f["small"], "10 ms + share of LoadAllBooks", 10 + f["load"] * f["smallRows"] / f["books"],
        f["small"] <= 10 + f["load"] * f["smallRows"] / f["books"] ? "" : "  MISSED");
    std::printf("%-44s %9.1f ms  (freeing the 100,000 rows it replaces included)\n",
                "  the same click right after the root", f["smallAfterRoot"]);
    Ratio(qPrintable(QStringLiteral("deleting %1 selected books").arg(f["deleted"])), f["delete"], f["engineDelete"],
          2.0, "the engine deleting as many");
    std::printf("%-44s %9.1f ms  %-34s %9.1f ms  (ratio %.1f; runs only when free pages are left)\n",
                f["compacted"] > 0 ? "compaction with free pages" : "compaction (skipped!)", f["compact"],
                "copying the file", f["copyAfter"], f["compact"] / f["copyAfter"]);
    std::printf("covers on 20%% of the books: peak above the empty program %.1f MB, without covers %.1f MB "
                "(difference %.1f MB; one cover is a few KB)\n",
                c["peakMb"], f["peakMb"], c["peakMb"] - f["peakMb"]);
    std::printf("  start-up with covers %.1f ms, root click %.1f ms\n", c["startup"], c["root"]);
    const std::map<std::string, double> s = RunOne(plain, QStringLiteral("--stall-one"));
    if (s.empty())
        return 1;
    PrintStall(s);
    return 0;
}

int Scale(const QString& folder, const QString& cache)
{
    const int sizes[] = {10000, 100000, 1000000};
    std::vector<std::map<std::string, double>> rows;
    for (const int books : sizes) {
        const QString where = books >= 1000000 ? cache : folder;
        QDir().mkpath(where);
        rows.push_back(RunOne(Generate(where + QStringLiteral("/scale-%1.mdb").arg(books), books, books / 50)));
        if (rows.back().empty())
            return 1;
    }
    const char* keys[] = {"startup", "load", "root", "resort", "search", "peakMb"};
    const char* names[] = {"start-up ms", "LoadAllBooks ms", "root click ms",
                           "re-sort ms",  "3-col search ms", "peak MB"};
    std::printf("%-18s", "books");
    for (const int books : sizes)
        std::printf("%14d", books);
    std::printf("   growth x10: 10k->100k  100k->1M  (linear 10, n log n %.1f / %.1f)\n",
                10 * std::log(100000.0) / std::log(10000.0), 10 * std::log(1000000.0) / std::log(100000.0));
    for (std::size_t k = 0; k < std::size(keys); ++k) {
        std::printf("%-18s", names[k]);
        for (auto& row : rows)
            std::printf("%14.1f", row[keys[k]]);
        std::printf("   %21.1f %9.1f\n", rows[1][keys[k]] / rows[0][keys[k]], rows[2][keys[k]] / rows[1][keys[k]]);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--one"))
        return MeasureOne(arguments[2]);
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--stall-one"))
        return MeasureStartupStall(arguments[2]);
    QTemporaryDir folder;
    if (arguments.contains(QStringLiteral("--stall")))
        return Stall(folder.path());
    if (arguments.contains(QStringLiteral("--scale")))
        return Scale(folder.path(), QStringLiteral(TOMEKEEP_BENCH_CACHE));
    return Ratios(folder.path());
}
