#pragma once

#include <QString>

// The folder of the running program, with its trailing separator. Every file
// the programs use (the catalogue, "Temp.jpg", "$$$.MDB", the help file) lives
// there.
QString ProgramFolder();

// Points ProgramFolder() at another folder (tests); an empty text goes back to
// the folder of the running program.
void SetProgramFolder(const QString& folder);

// An absolute path for a file name: a relative name is taken in the program
// folder, an absolute one is returned as it is.
QString ProgramPath(const QString& name);
