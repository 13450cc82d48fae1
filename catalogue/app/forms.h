#pragma once

#include <functional>

// Every form of the catalogue is created once, the main window first, and kept
// until the program ends. Tests build and tear down the whole set with these.

// Creates the forms in their order. The main window's creation step runs
// inside the error guard: an error there is reported and the forms are still
// all created. False after such an error: the catalogue could not be opened
// (or not held against a replacement), and the program is not to go on with a
// window that would look like an empty catalogue.
bool CreateForms();
// The same set for the program's start: the main window is made at once, and
// its creation step begins once the event loop runs (the window is shown
// meanwhile), with the compaction on a worker; the other forms follow the
// step. `created` is then called on the window's thread with what
// CreateForms() would return.
void StartCreatingForms(std::function<void(bool opened)> created);
// A start that finds another window on its catalogue ends with this code:
// the window of the same login was raised (the single-instance guard), or
// another login's or user's window holds the catalogue.
inline constexpr int kExitAnotherWindow = -1;
// The exit code of a start whose catalogue was not opened (the creation
// step said false): kExitAnotherWindow when another window holds it, 1 for
// any other reason (which was reported).
int StartFailedExitCode();

// Destroys every form (in reverse order) and clears the global pointers.
void DestroyForms();

// Brings the main window back when a later start asks for it: restored when
// minimised, shown, raised and activated.
void RaiseMainWindow();
