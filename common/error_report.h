#pragma once

#include <QString>

#include <functional>

// The application's standard error report: a message box captioned with the
// application's name, an error icon, OK and the error's text.

// The text as the report shows it: a full stop is appended when the last
// character sorts after ".".
QString ErrorReportText(const QString& text);

void ShowErrorReport(const QString& text);

// Runs one handler; an exception it raises ends it there and is shown by the
// error report, and the program goes on. Every handler reached from a signal
// or an event runs inside this guard.
void Guarded(const std::function<void()>& handler);

// Shows the error in flight (inside a catch block) by the error report.
void ReportCurrentException();

// How a program ends when an error escaped its main part.
constexpr int kExitEscapedError = 1;

// Runs a program's main part and returns its exit code; an error that
// escapes it is shown by the error report, and the code is then
// kExitEscapedError, never success.
int RunReportingErrors(const std::function<int()>& body);
