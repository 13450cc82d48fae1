#pragma once

#include "database/auto_backup.h"
#include "widgets/dialog_form.h"

class ElidedLabel;
class QCheckBox;
class QPushButton;
class QSpinBox;

// The user's choice for the automatic daily backups, kept in the user's
// settings under "Backups/Automatic", "Backups/Daily" and "Backups/Weekly".
// A value that is missing or does not read gives the default (on, 7 and 4);
// a count outside its range the nearest count within it.
AutoBackupSettings ReadAutoBackupSettings();
void SaveAutoBackupSettings(const AutoBackupSettings& settings);

// The automatic backups' settings: on or off, how many daily and weekly
// copies are kept, and the folder they go to. "OK" keeps the choice (the
// next start's backup follows it); "Cancel" leaves it as it was.
class TForm_AutoBackup : public DialogForm {
    Q_OBJECT
public:
    explicit TForm_AutoBackup(QWidget* parent = nullptr);

    QCheckBox* CheckBox_AutoBackup = nullptr;
    QSpinBox* SpinBox_DailyBackups = nullptr;
    QSpinBox* SpinBox_WeeklyBackups = nullptr;
    ElidedLabel* Label_AutoBackupFolder = nullptr;
    QPushButton* Button_AutoBackupOk = nullptr;
    QPushButton* Button_AutoBackupCancel = nullptr;

    // The settings as kept, and the folder the copies go to.
    void FormShow() override;
    void CheckBox_AutoBackupClick();
    void Button_AutoBackupOkClick();
    void Button_AutoBackupCancelClick();
};

extern TForm_AutoBackup* Form_AutoBackup;
