#include "widgets/user_settings.h"

// Opens the program's per-user settings as an INI file on each call.
QSettings UserSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tomekeep"),
                     QStringLiteral("Tomekeep"));
}
