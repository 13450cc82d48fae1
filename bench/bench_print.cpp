// The listed books written as a PDF, on a generated catalogue: every book of
// it listed in the main window, then File > Export to PDF's work (the list
// taken as it is shown, laid out and written, no covers). Prints the time and
// the memory the program took above what it held before.
// Target: 100,000 books in at most 10 s and 200 MB.
//
// bench_print [books] [copy of the PDF]     (default: 100000, none)

#include "bench_support.h"
#include "database/connection.h"
#include "database/program_folder.h"
#include "main_window/mainform.h"
#include "printing/list_printing.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tomekeep"));
    const QString books = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("100000");

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("vellix.mdb"));
    if (!WriteGeneratedCatalogue(path, books, QStringLiteral("2000")))
        return 1;
    Form_Main = new TForm_Main;
    Form_Main->showMaximized();
    QApplication::processEvents();
    Form_Main->LoadCategoryTree();
    Form_Main->LoadAllBooks();
    QApplication::processEvents();

    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    ResetPeak();
    const long before = StatusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const PrintedList list = Form_Main->ListAsPrinted(false);
    WriteBookListPdf(pdf, list);
    const double ms = Ms(timer);
    const long peak = StatusKb("VmHWM");

    std::printf("%s books listed, %lld in the PDF, %.1f MB\n", qPrintable(books), static_cast<long long>(list.rowCount),
                static_cast<double>(QFileInfo(pdf).size()) / 1e6);
    std::printf("PDF written        %8.1f ms   (target 10,000)\n", ms);
    std::printf("memory above the program before: %.1f MB at its peak   (target 200)\n",
                static_cast<double>(peak - before) / 1024.0);
    if (argc > 2)
        QFile::copy(pdf, QString::fromLocal8Bit(argv[2]));
    delete Form_Main;
    Form_Main = nullptr;
    Connection::ReleaseAllShared();
    return 0;
}
