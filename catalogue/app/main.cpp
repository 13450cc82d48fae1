#include "app/command_line.h"
#include "app/forms.h"
#include "app/single_instance.h"
#include "common/error_report.h"
#include "main_window/mainform.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    // Work asked for on the command line runs without a window, and without
    // a display; an argument that is neither such work nor one of the
    // toolkit's own options is refused with the usage.
    if (IsCommandLineRun(argc, argv))
        return RunCommandLine(argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tomekeep"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tomekeep.png")));
    if (const int refused = RefuseWindowArguments(QCoreApplication::arguments()); refused != kExitDone)
        return refused;
    return RunReportingErrors([&application] {
        SingleInstanceGuard guard(QStringLiteral("Tomekeep"));
        if (!guard.claim())
            return kExitAnotherWindow;
        // The window comes first and the catalogue is tidied behind it, while
        // the event loop runs (the guard answers later starts meanwhile).
        StartCreatingForms([](bool opened) {
            // The reason was reported; no window without its catalogue.
            if (!opened)
                QCoreApplication::exit(StartFailedExitCode());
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
    });
}
