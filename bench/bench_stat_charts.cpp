// The statistics form on a generated catalogue with its charts and without
// them: each tab counted (on the form's worker, waited for) and painted, and
// the whole form (shown, its three tabs in turn, closed). Every figure is the
// best of a few runs, the two kinds taken in turn so that both meet the same
// state of the machine.
//
// bench_stat_charts [books] [categories]

#include "bench_support.h"
#include "database/program_folder.h"
#include "main_window/mainform.h"
#include "search_stats/statform.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>
#include <utility>

namespace {

constexpr int kRuns = 11;

void WaitForTheCount()
{
    while (Form_Stat->isCounting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// A tab brought into view, counted and painted; the milliseconds until its
// count was in, and then until it was painted.
std::pair<double, double> ShowTab(QWidget* tab)
{
    QElapsedTimer timer;
    timer.start();
    if (Form_Stat->PageControl_Stat->currentWidget() != tab)
        Form_Stat->PageControl_Stat->setCurrentWidget(tab);
    else if (tab == Form_Stat->TabSheet_HowMany)
        Form_Stat->TabSheet_HowManyShow();
    else if (tab == Form_Stat->TabSheet_HowMuch)
        Form_Stat->TabSheet_HowMuchShow();
    else
        Form_Stat->TabSheet_OnloanShow();
    WaitForTheCount();
    const double counted = Ms(timer);
    Form_Stat->repaint();
    return {counted, Ms(timer) - counted};
}

constexpr double kNone = std::numeric_limits<double>::max();

struct Figures {
    double tab[3] = {kNone, kNone, kNone};
    double count[3] = {kNone, kNone, kNone};
    double paint[3] = {kNone, kNone, kNone};
    double whole = kNone;
};

void Measure(bool charts, Figures& figures)
{
    Form_Stat->CheckBox_StatCharts->setChecked(charts);
    QWidget* tabs[] = {Form_Stat->TabSheet_HowMany, Form_Stat->TabSheet_HowMuch, Form_Stat->TabSheet_Onloan};
    Form_Stat->PageControl_Stat->setCurrentWidget(Form_Stat->TabSheet_HowMany);
    Form_Stat->show();
    WaitForTheCount();
    for (int i = 0; i < 3; ++i) {
        const auto [count, paint] = ShowTab(tabs[i]);
        figures.tab[i] = std::min(figures.tab[i], count + paint);
        figures.count[i] = std::min(figures.count[i], count);
        figures.paint[i] = std::min(figures.paint[i], paint);
    }
    Form_Stat->hide();
    WaitForTheCount();

    // The whole form as a user meets it: shown, each tab looked at, closed.
    Form_Stat->PageControl_Stat->setCurrentWidget(Form_Stat->TabSheet_HowMany);
    QElapsedTimer timer;
    timer.start();
    Form_Stat->show();
    WaitForTheCount();
    Form_Stat->repaint();
    ShowTab(Form_Stat->TabSheet_HowMuch);
    ShowTab(Form_Stat->TabSheet_Onloan);
    Form_Stat->hide();
    figures.whole = std::min(figures.whole, Ms(timer));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString books = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("100000");
    const QString categories = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("2000");

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("vellix.mdb"));
    if (!WriteGeneratedCatalogue(path, books, categories))
        return 1;

    Form_Main = new TForm_Main;
    Form_Stat = new TForm_Stat(Form_Main);
    Form_Main->show();
    QApplication::processEvents();
    Form_Main->LoadCategoryTree(); // also pays the key derivation

    Figures without, with;
    for (int run = 0; run < kRuns; ++run) {
        Measure(false, without);
        Measure(true, with);
    }
    std::printf("statistics form on %s books in %s categories, best of %d\n", qPrintable(books), qPrintable(categories),
                kRuns);
    const char* names[] = {"How Many", "How Much", "Onloan"};
    for (int i = 0; i < 3; ++i)
        std::printf("  \"%s\" counted and painted: %.1f ms with its charts, %.1f ms without; ratio %.2f "
                    "(counted %.1f / %.1f ms, painted %.1f / %.1f ms)\n",
                    names[i], with.tab[i], without.tab[i], with.tab[i] / without.tab[i], with.count[i],
                    without.count[i], with.paint[i], without.paint[i]);
    std::printf("  the whole form (shown, the three tabs, closed): %.1f ms with the charts, %.1f ms without; "
                "ratio %.2f (target < 1.2)\n",
                with.whole, without.whole, with.whole / without.whole);

    delete Form_Stat;
    Form_Stat = nullptr;
    delete Form_Main;
    Form_Main = nullptr;
    return 0;
}
