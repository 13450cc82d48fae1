/*
 * Scopes one running transfer: construction raises the caller's flag, disables the listed widgets
 * and sets the busy cursor, and destruction undoes each of these in reverse order.
 */
#include "import_export/transfer_run.h"

#include <QApplication>
#include <QLocale>
#include <QWidget>

TransferRun::TransferRun(bool& running, std::initializer_list<QWidget*> closed) : running_(running), closed_(closed)
{
    running_ = true;
    for (QWidget* widget : closed_)
        widget->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

TransferRun::~TransferRun()
{
    QApplication::restoreOverrideCursor();
    for (QWidget* widget : closed_)
        widget->setEnabled(true);
    running_ = false;
}

QString BookCountText(qint64 count)
{
    // Only a count of exactly 1 takes "book"; 0 and every other count read "books".
    return QStringLiteral("%1 %2").arg(QLocale().toString(count),
                                       count == 1 ? QStringLiteral("book") : QStringLiteral("books"));
}
