// The daily backup at the start on a generated catalogue, next to a plain
// copy of the same file:
//   - the start's step (the copy on a worker, the window's thread waiting in
//     its event loop, then the thinning of the folder), as the window runs it;
//   - the backup alone (MakeDailyBackup: a read held on the catalogue, the
//     copy through a temporary file flushed to disk and renamed, the
//     thinning);
//   - std::filesystem::copy_file of the same file, and the same followed by
//     a flush to disk (what the backup adds to a plain copy, in part).
// Each is the best of several runs; before every run the copy of the day is
// removed, so each run makes one. Target: the start's step within 1.5 times
// the plain copy.
//
// bench_auto_backup [books] [runs]     (default: 100000, 7)

#include "bench_support.h"
#include "database/auto_backup.h"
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

    // The window, not created further: only its start's backup step runs.
    Form_Main = new TForm_Main;
    Form_Main->show();
    QApplication::processEvents();

    double plainMs = 1e9;
    double flushedMs = 1e9;
    double aloneMs = 1e9;
    double startMs = 1e9;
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
        MakeDailyBackup(QStringLiteral("vellix.mdb"), QLatin1String(kDatabasePassword), today, 7, 4);
        aloneMs = std::min(aloneMs, Ms(timer));
        made += QFileInfo::exists(copy);

        QFile::remove(copy);
        timer.start();
        Form_Main->DailyBackupAtStart();
        startMs = std::min(startMs, Ms(timer));
        made += QFileInfo::exists(copy);
    }
    delete Form_Main;
    Form_Main = nullptr;

    const double megabytes = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::printf("catalogue: %s books, %.1f MB; best of %d runs each\n", qPrintable(books), megabytes, runs);
    std::printf("plain copy (std::filesystem::copy_file):        %8.1f ms\n", plainMs);
    std::printf("plain copy, then flushed to disk:               %8.1f ms\n", flushedMs);
    std::printf("daily backup alone (MakeDailyBackup):           %8.1f ms  (%.2f x the plain copy)\n", aloneMs,
                aloneMs / plainMs);
    std::printf("daily backup, the start's step (worker, wait):  %8.1f ms  (%.2f x the plain copy; target <= "
                "%.1f)%s\n",
                startMs, startMs / plainMs, kTargetRatio, startMs / plainMs <= kTargetRatio ? "" : "  MISSED");
    if (made != 2 * runs) {
        std::fprintf(stderr, "only %d of %d backups were made\n", made, 2 * runs);
        return 1;
    }
    return 0;
}
