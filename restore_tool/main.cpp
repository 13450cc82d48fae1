/*
 * Starts the restore tool: it sets the application's name and icon, then builds the window, runs
 * the event loop and takes the window down inside RunReportingErrors, whose result main returns.
 */
#include "common/error_report.h"
#include "restore_tool/mainform.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The error report's caption.
    QApplication::setApplicationName(QStringLiteral("vellixrdata"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/restore.png")));
    return RunReportingErrors([] {
        RestoreTool::CreateForms();
        RestoreTool::Form_Main->show();
        const int code = QApplication::exec();
        RestoreTool::DestroyForms();
        return code;
    });
}
