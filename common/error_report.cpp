/*
 * Turns any caught error into the standard report: the error is rethrown, sorted by its type into
 * text and shown through the prompt seam. Guarded and RunReportingErrors wrap code so that no
 * error escapes unshown.
 */
#include "common/error_report.h"

#include "common/prompt.h"
#include "database/errors.h"

#include <QCoreApplication>

#include <exception>

QString ErrorReportText(const QString& text)
{
    // "Disk full" gains a full stop, while "Done!" and "(see log)" keep their ending, since '!'
    // and ')' sort below '.'.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

void ShowErrorReport(const QString& text)
{
    Prompts().errorReport(QCoreApplication::applicationName(), ErrorReportText(text));
}

void ReportCurrentException()
{
    try {
        throw;
    } catch (const TomekeepError& error) {
        ShowErrorReport(error.text());
    } catch (const std::exception& error) {
        ShowErrorReport(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowErrorReport(QString());
    }
}

void Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        ReportCurrentException();
    }
}

int RunReportingErrors(const std::function<int()>& body)
{
    try {
        return body();
    } catch (...) {
        ReportCurrentException();
    }
    return kExitEscapedError;
}
