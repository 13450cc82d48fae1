#include "database/auto_backup.h"

#include "database/catalogue_replace.h"
#include "database/errors.h"
#include "database/program_folder.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QDate& FixedToday()
{
    static QDate day;
    return day;
}

bool IsFolder(const QString& path)
{
    struct stat info {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Anything under the name, a link that leads nowhere among it.
bool NameTaken(const QString& path)
{
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0;
}

// The rule of CatalogueIsWritable, for a folder: without its owner's write
// bit it counts as read-only for everyone.
bool FolderMayBeWritten(const QString& path)
{
    struct stat info {};
    const QByteArray name = path.toLocal8Bit();
    return ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) &&
           ::access(name.constData(), W_OK | X_OK) == 0;
}

// A plain file of its own (a link or anything else under a copy's name is not
// a copy of ours and stays).
bool IsPlainFile(const QString& path)
{
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISREG(info.st_mode);
}

int IsoWeekKey(QDate day)
{
    int year = 0;
    const int week = day.weekNumber(&year);
    return year * 100 + week;
}

// Makes the folder and its parents; the system's reason when it cannot.
QString MakeFolder(const QString& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder.toStdString(), error);
    return error ? QString::fromLocal8Bit(error.message().c_str()) : QString();
}

} // namespace

QString AutoBackupFileName(QDate day)
{
    return QString::asprintf("vellix-%04d-%02d-%02d.vlb", day.year(), day.month(), day.day());
}

QDate AutoBackupDay(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^vellix-([0-9]{4})-([0-9]{2})-([0-9]{2})\\.vlb$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return {};
    // An invalid date (the 30th of February) comes back null.
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

QStringList AutoBackupsToDelete(const QStringList& names, QDate today, int daily, int weekly)
{
    struct Copy {
        QDate day;
        QString name;
    };
    std::vector<Copy> copies;
    for (const QString& name : names) {
        const QDate day = AutoBackupDay(name);
        if (day.isValid() && day <= today)
            copies.push_back({day, name});
    }
    // Newest first: the first copy of a week met is its newest.
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.day > b.day; });
    const auto dailyKept = static_cast<std::size_t>(std::max(daily, 1));
    std::set<int> weeksKept;
    int weeklyKept = 0;
    QStringList deleted;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const int week = IsoWeekKey(copies[i].day);
        if (i < dailyKept) {
            weeksKept.insert(week);
        } else if (!weeksKept.count(week) && weeklyKept < weekly) {
            weeksKept.insert(week);
            ++weeklyKept;
        } else {
            deleted << copies[i].name;
        }
    }
    return deleted;
}

QString BackupFolderBesideCatalogue()
{
    return ProgramFolder() + QStringLiteral("backups");
}

QString UserBackupFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : QDir::cleanPath(data + QStringLiteral("/Tomekeep/backups"));
}

QString AutoBackupFolder()
{
    const QString beside = BackupFolderBesideCatalogue();
    if (NameTaken(beside))
        return FolderMayBeWritten(beside) ? beside : UserBackupFolder();
    return FolderMayBeWritten(ProgramFolder()) ? beside : UserBackupFolder();
}

QString AutoBackupFolderToOpen()
{
    for (const QString& folder : {AutoBackupFolder(), BackupFolderBesideCatalogue(), UserBackupFolder()})
        if (!folder.isEmpty() && IsFolder(folder))
            return folder;
    return QString();
}

bool DailyBackupDue(QDate today)
{
    const QString folder = AutoBackupFolder();
    return folder.isEmpty() || !IsPlainFile(folder + QLatin1Char('/') + AutoBackupFileName(today));
}

AutoBackupOutcome MakeDailyBackup(const QString& databaseName, const QString& password, QDate today, int daily,
                                  int weekly, BackupRead read, const std::function<void()>& copied)
{
    AutoBackupOutcome outcome;
    const QString beside = BackupFolderBesideCatalogue();
    const QString folder = AutoBackupFolder();
    outcome.folder = folder;
    if (folder.isEmpty())
        throw FileError(QStringLiteral("No automatic backup was made: the folder \"%1\" may not be written, and "
                                       "there is no folder of the user's own data")
                            .arg(beside));
    // Only a copy of ours counts. The name is the program's own: a link
    // under it is replaced by the copy (whatever it points to stays as it
    // is), anything else that is no file is refused.
    const QString copy = folder + QLatin1Char('/') + AutoBackupFileName(today);
    if (IsPlainFile(copy))
        return outcome;

    const QString reason = IsFolder(folder) ? QString() : MakeFolder(folder);
    if (!FolderMayBeWritten(folder)) {
        QString text =
            folder == beside
                ? QStringLiteral("No automatic backup was made: the folder \"%1\" may not be written").arg(folder)
                : QStringLiteral("No automatic backup was made: neither \"%1\" nor \"%2\" may be written")
                      .arg(beside, folder);
        if (!reason.isEmpty())
            text += QStringLiteral(" (%1)").arg(reason);
        throw FileError(text);
    }
    try {
        BackupCatalogueFile(databaseName, copy, password, read, copied, LinkRule::Replace);
    } catch (const TomekeepError& error) {
        throw FileError(QStringLiteral("No automatic backup was made in \"%1\": %2").arg(folder, error.text()));
    }
    outcome.written = copy;

    // Only plain files under a copy's name are weighed, and deleted.
    QStringList names;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        if (AutoBackupDay(name).isValid() && IsPlainFile(dir.filePath(name)))
            names << name;
    QStringList problems;
    for (const QString& name : AutoBackupsToDelete(names, today, daily, weekly)) {
        const QString path = dir.filePath(name);
        if (::unlink(path.toLocal8Bit().constData()) == 0)
            outcome.deleted << path;
        else
            problems << QStringLiteral("\"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!problems.isEmpty())
        throw FileError(QStringLiteral("Today's automatic backup \"%1\" was made, but an older one could not be "
                                       "deleted: %2")
                            .arg(copy, problems.join(QStringLiteral("; "))));
    return outcome;
}

QDate AutoBackupToday()
{
    return FixedToday().isValid() ? FixedToday() : QDate::currentDate();
}

void SetAutoBackupToday(QDate day)
{
    FixedToday() = day;
}
