#pragma once

#include <QStringList>

// The catalogue program without a window, on the catalogue beside it:
//   tomekeep --export FILE.csv [--covers]
//   tomekeep --import FILE.csv [--category NAME] [--duplicates skip|import]
// A summary goes to standard output, errors to standard error.

// How the command line ends.
enum CommandLineExit : int {
    kExitDone = 0,   // done (rows that were skipped are listed, not a failure)
    kExitFailed = 1, // a file or the catalogue failed
    kExitBusy = 2,   // another program holds the catalogue
    kExitUsage = 64  // the arguments make no command
};

// True when the arguments ask for work on the command line (one of its
// options is among them); main() then runs RunCommandLine and no window.
bool IsCommandLineRun(int argc, char* argv[]);

// For a start that opens the window, once the toolkit has taken its own
// options (-style, -platform, ...) out of the arguments: anything left over
// is refused with the usage on standard error and kExitUsage is returned;
// kExitDone when nothing is left and the window may open.
int RefuseWindowArguments(const QStringList& arguments);

// Runs the command under a QCoreApplication of its own (no display needed)
// and returns the exit code.
int RunCommandLine(int argc, char* argv[]);
