#pragma once

#include <QString>

// The project's home page, as configured when the program was built; empty
// when none was (Help and the about box then point at the user guide).
QString HomePageAddress();
