#include "app/command_line.h"
#include "app/forms.h"
#include "app/single_instance.h"
#include "common/error_report.h"
#include "main_window/mainform.h"

#include <QApplication>
#include <QIcon>

namespace {

// The catalogue could not be opened at start.
constexpr int kExitStartFailed = 1;

} // namespace

int main(int argc, char* argv[])
{
    // Work asked for on the command line runs without a window, and without
    // a display.
    if (IsCommandLineRun(argc, argv))
        return RunCommandLine(argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tomekeep"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tomekeep.png")));
    try {
        SingleInstanceGuard guard(QStringLiteral("Tomekeep"));
        if (!guard.claim())
            return -1;
        // The window comes first and the catalogue is tidied behind it, while
        // the event loop runs (the guard answers later starts meanwhile).
        StartCreatingForms([](bool opened) {
            // The reason was reported; no window without its catalogue.
            if (!opened)
                QCoreApplication::exit(kExitStartFailed);
        });
        QObject::connect(&guard, &SingleInstanceGuard::raiseRequested, &application, &RaiseMainWindow);
        // The layout of the last run; the first run opens maximised.
        if (Form_Main->RestoreLayout())
            Form_Main->show();
        else
            Form_Main->showMaximized();
        const int code = QApplication::exec();
        DestroyForms();
        return code;
    } catch (...) {
        ReportCurrentException();
    }
    return 0;
}
