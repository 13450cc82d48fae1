// The main window's list in "Big Icon" on a generated catalogue, scrolled
// from top to bottom a page at a time, each page's covers let arrive before
// the next (the vertical scroll bar set, the event loop turned until the
// cover shelf has nothing left to read):
//   - the longest the window's thread went without turning its event loop
//     while it scrolled (a 10 ms timer's longest gap), target under 50 ms;
//   - the process's peak memory (VmHWM), next to the same run on the same
//     catalogue without covers, target at most 64 MB above it.
// Each run is a process of its own, so that its peak is its own.
//
// bench_cover_shelf [books] [categories] [cover every n-th book]

#include "app/forms.h"
#include "bench_prompt.h"
#include "bench_support.h"
#include "database/program_folder.h"
#include "main_window/book_list_panel.h"
#include "main_window/cover_shelf.h"
#include "main_window/mainform.h"

#include <QApplication>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr double kLongestFrameTargetMs = 50.0;
constexpr double kMemoryAboveTargetMb = 64.0;

// Turns the event loop until `done`, at most `ms` milliseconds; false when it timed out.
bool TurnUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.hasExpired(ms))
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// One run in this process: prints its figures as name=value lines.
int RunOne(const QString& catalogue)
{
    SetProgramFolder(QFileInfo(catalogue).absolutePath());
    BenchPrompt prompt;
    SetPrompt(&prompt);
    if (!CreateForms())
        return 1;
    Form_Main->resize(1280, 800);
    Form_Main->show();
    Form_Main->ToolButton_BigiconClick();
    BookListView* list = Form_Main->Panel_Book->ListView_Book;
    QListView* view = list->iconView();
    CoverShelf* shelf = Form_Main->Panel_Book->Covers();
    QScrollBar* bar = view->verticalScrollBar();
    // The view lays its items out in batches: until its height has stopped
    // growing for a while.
    int laidOut = -1;
    QElapsedTimer steady;
    steady.start();
    TurnUntil(
        [&] {
            if (bar->maximum() != laidOut) {
                laidOut = bar->maximum();
                steady.restart();
            }
            return laidOut > 0 && steady.hasExpired(500);
        },
        60000);
    TurnUntil([&] { return shelf->pendingCount() == 0; }, 60000);

    // The peak of the start (the list read and laid out), then the peak of
    // the scroll alone above what the process held when it began.
    const long startPeakKb = StatusKb("VmHWM");
    const long beforeKb = StatusKb("VmRSS");
    ResetPeak();
    StallMeter meter;
    QElapsedTimer total;
    int pages = 0;
    int late = 0;
    meter.start();
    total.start();
    for (int value = 0;; value += bar->pageStep()) {
        bar->setValue(std::min(value, bar->maximum()));
        ++pages;
        // The page paints (and asks for its covers), then its covers come.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (!TurnUntil([&] { return shelf->pendingCount() == 0; }, 10000))
            ++late;
        if (value >= bar->maximum())
            break;
    }
    const double ms = Ms(total);
    meter.stop();
    const long scrollPeakKb = StatusKb("VmHWM") - beforeKb;
    const long peakKb = std::max(startPeakKb, StatusKb("VmHWM"));

    std::printf("rows=%d\npages=%d\nlate=%d\nms=%.1f\nlongest=%.2f\npeakKb=%ld\nscrollPeakKb=%ld\nheld=%zu\nheldKb=%."
                "1f\nerrors=%d\n",
                list->rowCount(), pages, late, ms, meter.longestMs(), peakKb, scrollPeakKb, shelf->booksHeld(),
                static_cast<double>(shelf->bytesHeld()) / 1024.0, prompt.errors);
    DestroyForms();
    SetPrompt(nullptr);
    return prompt.errors == 0 ? 0 : 1;
}

void Print(const char* name, std::map<std::string, double>& run)
{
    std::printf("%-16s %6.0f rows, %5.0f pages in %8.1f ms (%.0f pages waited over 10 s); longest frame %7.2f ms; "
                "peak %7.1f MB (the scroll's own %6.1f MB); shelf holds %6.0f books in %7.1f KB\n",
                name, run["rows"], run["pages"], run["ms"], run["late"], run["longest"], run["peakKb"] / 1024.0,
                run["scrollPeakKb"] / 1024.0, run["held"], run["heldKb"]);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tomekeep"));
    if (argc == 3 && qstrcmp(argv[1], "--one") == 0)
        return RunOne(QString::fromLocal8Bit(argv[2]));
    const QString books = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("100000");
    const QString categories = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("2000");
    const QString every = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("5");

    QTemporaryDir withCovers;
    QTemporaryDir withoutCovers;
    const QString covered = withCovers.filePath(QStringLiteral("vellix.mdb"));
    const QString plain = withoutCovers.filePath(QStringLiteral("vellix.mdb"));
    if (!WriteGeneratedCatalogue(covered, books, categories,
                                 {QStringLiteral("--covers"), QStringLiteral("--cover-every"), every}) ||
        !WriteGeneratedCatalogue(plain, books, categories))
        return 1;
    std::printf("catalogue of %s books in %s categories, every %s. with a cover (%.1f MB; %.1f MB without "
                "covers); window 1280 x 800, Big Icon\n",
                qPrintable(books), qPrintable(categories), qPrintable(every),
                static_cast<double>(QFileInfo(covered).size()) / 1048576.0,
                static_cast<double>(QFileInfo(plain).size()) / 1048576.0);
    std::fflush(stdout);

    std::map<std::string, double> without = FiguresOfChild(QStringLiteral("--one"), plain);
    std::map<std::string, double> with = FiguresOfChild(QStringLiteral("--one"), covered);
    Print("without covers", without);
    Print("with covers", with);
    const double longest = with["longest"];
    const double above = (with["peakKb"] - without["peakKb"]) / 1024.0;
    std::printf("longest frame on the window's thread with covers: %.2f ms (target < %.0f ms)%s\n", longest,
                kLongestFrameTargetMs, longest < kLongestFrameTargetMs ? "" : "  MISSED");
    std::printf("peak memory with covers above the run without: %.1f MB (target <= %.0f MB)%s\n", above,
                kMemoryAboveTargetMb, above <= kMemoryAboveTargetMb ? "" : "  MISSED");
    std::printf("  (the scroll's own peak with covers above the one without: %.1f MB)\n",
                (with["scrollPeakKb"] - without["scrollPeakKb"]) / 1024.0);
    return without.empty() || with.empty() || with["errors"] > 0 || without["errors"] > 0 ? 1 : 0;
}
