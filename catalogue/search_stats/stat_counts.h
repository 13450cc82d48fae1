#pragma once

#include "widgets/background_work.h"
#include "widgets/stat_chart.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class CatalogueFormats;
class Connection;

// What the statistics form counts, on its worker: each tab's list and, when
// the charts are shown, the charts' values and the lists under them. Every
// count adds its rows as it goes: what was counted before a failure stays.

// A row of a table of two columns: its caption and its value.
using StatRow = std::pair<QString, QString>;

struct StatCount {
    // The tab's own list.
    std::vector<StatRow> rows;
    // With the charts: the list that says in words what the second chart or
    // the chart of money shows (spent per year, the reading states), a row
    // of cells each.
    std::vector<QStringList> moreRows;
    std::vector<ChartValue> chart;
    std::vector<ChartValue> secondChart;
    // With the chart of money: the books it leaves out, in words.
    QString apart;
    // True once the charts' values are counted whole.
    bool charted = false;
};

// How many books each category holds. The chart: the 15 largest
// categories, then "Others" for the rest, and the books whose category is
// gone.
void CountHowMany(Connection& connection, BackgroundWork::Context& work, StatCount& count, bool charts);
// What the books cost. With `formats` (the charts shown), also what was
// spent in each year of purchase, from the books' buy dates and buy prices;
// a book without a readable buy date or buy price is counted apart. A price
// that is no number ends the list's count as always, while the chart goes
// on counting that book apart.
void CountHowMuch(Connection& connection, BackgroundWork::Context& work, StatCount& count,
                  const CatalogueFormats* formats);
// The books in each loan state; with the charts, in each reading state too.
void CountOnloan(Connection& connection, BackgroundWork::Context& work, StatCount& count, bool charts);

// The chart of books per category from each category's count (in the list's
// order) and the count of all books.
std::vector<ChartValue> CategoryChart(const std::vector<std::pair<QString, qint64>>& categories, qint64 books);
