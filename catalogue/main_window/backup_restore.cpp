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
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QScopeGuard>
#include <QStatusBar>

#include <atomic>
#include <exception>
#include <memory>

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

namespace {

QString AutoBackupFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TomekeepError& error) {
        return error.text();
    } catch (const std::exception& error) {
        return QStringLiteral("No automatic backup was made: %1").arg(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return QStringLiteral("No automatic backup was made");
    }
}

} // namespace

void TForm_Main::DailyBackupAtStart()
{
    try {
        const AutoBackupSettings settings = ReadAutoBackupSettings();
        const QDate today = AutoBackupToday();
        if (!settings.automatic || !DailyBackupDue(today))
            return;
        // As for "Backup Data": the catalogue is read on a worker while the
        // window repaints, nothing of the window writes or reads meanwhile,
        // and the list's covers are not read. The read goes through the
        // shared connection (its key is derived already), which the window's
        // thread leaves alone until the worker says it is done with it.
        statusPanel0_->setText(QStringLiteral("  Backing up the catalogue..."));
        Panel_Book->ShowProgress(0);
        Panel_Book->Covers()->hold();
        const auto busy = qScopeGuard([this] {
            Panel_Book->Covers()->release();
            Panel_Book->HideProgress();
            statusPanel0_->setText(QStringLiteral("  Tomekeep"));
        });
        dailyBackup_ = std::make_unique<BackgroundWork>();
        BackgroundWork* work = dailyBackup_.get();
        connect(work, &BackgroundWork::finished, this, [this] { DailyBackupEnded(); });
        const auto read = std::make_shared<std::atomic<bool>>(false);
        work->start([today, settings, read](BackgroundWork::Context& context) {
            MakeDailyBackup(QLatin1String(kDatabaseFileName), QLatin1String(kDatabasePassword), today, settings.daily,
                            settings.weekly, BackupRead::Shared, [&context, read] {
                                read->store(true);
                                context.progress(1, 1);
                            });
        });
        QEventLoop loop;
        connect(work, &BackgroundWork::progressed, &loop, &QEventLoop::quit);
        connect(work, &BackgroundWork::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // A loop ended from outside (the program quits): the worker may still
        // read through the shared connection, and is waited for.
        if (!read->load() && work->isRunning())
            work->finish(QEventLoop::ExcludeUserInputEvents);
    } catch (...) {
        ShowDailyBackupFailure(ErrorReportText(AutoBackupFailure(std::current_exception())));
    }
}

void TForm_Main::DailyBackupEnded()
{
    try {
        dailyBackup_->rethrow();
    } catch (...) {
        ShowDailyBackupFailure(ErrorReportText(AutoBackupFailure(std::current_exception())));
    }
}

void TForm_Main::ShowDailyBackupFailure(const QString& text)
{
    // The text names folders and files first and the reason last: a text
    // wider than the bar loses its middle, never the reason at its end, and
    // the bar's tool tip holds it whole while it is shown.
    QStatusBar* bar = statusBar();
    const int room = qMax(bar->width() - statusCount_->width() - kStatusMessageMargins, 100);
    const QString shown = bar->fontMetrics().elidedText(text, Qt::ElideMiddle, room);
    bar->showMessage(shown);
    bar->setToolTip(text);
    connect(
        bar, &QStatusBar::messageChanged, bar,
        [bar, shown](const QString& message) {
            if (message != shown)
                bar->setToolTip(QString());
        },
        Qt::SingleShotConnection);
}

bool TForm_Main::IsBackingUp() const
{
    return dailyBackup_ && dailyBackup_->isRunning();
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
