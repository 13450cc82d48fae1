#pragma once

#include <QSettings>

// The user's own settings of the catalogue program (the window's layout,
// the loans' overdue limit): one file in the user's configuration folder.
QSettings UserSettings();
