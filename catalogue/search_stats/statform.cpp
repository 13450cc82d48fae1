/*
 * Runs the statistics dialog, whose three tabs each show a table of counts and, when "Charts" is
 * ticked, charts with their own tables. Showing a tab calls startCount, which empties that tab and
 * launches its count on work_. If a count is already running, startCount cancels it and remembers
 * the new tab in pendingTab_ instead. The count function writes into count_ through connection_,
 * which is opened inside the work and dropped once the form is hidden and idle. work_'s progressed
 * signal drives moveProgress, and its finished signal drives countEnded, which either discards a
 * cancelled count and launches the pending one, or fills the tab's tables and charts from count_.
 */
#include "search_stats/statform.h"

#include "common/error_report.h"
#include "database/catalogue_formats.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "widgets/header_band.h"
#include "widgets/stat_chart.h"
#include "widgets/user_settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

TForm_Stat* Form_Stat = nullptr;

namespace {

using Context = BackgroundWork::Context;

// How often the progress bar moves while a table is counted.
constexpr int kProgressSteps = 100;

// Values stand right-aligned, so that counts and amounts line up.
constexpr Qt::Alignment kValueAlignment = Qt::AlignRight | Qt::AlignVCenter;

// Builds a flat, read-only table with one selectable row at a time and fixed headers; the caption
// column starts 280 wide and the last column stretches.
QTreeWidget* MakeList(QWidget* tab, const char* name, const QStringList& columns)
{
    auto* list = new QTreeWidget(tab);
    list->setObjectName(QLatin1String(name));
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAllColumnsShowFocus(true);
    list->header()->setSectionsMovable(false);
    list->header()->setSectionsClickable(false);
    // Values stand right-aligned.
    for (int column = 1; column < list->columnCount(); ++column)
        list->headerItem()->setTextAlignment(column, kValueAlignment);
    // 280 is also the width arrangeCharts gives this column when no charts are shown.
    list->header()->resizeSection(0, 280);
    list->header()->setStretchLastSection(true);
    return list;
}

// The setting that keeps the charts shown or hidden.
const QString kChartsSetting = QStringLiteral("Statistics/Charts");

// The tab pages' size without the charts, and with them.
constexpr QSize kTablesOnly(420, 340);
constexpr QSize kWithCharts(860, 460);
// The tables' width beside the charts.
constexpr int kTablesWidth = 300;
// The caption column's width there: the values keep room beside a scroll bar.
constexpr int kCaptionBesideChart = 170;

// A row of a table: its caption and its values.
QTreeWidgetItem* TableRow(const QStringList& cells)
{
    // The first cell keeps the default alignment, and every later cell is right-aligned to line up
    // with its header.
    auto* row = new QTreeWidgetItem(cells);
    for (int column = 1; column < cells.size(); ++column)
        row->setTextAlignment(column, kValueAlignment);
    return row;
}

void FillTable(QTreeWidget* list, const std::vector<QStringList>& rows)
{
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const QStringList& cells : rows)
        items << TableRow(cells);
    // Adding all items in one call fills the table in one step; the tree widget takes ownership of
    // the items.
    list->addTopLevelItems(items);
}

} // namespace

TForm_Stat::TForm_Stat(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("Form_Stat"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(8);
    // The dialog's size follows its layout, so the fixed size arrangeCharts gives the tab widget
    // decides how large the form is.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    LMDFill1 = new HeaderBand(QStringLiteral("Stat :"), QIcon(QStringLiteral(":/icons/band_stat.png")), this);
    LMDFill1->setObjectName(QStringLiteral("LMDFill1"));
    layout->addWidget(LMDFill1);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Bevel1);

    PageControl_Stat = new QTabWidget(this);
    PageControl_Stat->setObjectName(QStringLiteral("PageControl_Stat"));
    auto makeTab = [this](const char* name, const char* caption) {
        auto* tab = new QWidget(PageControl_Stat);
        tab->setObjectName(QLatin1String(name));
        PageControl_Stat->addTab(tab, QLatin1String(caption));
        return tab;
    };
    TabSheet_HowMany = makeTab("TabSheet_HowMany", "How Many");
    TabSheet_HowMuch = makeTab("TabSheet_HowMuch", "How Much");
    TabSheet_Onloan = makeTab("TabSheet_Onloan", "Onloan");
    ListView_Stat_HowMany = MakeList(TabSheet_HowMany, "ListView_Stat_HowMany", {"Category", "How Number"});
    ListView_Stat_HowMuch = MakeList(TabSheet_HowMuch, "ListView_Stat_HowMuch", {"Items", "How Much"});
    ListView_Stat_Onloan = MakeList(TabSheet_Onloan, "ListView_Stat_Onloan", {"Items", "Count"});

    // The charts, each with the table (or tables) of its numbers at its left.
    ListView_Stat_SpentByYear = MakeList(TabSheet_HowMuch, "ListView_Stat_SpentByYear", {"Year", "Books", "Spent"});
    // The year and book-count columns are kept narrow so that the "Spent" column, which stretches,
    // gets the rest.
    ListView_Stat_SpentByYear->header()->resizeSection(0, 110);
    ListView_Stat_SpentByYear->header()->resizeSection(1, 70);
    ListView_Stat_Reading = MakeList(TabSheet_Onloan, "ListView_Stat_Reading", {"Reading", "Count"});
    const auto makeChart = [](QWidget* tab, const char* name, StatChart::Kind kind, const char* title) {
        auto* chart = new StatChart(kind, QLatin1String(title), tab);
        chart->setObjectName(QLatin1String(name));
        return chart;
    };
    Chart_Stat_HowMany = makeChart(TabSheet_HowMany, "Chart_Stat_HowMany", StatChart::Kind::Bars,
                                   "Books per category, the largest first");
    Chart_Stat_HowMuch = makeChart(TabSheet_HowMuch, "Chart_Stat_HowMuch", StatChart::Kind::Columns,
                                   "Spent per year of purchase (buy price)");
    Chart_Stat_Onloan = makeChart(TabSheet_Onloan, "Chart_Stat_Onloan", StatChart::Kind::Pie, "Loan states");
    Chart_Stat_Reading = makeChart(TabSheet_Onloan, "Chart_Stat_Reading", StatChart::Kind::Pie, "Reading states");
    Label_Stat_Apart = new QLabel(TabSheet_HowMuch);
    Label_Stat_Apart->setObjectName(QStringLiteral("Label_Stat_Apart"));
    Label_Stat_Apart->setWordWrap(true);
    // chartParts_ holds every widget that exists only for the charts, so arrangeCharts can show or
    // hide them together.
    chartParts_ = {ListView_Stat_SpentByYear, ListView_Stat_Reading, Chart_Stat_HowMany, Chart_Stat_HowMuch,
                   Chart_Stat_Onloan,         Chart_Stat_Reading,    Label_Stat_Apart};

    // Each tab: its tables in a column, its charts beside them.
    const auto arrange = [](QWidget* tab, std::initializer_list<QWidget*> tables,
                            std::initializer_list<QWidget*> charts) {
        // Each tab's row holds the tables at index 0 and the charts at index 1; arrangeCharts
        // depends on these indices when it sets the stretches.
        auto* row = new QHBoxLayout(tab);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* left = new QVBoxLayout;
        left->setSpacing(6);
        for (QWidget* table : tables)
            left->addWidget(table, 1);
        row->addLayout(left);
        auto* right = new QVBoxLayout;
        right->setSpacing(6);
        for (QWidget* chart : charts)
            right->addWidget(chart, qobject_cast<QLabel*>(chart) ? 0 : 1);
        row->addLayout(right, 1);
    };
    arrange(TabSheet_HowMany, {ListView_Stat_HowMany}, {Chart_Stat_HowMany});
    arrange(TabSheet_HowMuch, {ListView_Stat_HowMuch, ListView_Stat_SpentByYear},
            {Chart_Stat_HowMuch, Label_Stat_Apart});
    arrange(TabSheet_Onloan, {ListView_Stat_Onloan, ListView_Stat_Reading}, {Chart_Stat_Onloan, Chart_Stat_Reading});
    PageControl_Stat->setCurrentWidget(TabSheet_HowMany);
    auto* pages = new QHBoxLayout;
    pages->setContentsMargins(12, 0, 12, 0);
    pages->addWidget(PageControl_Stat);
    layout->addLayout(pages);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 0, 12, 0);
    bottom->setSpacing(8);
    CheckBox_StatCharts = new QCheckBox(QStringLiteral("Charts"), this);
    CheckBox_StatCharts->setObjectName(QStringLiteral("CheckBox_StatCharts"));
    CheckBox_StatCharts->setToolTip(QStringLiteral("Show a chart beside each table"));
    // The box is ticked from the saved setting, which defaults to true; it is set before the
    // toggled signal is connected, so no handler runs here.
    CheckBox_StatCharts->setChecked(UserSettings().value(kChartsSetting, true).toBool());
    ProgressBar_Stat = new QProgressBar(this);
    ProgressBar_Stat->setObjectName(QStringLiteral("ProgressBar_Stat"));
    ProgressBar_Stat->setRange(0, 100);
    ProgressBar_Stat->setValue(0);
    ProgressBar_Stat->setTextVisible(false);
    // Keeping the bar's size while it is hidden stops Close and the check box from moving whenever
    // the bar comes and goes.
    QSizePolicy keepPlace = ProgressBar_Stat->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    ProgressBar_Stat->setSizePolicy(keepPlace);
    Button_Close = new QPushButton(QIcon(QStringLiteral(":/icons/close.png")), QStringLiteral("Close"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    bottom->addWidget(CheckBox_StatCharts);
    bottom->addWidget(ProgressBar_Stat, 1);
    bottom->addWidget(Button_Close);
    layout->addLayout(bottom);
    noDefaultButton();
    // Runs once all parts exist, so the first layout already matches the saved setting.
    arrangeCharts();

    connect(PageControl_Stat, &QTabWidget::currentChanged, this, [this](int index) {
        // A tab comes into view only while the form is shown.
        if (isVisible())
            Guarded([this, index] { showTab(index); });
    });
    // The choice is saved, the tabs are rearranged, and the visible tab is counted again, since
    // its count may lack the charts' values.
    connect(CheckBox_StatCharts, &QCheckBox::toggled, this, [this](bool shown) {
        UserSettings().setValue(kChartsSetting, shown);
        arrangeCharts();
        // The tab in view is counted again, with or without its charts.
        if (isVisible())
            Guarded([this] { showTab(PageControl_Stat->currentIndex()); });
    });
    connect(Button_Close, &QPushButton::clicked, this, [this] { Guarded([this] { Button_CloseClick(); }); });
    // Progress and completion come back as signals from work_, and both are handled here on the
    // form.
    connect(&work_, &BackgroundWork::progressed, this, &TForm_Stat::moveProgress);
    connect(&work_, &BackgroundWork::finished, this, [this] { countEnded(); });
}

bool TForm_Stat::showsCharts() const
{
    return CheckBox_StatCharts->isChecked();
}

void TForm_Stat::arrangeCharts()
{
    const bool charts = showsCharts();
    for (QWidget* part : chartParts_)
        part->setVisible(charts);
    for (QTreeWidget* list : {ListView_Stat_HowMany, ListView_Stat_HowMuch, ListView_Stat_Onloan}) {
        // Beside a chart the tables keep to a column; alone they fill the tab.
        if (charts) {
            // Beside the charts the three main tables keep a fixed width of kTablesWidth.
            list->setFixedWidth(kTablesWidth);
        } else {
            // setFixedWidth set both the minimum and the maximum width, so both must be reset
            // before a table can fill its tab again.
            list->setMinimumWidth(0);
            list->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        // The caption column narrows from 280 to 170 beside a chart, so the values stay visible
        // next to a scroll bar.
        list->header()->resizeSection(0, charts ? kCaptionBesideChart : 280);
    }
    // Alone, the tables take the whole tab; beside the charts, the charts
    // take what the tables leave.
    for (QWidget* tab : {TabSheet_HowMany, TabSheet_HowMuch, TabSheet_Onloan}) {
        // The cast finds the QHBoxLayout that arrange gave the tab; stretch goes to the tables
        // alone, or to the charts alone.
        auto* row = qobject_cast<QBoxLayout*>(tab->layout());
        row->setStretch(0, charts ? 0 : 1);
        row->setStretch(1, charts ? 1 : 0);
    }
    // These two tables exist only with the charts and are hidden without them, so their width does
    // not change.
    ListView_Stat_SpentByYear->setFixedWidth(kTablesWidth);
    ListView_Stat_Reading->setFixedWidth(kTablesWidth);
    ListView_Stat_Reading->header()->resizeSection(0, kCaptionBesideChart);
    // The tab widget becomes either 420×340 or 860×460, and the dialog follows it.
    PageControl_Stat->setFixedSize(charts ? kWithCharts : kTablesOnly);
}

void TForm_Stat::FormShow()
{
    // Counts whichever tab is current when the form appears.
    showTab(PageControl_Stat->currentIndex());
}

// While the work runs, connection_ is still in use, so it is not reset here; countEnded resets it
// once it sees the form hidden.
void TForm_Stat::FormHide()
{
    // What is counted now is shown to no one.
    pendingTab_ = nullptr;
    if (work_.isRunning())
        work_.cancel();
    else
        connection_.reset();
}

// An index that matches no tab, such as -1, starts nothing.
void TForm_Stat::showTab(int index)
{
    QWidget* tab = PageControl_Stat->widget(index);
    if (tab == TabSheet_HowMany)
        TabSheet_HowManyShow();
    else if (tab == TabSheet_HowMuch)
        TabSheet_HowMuchShow();
    else if (tab == TabSheet_Onloan)
        TabSheet_OnloanShow();
}

void TForm_Stat::TabSheet_HowManyShow()
{
    startCount(TabSheet_HowMany);
}

void TForm_Stat::TabSheet_HowMuchShow()
{
    startCount(TabSheet_HowMuch);
}

void TForm_Stat::TabSheet_OnloanShow()
{
    startCount(TabSheet_Onloan);
}

void TForm_Stat::startCount(QWidget* tab)
{
    // The tab's tables and charts are empty until its count has ended.
    for (QTreeWidget* list : tab->findChildren<QTreeWidget*>()) {
        list->clear();
        list->setCursor(Qt::BusyCursor);
    }
    for (StatChart* chart : tab->findChildren<StatChart*>())
        chart->clear();
    if (tab == TabSheet_HowMuch)
        Label_Stat_Apart->clear();
    // The two long counts show their progress; the loan states' leave the bar alone.
    if (tab != TabSheet_Onloan) {
        // The bar shows kProgressSteps steps, and moveProgress scales the worker's position to
        // them.
        ProgressBar_Stat->setRange(0, kProgressSteps);
        ProgressBar_Stat->setValue(0);
        ProgressBar_Stat->show();
    }
    // Only one count runs at a time; if several tabs are picked during one cancellation, only the
    // last one is kept in pendingTab_ and counted.
    if (work_.isRunning()) {
        // Counted once the count under way has stopped.
        work_.cancel();
        pendingTab_ = tab;
        return;
    }
    launchCount(tab);
}

void TForm_Stat::launchCount(QWidget* tab)
{
    // countedTab_ is set before the work starts, so moveProgress and countEnded know which tab the
    // count belongs to.
    countedTab_ = tab;
    count_ = StatCount();
    // charts is captured by value, so toggling the box while this count runs does not change what
    // it counts.
    const bool charts = showsCharts();
    // The worker reads dates in a copy of the catalogue's forms of its own.
    std::optional<CatalogueFormats> formats;
    // Only the How Much count with charts reads buy dates; otherwise CountHowMuch gets nullptr and
    // builds no chart of years.
    if (charts && tab == TabSheet_HowMuch)
        formats = OpenCatalogueFormats();
    work_.start([this, tab, charts, formats](Context& work) {
        // The connection is opened lazily inside the work on the first count after a reset, and it
        // is kept for later counts while the form stays visible.
        if (!connection_)
            connection_ = OwnConnectionOf(CatalogueConnectionString());
        if (tab == TabSheet_HowMany)
            CountHowMany(*connection_, work, count_, charts);
        else if (tab == TabSheet_HowMuch)
            CountHowMuch(*connection_, work, count_, formats ? &*formats : nullptr);
        else
            CountOnloan(*connection_, work, count_, charts);
    });
}

void TForm_Stat::moveProgress(qint64 position, qint64 maximum)
{
    // Progress is ignored with no count under way, for the Onloan tab, and while a tab waits,
    // since the cancelled count's progress belongs to another tab.
    if (countedTab_ == nullptr || countedTab_ == TabSheet_Onloan || pendingTab_)
        return;
    // In steps of the whole, so that a large count does not spend its time painting.
    const qint64 whole = std::max<qint64>(maximum, 1);
    // For example, a position of 2500 out of 10000 gives 2500 × 100 / 10000 = 25; a maximum of 0
    // becomes 1, and the clamped position then gives 0.
    ProgressBar_Stat->setValue(static_cast<int>(std::clamp<qint64>(position, 0, whole) * kProgressSteps / whole));
}

void TForm_Stat::countEnded()
{
    // Clearing countedTab_ makes moveProgress ignore any progress that comes in after this point.
    QWidget* tab = std::exchange(countedTab_, nullptr);
    if (work_.cancelRequested()) {
        // Cancelled: nothing of it is shown, and a failure of it is no one's concern.
        try {
            // The failure is rethrown only to be dropped, so it does not surface later.
            work_.rethrow();
        } catch (...) {
        }
        // Partial results are thrown away, since whatever tab comes next starts from an empty
        // count.
        count_ = StatCount();
        QWidget* next = std::exchange(pendingTab_, nullptr);
        // If the next tab is the same tab, its tables keep the busy cursor, because its new count
        // starts at once.
        if (next != tab)
            for (QTreeWidget* list : tab->findChildren<QTreeWidget*>())
                list->unsetCursor();
        // The bar is hidden only when this tab used it and no waiting How Many or How Much count
        // needs it; for example, a How Much count cancelled for Onloan hides it.
        if (tab != TabSheet_Onloan && (!next || next == TabSheet_Onloan))
            ProgressBar_Stat->hide();
        if (next)
            launchCount(next);
        else if (!isVisible())
            connection_.reset();
        return;
    }
    // All rows at once: a catalogue of thousands of categories fills its
    // table in one step.
    const StatCount count = std::exchange(count_, StatCount());
    QTreeWidget* list = tab == TabSheet_HowMany   ? ListView_Stat_HowMany
                        : tab == TabSheet_HowMuch ? ListView_Stat_HowMuch
                                                  : ListView_Stat_Onloan;
    std::vector<QStringList> rows;
    rows.reserve(count.rows.size());
    for (const auto& [caption, value] : count.rows)
        rows.push_back({caption, value});
    FillTable(list, rows);
    // The charts show what was counted whole; one whose count failed stays blank.
    if (count.charted) {
        if (tab == TabSheet_HowMany) {
            Chart_Stat_HowMany->setValues(count.chart);
        } else if (tab == TabSheet_HowMuch) {
            Chart_Stat_HowMuch->setValues(count.chart);
            // moreRows belongs to the spent-per-year table here and to the reading table on the
            // Onloan tab.
            FillTable(ListView_Stat_SpentByYear, count.moreRows);
            Label_Stat_Apart->setText(count.apart);
        } else {
            Chart_Stat_Onloan->setValues(count.chart);
            Chart_Stat_Reading->setValues(count.secondChart);
            FillTable(ListView_Stat_Reading, count.moreRows);
        }
    }
    for (QTreeWidget* table : tab->findChildren<QTreeWidget*>())
        table->unsetCursor();
    if (tab != TabSheet_Onloan)
        ProgressBar_Stat->hide();
    if (!isVisible())
        connection_.reset();
    // The failure, if any, is raised only after the rows counted before it have been shown, and it
    // goes through Guarded.
    Guarded([this] { work_.rethrow(); });
}

void TForm_Stat::Button_CloseClick()
{
    // Closes the dialog as accepted.
    accept();
}
