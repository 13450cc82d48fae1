#pragma once

// The book list on paper or in a PDF, as the window lists it: its visible
// columns in their order, widths in proportion to the screen's, the rows in
// the order and under the filter in force, a heading on every page and the
// page numbers at the foot. A header keeps its words whole; a long text
// wraps within its column; a row never runs over the page's edge.

#include <QDate>
#include <QImage>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <vector>

class QPagedPaintDevice;

struct PrintedColumn {
    QString header;
    int width = 0; // on screen: only the proportions count
};

struct PrintedList {
    QString heading; // what is listed: the category's path, or "Search results"
    QString filter;  // the words of the list's filter, if one is set
    QDate date;
    std::vector<PrintedColumn> columns;
    qsizetype rowCount = 0;
    // A row's text in a column (an index into `columns`).
    std::function<QString(qsizetype row, int column)> text;
    // A row's cover (a null image: none); when not set, no covers are printed.
    std::function<QImage(qsizetype row)> cover;
};

// The line at the head of every page: "<heading> — <date> — <count>", and the
// filter when one is set.
QString PrintedHeading(const PrintedList& list);

// The orientation the list is printed in on the device's paper (its page size
// and margins as they are set). Landscape when either
// - the columns' header words cannot all stand whole side by side across a
//   portrait page (less the covers' room when covers are printed), or
// - the columns on screen are more than kWiderThanPortrait times as wide as
//   the room a portrait page has for them, a logical pixel counted as a 96th
//   of an inch: on portrait paper they would shrink to less than four fifths
//   of their width on screen;
// portrait otherwise (the book list's columns at their first widths fit a
// portrait A4 or Letter page). The user may still turn the paper: the pages
// are laid out for the device's orientation whenever they are painted.
inline constexpr double kWiderThanPortrait = 1.25;
QPageLayout::Orientation PrintedOrientation(const QPagedPaintDevice& device, const PrintedList& list);

// Lays the list out on the pages of a printer or PDF writer and paints it;
// returns the number of pages. A column is never narrower than its header's
// longest word, unless the words of all the headers cannot stand side by side.
// Throws FileError when the device cannot be painted on.
int PaintBookList(QPagedPaintDevice& device, const PrintedList& list);

// Writes the list as a PDF file: whole or not at all (a temporary file beside
// it, renamed over the name once complete); a failure leaves an earlier file
// of that name as it was. Refused where a backup would be (the catalogue, a
// folder, a device).
void WriteBookListPdf(const QString& path, const PrintedList& list);
