// How long the window's thread goes without turning its event loop while the
// long commands run on a generated catalogue: a 10 ms timer on the window's
// thread, and the longest gap between two of its ticks (the longest the window
// could not repaint or answer a click), next to each command's own total time:
//   - an export of every book with its cover, through the export form;
//   - a backup copy of the catalogue, through the main window's menu;
//   - the statistics form, from its opening to its counts shown;
//   - an import of a file of N rows, through the import form; with the main
//     window's list filled afresh afterwards, which is timed on its own too.
// Each runs once.
//
// bench_window_stalls [books] [categories]

#include "app/forms.h"
#include "bench_prompt.h"
#include "bench_support.h"
#include "common/error_report.h"
#include "common/prompt.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "import_export/exportform.h"
#include "import_export/importform.h"
#include "main_window/mainform.h"
#include "search_stats/statform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Runs `act`, then turns the event loop until `done`; prints the figures.
void Measure(const char* name, const std::function<void()>& act, const std::function<bool()>& done,
             const std::function<bool()>& busy = {})
{
    StallMeter meter(busy);
    meter.start();
    QElapsedTimer total;
    total.start();
    act();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double ms = Ms(total);
    meter.stop();
    std::printf("%-40s total %9.1f ms   longest stall %8.1f ms", name, ms, meter.longestMs());
    if (busy)
        std::printf("   (while the form said it worked: %.1f ms)", meter.longestBusyMs());
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tomekeep"));
    const QString books = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("100000");
    const QString categories = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("2000");

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString catalogue = dir.filePath(QStringLiteral("vellix.mdb"));
    if (!WriteGeneratedCatalogue(catalogue, books, categories, {QStringLiteral("--covers")}))
        return 1;
    // The file the import reads: as many rows as the catalogue has books.
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    {
        QByteArray rows = "Title,Author,Publisher,ISBN,Pages,Memo\n";
        for (int i = 0, n = books.toInt(); i < n; ++i)
            rows += "Imported book " + QByteArray::number(i) + ",Author " + QByteArray::number(i % 997) +
                    ",Publisher " + QByteArray::number(i % 131) + ",," + QByteArray::number(100 + i % 700) +
                    ",A line of memo for row " + QByteArray::number(i) + "\n";
        WriteWholeFile(csv, rows);
    }

    BenchPrompt prompt;
    SetPrompt(&prompt);
    if (!CreateForms())
        return 1;
    Form_Main->showMaximized();
    QApplication::processEvents();
    std::printf("catalogue of %s books with covers in %s categories (%.1f MB); import file of %s rows\n",
                qPrintable(books), qPrintable(categories), static_cast<double>(QFileInfo(catalogue).size()) / 1048576.0,
                qPrintable(books));

    // ---- export, every book with its cover
    Form_Export->show();
    Form_Export->RadioButton_WholeCatalogue->setChecked(true);
    Form_Export->CheckBox_ExportCovers->setChecked(true);
    prompt.nextFile = dir.filePath(QStringLiteral("export.csv"));
    bool exported = false;
    Measure(
        "export with covers",
        [&] {
            Form_Export->Button_Export->click();
            exported = true;
        },
        [&] { return exported && !Form_Export->isExporting(); }, [] { return Form_Export->isExporting(); });
    if (Form_Export->isVisible())
        Form_Export->Button_Cancel->click();

    // ---- backup copy
    prompt.nextFile = dir.filePath(QStringLiteral("backup.vlb"));
    bool backedUp = false;
    Measure(
        "backup copy",
        [&] {
            Form_Main->findChild<QAction*>(QStringLiteral("BackupDate1"))->trigger();
            backedUp = true;
        },
        [&] { return backedUp && QFileInfo::exists(prompt.nextFile) && !QApplication::overrideCursor(); });

    // ---- statistics, from the form's opening to its counts shown
    auto counted = [] {
        const QTreeWidget* list = Form_Stat->ListView_Stat_HowMany;
        const int rows = list->topLevelItemCount();
        return rows > 0 && list->topLevelItem(rows - 1)->text(0) == QLatin1String("Total Number") &&
               !list->topLevelItem(rows - 1)->text(1).isEmpty();
    };
    Measure(
        "statistics (How Many) opened and counted", [] { Form_Stat->show(); }, counted);
    Form_Stat->Button_Close->click();

    // ---- import of the file, then the main window's list filled afresh
    prompt.nextFile = csv;
    Form_Import->show();
    Form_Import->RadioButton_ImportDuplicates->setChecked(true);
    bool imported = false;
    Measure(
        "import (with the list refreshed after)",
        [&] {
            Form_Import->Button_Import->click();
            imported = true;
        },
        [&] { return imported && !Form_Import->isImporting(); }, [] { return Form_Import->isImporting(); });
    if (Form_Import->Button_Close->isVisible())
        Form_Import->Button_Close->click();
    else
        std::printf("  (the import did not finish)\n");
    QElapsedTimer refresh;
    refresh.start();
    Guarded([] { Form_Main->ShowImportedBooks(1); });
    std::printf("  the main window's refresh after an import alone (ShowImportedBooks): %.1f ms\n", Ms(refresh));
    std::fflush(stdout);

    DestroyForms();
    SetPrompt(nullptr);
    return prompt.errors == 0 ? 0 : 1;
}
