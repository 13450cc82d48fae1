#pragma once

#include "database/catalogue_replace.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

// Automatic daily backups of the catalogue. At the first start of a day
// (no copy named for that day in the folder yet) a copy of the catalogue,
// made as "Backup Data" makes one, goes into a folder of backups named for
// the day; then the older copies there are thinned out to a number of daily
// and weekly ones. Only files named as these copies are named are ever
// deleted; nothing else in the folder is touched. A symbolic link under the
// day's name is replaced by the copy (the file it points to stays as it is).

// What the user chose (kept in the user's settings by the catalogue program).
struct AutoBackupSettings {
    static constexpr int kMinDaily = 1; // today's copy always stays
    static constexpr int kMaxDaily = 99;
    static constexpr int kMinWeekly = 0;
    static constexpr int kMaxWeekly = 99;
    bool automatic = true;
    int daily = 7;
    int weekly = 4;
};

// The name of the copy made on `day`: "vellix-2026-12-13.vlb" (names sort as
// their days do).
QString AutoBackupFileName(QDate day);
// The day a copy's name stands for; a null date for any other name (a
// date that does not exist among them).
QDate AutoBackupDay(const QString& fileName);

// Of these names, those the thinning deletes once a copy of `today` is made.
// Names of other files, and copies of days after today (made while the clock
// was ahead), are never among them. Kept are the `daily` newest copies, and
// of the older ones the newest copy of each of the `weekly` newest ISO weeks
// that no copy kept so far belongs to. `daily` counts as at least 1.
QStringList AutoBackupsToDelete(const QStringList& names, QDate today, int daily, int weekly);

// The folder "backups" beside the catalogue, in the program folder.
QString BackupFolderBesideCatalogue();
// The folder "backups" in the user's own data folder
// (~/.local/share/Tomekeep/backups), the same for both programs.
QString UserBackupFolder();
// Where the automatic backups go: the folder beside the catalogue when it
// can be written, or made there (the program folder can be written);
// otherwise the user's own. A folder without its owner's write bit counts as
// read-only, as the catalogue file does, even for a user whom the system
// would let write it.
QString AutoBackupFolder();
// Where a dialog that looks for a backup opens: the folder the automatic
// backups go to when it exists, else the other one when it exists, else ""
// (none was ever made).
QString AutoBackupFolderToOpen();

// What a daily backup did.
struct AutoBackupOutcome {
    QString folder;      // where it looked
    QString written;     // the copy made ("" when one of today was there)
    QStringList deleted; // the older copies the thinning deleted
};

// The daily backup of the catalogue `databaseName` (a relative name taken in
// the program folder) on `today`: when AutoBackupFolder() holds no copy of
// that day yet, the folder is made if needed, the catalogue is copied into
// it (BackupCatalogueFile, its read held through `read`; the copy goes
// through a temporary file, so a failed copy leaves nothing under a copy's
// name) and the older copies are thinned out. `copied` is called as
// BackupCatalogueFile calls it: the catalogue is read and free again, while
// the copy is still to be flushed, renamed and the folder thinned. Throws
// FileError or DatabaseError with a text that names the folder when no
// folder may be written, the copy fails or an old copy cannot be deleted.
AutoBackupOutcome MakeDailyBackup(const QString& databaseName, const QString& password, QDate today, int daily,
                                  int weekly, BackupRead read = BackupRead::Own,
                                  const std::function<void()>& copied = {});

// Is a copy of `today` missing from AutoBackupFolder()? (Cheap: a look at
// two folders and one name.)
bool DailyBackupDue(QDate today);

// The day the daily backup counts as today: the system's date, unless a
// test fixed it (a null date goes back to the system's).
QDate AutoBackupToday();
void SetAutoBackupToday(QDate day);
