// The daily backup at the start on a generated catalogue, next to a plain
// copy of the same file:
//   - the start's step as the window runs it: how long the window waits
//     (the catalogue read on a worker through the shared connection, which
//     the start has opened before the step, and its bytes put in the
//     temporary file; the window's thread turning its event loop, the
//     user's input held), and how long until the copy is written whole (then
//     flushed to disk and renamed, and the folder thinned, on the worker
//     while the window goes on);
//   - the backup alone (MakeDailyBackup) on this thread, through the shared
//     connection and through a connection of its own (which derives the key
//     again);
//   - std::filesystem::copy_file of the same file, and the same followed by
//     a flush to disk (the part of the time that no copy which survives a
//     power cut can save).
// Each is the best of several runs; before every run the copy of the day is
// removed, so each run makes one. Target: the window's wait within 1.5 times
// the plain copy.
//
// bench_auto_backup [books] [runs]     (default: 100000, 7)

#include "bench_support.h"
#include "database/auto_backup.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/program_folder.h"
#include "main_window/mainform.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr double kTargetRatio = 1.5;

void Flush(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings and data stay out of it.
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tomekeep"));
    const QString books = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("100000");
    const int runs = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 7;

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("vellix.mdb"));
    if (!WriteGeneratedCatalogue(path, books, QStringLiteral("2000")))
        return 1;
    const QDate today(2026, 12, 13);
    SetAutoBackupToday(today);
    const QString copy = BackupFolderBesideCatalogue() + QLatin1Char('/') + AutoBackupFileName(today);
    const QString plain = dir.filePath(QStringLiteral("plain copy.vlb"));
    const std::filesystem::path from = path.toStdString();
    const std::filesystem::path to = plain.toStdString();

    // The window, not created further: only its start's backup step runs,
    // after the shared connection is open, as in the start.
    SharedConnectionOf(CatalogueConnectionString());
    Form_Main = new TForm_Main;
    Form_Main->show();
    QApplication::processEvents();

    double plainMs = 1e9;
    double flushedMs = 1e9;
    double aloneMs = 1e9;
    double ownMs = 1e9;
    double startMs = 1e9;
    double writtenMs = 1e9;
    int made = 0;
    // In turn, so that a busy moment of the machine meets every kind.
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        std::filesystem::remove(to);
        timer.start();
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        plainMs = std::min(plainMs, Ms(timer));

        std::filesystem::remove(to);
        timer.start();
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        Flush(plain);
        flushedMs = std::min(flushedMs, Ms(timer));

        QFile::remove(copy);
        timer.start();
        MakeDailyBackup(QStringLiteral("vellix.mdb"), QLatin1String(kDatabasePassword), today, 7, 4,
                        BackupRead::Shared);
        aloneMs = std::min(aloneMs, Ms(timer));
        made += QFileInfo::exists(copy);

        QFile::remove(copy);
        timer.start();
        MakeDailyBackup(QStringLiteral("vellix.mdb"), QLatin1String(kDatabasePassword), today, 7, 4, BackupRead::Own);
        ownMs = std::min(ownMs, Ms(timer));
        made += QFileInfo::exists(copy);

        QFile::remove(copy);
        timer.start();
        Form_Main->DailyBackupAtStart();
        startMs = std::min(startMs, Ms(timer));
        while (Form_Main->IsBackingUp())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        writtenMs = std::min(writtenMs, Ms(timer));
        made += QFileInfo::exists(copy);
    }
    delete Form_Main;
    Form_Main = nullptr;
    Connection::ReleaseAllShared();

    const double megabytes = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::printf("catalogue: %s books, %.1f MB; best of %d runs each\n", qPrintable(books), megabytes, runs);
    std::printf("plain copy (std::filesystem::copy_file):        %8.1f ms\n", plainMs);
    std::printf("plain copy, then flushed to disk:               %8.1f ms\n", flushedMs);
    std::printf("daily backup alone, shared connection:          %8.1f ms  (%.2f x the plain copy)\n", aloneMs,
                aloneMs / plainMs);
    std::printf("daily backup alone, connection of its own:      %8.1f ms  (%.2f x the plain copy)\n", ownMs,
                ownMs / plainMs);
    std::printf("the start's step, the window waiting:           %8.1f ms  (%.2f x the plain copy; target <= "
                "%.1f)%s\n",
                startMs, startMs / plainMs, kTargetRatio, startMs / plainMs <= kTargetRatio ? "" : "  MISSED");
    std::printf("the start's step, until the copy is written:    %8.1f ms  (%.2f x the plain copy, %.2f x the "
                "flushed one)\n",
                writtenMs, writtenMs / plainMs, writtenMs / flushedMs);
    if (made != 3 * runs) {
        std::fprintf(stderr, "only %d of %d backups were made\n", made, 3 * runs);
        return 1;
    }
    return 0;
}
