/*
 * Reads and writes the automatic-backup choice in the user's settings and shows it in a dialog.
 * Reading is lenient: each key is parsed as text, anything unreadable keeps the AutoBackupSettings
 * default, and counts are clamped to the struct's ranges. FormShow loads the stored choice into
 * the check box and spin boxes and shows the backup folder. OK writes the three values back and
 * accepts; Cancel only rejects. Every handler runs inside Guarded, so an error in one is reported
 * instead of escaping the signal.
 */
#include "auto_backup/autobackupform.h"

#include "common/error_report.h"
#include "widgets/elided_label.h"
#include "widgets/user_settings.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

// Assigned when the forms are created and cleared by DestroyForms.
TForm_AutoBackup* Form_AutoBackup = nullptr;

namespace {

// Keys under which the choice is stored; reading and saving must use the same ones.
const char* const kAutomaticKey = "Backups/Automatic";
const char* const kDailyKey = "Backups/Daily";
const char* const kWeeklyKey = "Backups/Weekly";

// Accepts true/false or 1/0 in any case, with spaces around them; for example " TRUE " gives true.
// Anything else, including a missing value (empty text), keeps byDefault.
bool ReadSwitch(const QVariant& value, bool byDefault)
{
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return byDefault;
}

// The text is parsed as a 64-bit integer before clamping, so a stored 99999999999 becomes most
// instead of overflowing int. Text that is not a whole number, such as "7.5" or "", keeps
// byDefault.
int ReadCount(const QVariant& value, int byDefault, int least, int most)
{
    bool read = false;
    const qlonglong count = value.toString().trimmed().toLongLong(&read);
    if (!read)
        return byDefault;
    return static_cast<int>(std::clamp<qlonglong>(count, least, most));
}

} // namespace

AutoBackupSettings ReadAutoBackupSettings()
{
    const QSettings settings = UserSettings();
    // Starting from the struct's defaults lets each missing or unreadable key fall back to its own
    // default without touching the others.
    AutoBackupSettings read;
    read.automatic = ReadSwitch(settings.value(QLatin1String(kAutomaticKey)), read.automatic);
    read.daily = ReadCount(settings.value(QLatin1String(kDailyKey)), read.daily, AutoBackupSettings::kMinDaily,
                           AutoBackupSettings::kMaxDaily);
    read.weekly = ReadCount(settings.value(QLatin1String(kWeeklyKey)), read.weekly, AutoBackupSettings::kMinWeekly,
                            AutoBackupSettings::kMaxWeekly);
    return read;
}

// The values are written as given. The dialog's spin boxes keep them in range, and a later read
// clamps them anyway.
void SaveAutoBackupSettings(const AutoBackupSettings& chosen)
{
    QSettings settings = UserSettings();
    settings.setValue(QLatin1String(kAutomaticKey), chosen.automatic);
    settings.setValue(QLatin1String(kDailyKey), chosen.daily);
    settings.setValue(QLatin1String(kWeeklyKey), chosen.weekly);
}

TForm_AutoBackup::TForm_AutoBackup(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("Form_AutoBackup"));
    setWindowTitle(QStringLiteral("Automatic Backups"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    CheckBox_AutoBackup = new QCheckBox(QStringLiteral("&Back up the catalogue at the first start of each day"), this);
    CheckBox_AutoBackup->setObjectName(QStringLiteral("CheckBox_AutoBackup"));
    layout->addWidget(CheckBox_AutoBackup);

    auto* counts = new QFormLayout;
    counts->setContentsMargins(20, 0, 0, 0);
    // Boxes for two digits, not the width of the form.
    counts->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    SpinBox_DailyBackups = new QSpinBox(this);
    SpinBox_DailyBackups->setObjectName(QStringLiteral("SpinBox_DailyBackups"));
    // These are the same limits ReadCount clamps to, so every value ReadAutoBackupSettings returns
    // fits its box.
    SpinBox_DailyBackups->setRange(AutoBackupSettings::kMinDaily, AutoBackupSettings::kMaxDaily);
    SpinBox_WeeklyBackups = new QSpinBox(this);
    SpinBox_WeeklyBackups->setObjectName(QStringLiteral("SpinBox_WeeklyBackups"));
    SpinBox_WeeklyBackups->setRange(AutoBackupSettings::kMinWeekly, AutoBackupSettings::kMaxWeekly);
    counts->addRow(QStringLiteral("&Daily copies kept:"), SpinBox_DailyBackups);
    counts->addRow(QStringLiteral("&Weekly copies kept:"), SpinBox_WeeklyBackups);
    layout->addLayout(counts);
    auto* rule = new QLabel(QStringLiteral("Kept are the copies of the last days and, of the weeks before,\n"
                                           "the newest copy of each week; older copies are deleted."),
                            this);
    rule->setObjectName(QStringLiteral("Label_AutoBackupRule"));
    layout->addWidget(rule);

    auto* where = new QLabel(QStringLiteral("The copies go to the folder:"), this);
    where->setObjectName(QStringLiteral("Label_AutoBackupWhere"));
    layout->addWidget(where);
    // A long path is cut short in its middle, the whole of it in the tool tip.
    Label_AutoBackupFolder = new ElidedLabel(this, Qt::ElideMiddle);
    Label_AutoBackupFolder->setObjectName(QStringLiteral("Label_AutoBackupFolder"));
    Label_AutoBackupFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Label_AutoBackupFolder);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_AutoBackupOk = new QPushButton(QStringLiteral("OK"), this);
    Button_AutoBackupOk->setObjectName(QStringLiteral("Button_AutoBackupOk"));
    Button_AutoBackupCancel =
        new QPushButton(QIcon(QStringLiteral(":/icons/cancel.png")), QStringLiteral("Cancel"), this);
    Button_AutoBackupCancel->setObjectName(QStringLiteral("Button_AutoBackupCancel"));
    buttons->addWidget(Button_AutoBackupOk);
    buttons->addWidget(Button_AutoBackupCancel);
    layout->addLayout(buttons);
    noDefaultButton();
    // Room for a folder name of some length.
    setMinimumWidth(fontMetrics().averageCharWidth() * 56);

    // toggled fires only when the state changes, so FormShow also calls the handler directly.
    connect(CheckBox_AutoBackup, &QCheckBox::toggled, this,
            [this] { Guarded([this] { CheckBox_AutoBackupClick(); }); });
    connect(Button_AutoBackupOk, &QPushButton::clicked, this,
            [this] { Guarded([this] { Button_AutoBackupOkClick(); }); });
    connect(Button_AutoBackupCancel, &QPushButton::clicked, this,
            [this] { Guarded([this] { Button_AutoBackupCancelClick(); }); });
}

void TForm_AutoBackup::FormShow()
{
    const AutoBackupSettings kept = ReadAutoBackupSettings();
    CheckBox_AutoBackup->setChecked(kept.automatic);
    SpinBox_DailyBackups->setValue(kept.daily);
    SpinBox_WeeklyBackups->setValue(kept.weekly);
    // setChecked emits toggled only on a change, so the enabled state of the counts is set here
    // for the case where the stored value matches the box already.
    CheckBox_AutoBackupClick();
    // The path is shown with the platform's separators; the elided label keeps the full text for
    // its tool tip.
    Label_AutoBackupFolder->setFullText(QDir::toNativeSeparators(AutoBackupFolder()));
    CheckBox_AutoBackup->setFocus();
}

void TForm_AutoBackup::CheckBox_AutoBackupClick()
{
    // The counts matter only while the backups are on.
    for (QSpinBox* count : {SpinBox_DailyBackups, SpinBox_WeeklyBackups})
        count->setEnabled(CheckBox_AutoBackup->isChecked());
}

void TForm_AutoBackup::Button_AutoBackupOkClick()
{
    // A count typed but not yet taken by its box counts as typed.
    for (QSpinBox* count : {SpinBox_DailyBackups, SpinBox_WeeklyBackups})
        count->interpretText();
    AutoBackupSettings chosen;
    chosen.automatic = CheckBox_AutoBackup->isChecked();
    chosen.daily = SpinBox_DailyBackups->value();
    chosen.weekly = SpinBox_WeeklyBackups->value();
    // The counts are saved even when backups are off, so they come back when backups are turned on
    // again.
    SaveAutoBackupSettings(chosen);
    accept();
}

void TForm_AutoBackup::Button_AutoBackupCancelClick()
{
    // Nothing is written, and the next FormShow reloads the stored choice, discarding whatever was
    // changed here.
    reject();
}
