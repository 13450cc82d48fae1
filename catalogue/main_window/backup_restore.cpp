// The backup command and the hand-over to the restore tool.

#include "main_window/mainform.h"

#include "auto_backup/autobackupform.h"
#include "common/error_report.h"
#include "common/prompt.h"
#include "database/auto_backup.h"
#include "database/catalogue_replace.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/program_folder.h"
#include "main_window/book_list_panel.h"
#include "main_window/cover_shelf.h"
#include "widgets/background_work.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QStatusBar>

void TForm_Main::BackupDate1Click()
{
    // The dialog is set up anew on every run: an earlier choice is not offered.
    FileDialogRequest SaveDialog_BackupData;
    SaveDialog_BackupData.defaultSuffix = QStringLiteral("vlb");
    SaveDialog_BackupData.filters = {{QStringLiteral("Vellix Data File (*.vlb)"), QStringLiteral("*.vlb")}};
    SaveDialog_BackupData.fileName = QStringLiteral("vellixbk.vlb");
    SaveDialog_BackupData.directory = ProgramFolder();
    SaveDialog_BackupData.confirmOverwrite = true;
    const std::optional<QString> chosen = Prompts().saveFileName(SaveDialog_BackupData);
    if (!chosen)
        return;
    // A word on an earlier backup must not stand beside a failed one.
    statusBar()->clearMessage();
    {
        // The copy runs on a worker with a read of its own; the window
        // repaints meanwhile, with the progress bar busy and the wait cursor,
        // and the user's input waits until the copy has ended, so that no
        // command writes the catalogue under it.
        // The list's covers are not read meanwhile (see CoverShelf::hold).
        Panel_Book->ShowProgress(0); // no steps: the bar only shows that work goes on
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Panel_Book->Covers()->hold();
        const auto busy = qScopeGuard([this] {
            Panel_Book->Covers()->release();
            QApplication::restoreOverrideCursor();
            Panel_Book->HideProgress();
        });
        BackgroundWork copy;
        copy.run(
            [backup = *chosen](BackgroundWork::Context&) {
                BackupCatalogueFile(ProgramPath(QLatin1String(kDatabaseFileName)), backup,
                                    QLatin1String(kDatabasePassword), BackupRead::Own);
            },
            QEventLoop::ExcludeUserInputEvents);
    }
    const QString backup = ProgramPath(*chosen);
    statusBar()->showMessage(QStringLiteral("The catalogue was backed up to \"%1\" (%2 bytes).")
                                 .arg(QDir::toNativeSeparators(backup), QLocale().toString(QFileInfo(backup).size())),
                             kBackupMessageMs);
}

void TForm_Main::AutoBackup1Click()
{
    Form_AutoBackup->exec();
}

void TForm_Main::DailyBackupAtStart()
{
    QString failure;
    try {
        const AutoBackupSettings settings = ReadAutoBackupSettings();
        const QDate today = AutoBackupToday();
        if (!settings.automatic || !DailyBackupDue(today))
            return;
        // As for "Backup Data": the copy runs on a worker with a read of its
        // own, nothing of the window writes meanwhile, and the list's covers
        // are not read.
        statusPanel0_->setText(QStringLiteral("  Backing up the catalogue..."));
        Panel_Book->ShowProgress(0);
        Panel_Book->Covers()->hold();
        const auto busy = qScopeGuard([this] {
            Panel_Book->Covers()->release();
            Panel_Book->HideProgress();
            statusPanel0_->setText(QStringLiteral("  Tomekeep"));
        });
        BackgroundWork copy;
        copy.run(
            [today, settings](BackgroundWork::Context&) {
                MakeDailyBackup(QLatin1String(kDatabaseFileName), QLatin1String(kDatabasePassword), today,
                                settings.daily, settings.weekly);
            },
            QEventLoop::ExcludeUserInputEvents);
    } catch (const TomekeepError& error) {
        failure = error.text();
    } catch (const std::exception& error) {
        failure = QStringLiteral("No automatic backup was made: %1").arg(QString::fromLocal8Bit(error.what()));
    }
    if (!failure.isEmpty())
        statusBar()->showMessage(ErrorReportText(failure));
}

void TForm_Main::RestoreDate1Click()
{
    if (!Prompts().warningQuestion(QStringLiteral("Warning"),
                                   QStringLiteral("Now will open Data Restore Program , continue ?")))
        return;
    // By its full path beside this program, never found through the search path.
    const QString tool = ProgramPath(QLatin1String(kRestoreToolFileName));
    if (const QString problem = ProgramStartProblem(tool); !problem.isEmpty())
        throw FileError(
            QStringLiteral("Cannot start the restore program \"%1\": %2. The catalogue stays open").arg(tool, problem));
    try {
        Prompts().startProgram(tool);
    } catch (const FileError& error) {
        throw FileError(error.text() + QStringLiteral(". The catalogue stays open"));
    }
    close();
}
