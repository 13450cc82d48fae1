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
