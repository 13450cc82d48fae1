#include "search_stats/statform.h"

#include "common/error_report.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/money.h"
#include "database/vocabularies.h"
#include "widgets/header_band.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

TForm_Stat* Form_Stat = nullptr;

namespace {

// How often the progress bar moves while a table is counted.
constexpr int kProgressSteps = 100;

// Values stand right-aligned, so that counts and amounts line up.
constexpr Qt::Alignment kValueAlignment = Qt::AlignRight | Qt::AlignVCenter;

QTreeWidget* MakeList(QWidget* tab, const char* name, const char* first, const char* second)
{
    auto* list = new QTreeWidget(tab);
    list->setObjectName(QLatin1String(name));
    list->setColumnCount(2);
    list->setHeaderLabels({QLatin1String(first), QLatin1String(second)});
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAllColumnsShowFocus(true);
    list->header()->setSectionsMovable(false);
    list->header()->setSectionsClickable(false);
    list->headerItem()->setTextAlignment(1, kValueAlignment);
    list->header()->resizeSection(0, 280);
    list->header()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    return list;
}

void SetValue(QTreeWidgetItem* row, const QString& value)
{
    row->setText(1, value);
    row->setTextAlignment(1, kValueAlignment);
}

using StatRow = TForm_Stat::StatRow;
using Context = BackgroundWork::Context;

qint64 CountOf(Connection& connection, const QString& sql, const QString& value = QString())
{
    Statement count(connection, sql);
    if (!value.isNull())
        count.bindText(1, value.toUtf8());
    return count.step() ? count.columnInt64(0) : 0;
}

// The counts, on the worker. Each adds its rows to `rows` as it goes: what
// was counted before a failure stays. The rows are those of the statements
// "select * from <table> [where ...]" the counts stand for, in their order.

void CountHowMany(Connection& connection, Context& work, std::vector<StatRow>& rows)
{
    std::vector<std::pair<QString, QString>> categories; // name, key as stored text
    {
        Statement category(connection,
                           QStringLiteral("SELECT Category_Name, Category_ID FROM Category ORDER BY rowid"));
        while (category.step())
            categories.emplace_back(category.columnString(0), category.columnString(1));
    }
    const auto count = static_cast<qint64>(categories.size());
    work.progress(0, count);
    for (qint64 i = 0; i < count; ++i) {
        if (work.cancelRequested())
            return;
        // Only the books filed in the category itself, not in its sub-categories.
        const auto& [name, key] = categories[static_cast<std::size_t>(i)];
        rows.emplace_back(
            name, QString::number(
                      CountOf(connection, QStringLiteral("SELECT count(*) FROM Book WHERE Book_Category_ID=?1"), key)));
        work.progress(i + 1, count);
    }
    rows.emplace_back(QStringLiteral("Total Number"),
                      QString::number(CountOf(connection, QStringLiteral("SELECT count(*) FROM Book"))));
}

void CountHowMuch(Connection& connection, Context& work, std::vector<StatRow>& rows)
{
    // Sums exact to the cent: a large collection keeps its cents.
    PriceSum price;
    PriceSum buyPrice;
    const qint64 books = CountOf(connection, QStringLiteral("SELECT count(*) FROM Book"));
    work.progress(0, books);
    rows.emplace_back(QStringLiteral("Book Count"), QString::number(books));
    rows.emplace_back(QString(), QString());
    Statement book(connection, QStringLiteral("SELECT Book_Price, Book_BuyPrice FROM Book ORDER BY rowid"));
    for (qint64 i = 0; i < books && book.step(); ++i) {
        // An empty price adds nothing, but its book still counts in the averages.
        price.add(book.columnString(0));
        buyPrice.add(book.columnString(1));
        if (i % 1000 == 999) {
            if (work.cancelRequested())
                return;
            work.progress(i + 1, books);
        }
    }
    const QString none = QStringLiteral("NAN");
    rows.emplace_back(QStringLiteral("Cost    (Price)"), price.total());
    rows.emplace_back(QStringLiteral("Average (Price)"), books < 1 ? none : price.average(books));
    rows.emplace_back(QString(), QString());
    rows.emplace_back(QStringLiteral("Cost    (Buy Price)"), buyPrice.total());
    rows.emplace_back(QStringLiteral("Average (Buy Price)"), books < 1 ? none : buyPrice.average(books));
}

void CountOnloan(Connection& connection, Context& work, std::vector<StatRow>& rows)
{
    // The books in each loan state, then all of them.
    for (const char* caption : {kLoanNone, kLoanIn, kLoanOut}) {
        if (work.cancelRequested())
            return;
        rows.emplace_back(
            QLatin1String(caption),
            QString::number(CountOf(connection, QStringLiteral("SELECT count(*) FROM Book WHERE Book_Onloan=?1"),
                                    QLatin1String(caption))));
    }
    rows.emplace_back(QStringLiteral("Total Number"),
                      QString::number(CountOf(connection, QStringLiteral("SELECT count(*) FROM Book"))));
}

} // namespace

TForm_Stat::TForm_Stat(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("Form_Stat"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(8);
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
    PageControl_Stat->setFixedSize(420, 340);
    auto makeTab = [this](const char* name, const char* caption) {
        auto* tab = new QWidget(PageControl_Stat);
        tab->setObjectName(QLatin1String(name));
        PageControl_Stat->addTab(tab, QLatin1String(caption));
        return tab;
    };
    TabSheet_HowMany = makeTab("TabSheet_HowMany", "How Many");
    TabSheet_HowMuch = makeTab("TabSheet_HowMuch", "How Much");
    TabSheet_Onloan = makeTab("TabSheet_Onloan", "Onloan");
    ListView_Stat_HowMany = MakeList(TabSheet_HowMany, "ListView_Stat_HowMany", "Category", "How Number");
    ListView_Stat_HowMuch = MakeList(TabSheet_HowMuch, "ListView_Stat_HowMuch", "Items", "How Much");
    ListView_Stat_Onloan = MakeList(TabSheet_Onloan, "ListView_Stat_Onloan", "Items", "Count");
    PageControl_Stat->setCurrentWidget(TabSheet_HowMany);
    auto* pages = new QHBoxLayout;
    pages->setContentsMargins(12, 0, 12, 0);
    pages->addWidget(PageControl_Stat);
    layout->addLayout(pages);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 0, 12, 0);
    bottom->setSpacing(8);
    ProgressBar_Stat = new QProgressBar(this);
    ProgressBar_Stat->setObjectName(QStringLiteral("ProgressBar_Stat"));
    ProgressBar_Stat->setRange(0, 100);
    ProgressBar_Stat->setValue(0);
    ProgressBar_Stat->setTextVisible(false);
    QSizePolicy keepPlace = ProgressBar_Stat->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    ProgressBar_Stat->setSizePolicy(keepPlace);
    Button_Close = new QPushButton(QIcon(QStringLiteral(":/icons/close.png")), QStringLiteral("Close"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    bottom->addWidget(ProgressBar_Stat, 1);
    bottom->addWidget(Button_Close);
    layout->addLayout(bottom);
    noDefaultButton();

    connect(PageControl_Stat, &QTabWidget::currentChanged, this, [this](int index) {
        // A tab comes into view only while the form is shown.
        if (isVisible())
            Guarded([this, index] { showTab(index); });
    });
    connect(Button_Close, &QPushButton::clicked, this, [this] { Guarded([this] { Button_CloseClick(); }); });
    connect(&work_, &BackgroundWork::progressed, this, &TForm_Stat::moveProgress);
    connect(&work_, &BackgroundWork::finished, this, [this] { countEnded(); });
}

void TForm_Stat::FormShow()
{
    showTab(PageControl_Stat->currentIndex());
}

void TForm_Stat::FormHide()
{
    // What is counted now is shown to no one.
    pendingTab_ = nullptr;
    if (work_.isRunning())
        work_.cancel();
    else
        connection_.reset();
}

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
    QTreeWidget* list = tab->findChild<QTreeWidget*>();
    list->clear();
    list->setCursor(Qt::BusyCursor);
    // The two long counts show their progress; the loan states' leave the bar alone.
    if (tab != TabSheet_Onloan) {
        ProgressBar_Stat->setRange(0, kProgressSteps);
        ProgressBar_Stat->setValue(0);
        ProgressBar_Stat->show();
    }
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
    countedTab_ = tab;
    rows_.clear();
    auto count = tab == TabSheet_HowMany ? &CountHowMany : tab == TabSheet_HowMuch ? &CountHowMuch : &CountOnloan;
    work_.start([this, count](Context& work) {
        if (!connection_)
            connection_ = OwnConnectionOf(CatalogueConnectionString());
        count(*connection_, work, rows_);
    });
}

void TForm_Stat::moveProgress(qint64 position, qint64 maximum)
{
    if (countedTab_ == nullptr || countedTab_ == TabSheet_Onloan || pendingTab_)
        return;
    // In steps of the whole, so that a large count does not spend its time painting.
    const qint64 whole = std::max<qint64>(maximum, 1);
    ProgressBar_Stat->setValue(static_cast<int>(std::clamp<qint64>(position, 0, whole) * kProgressSteps / whole));
}

void TForm_Stat::countEnded()
{
    QWidget* tab = std::exchange(countedTab_, nullptr);
    if (work_.cancelRequested()) {
        // Cancelled: nothing of it is shown, and a failure of it is no one's concern.
        try {
            work_.rethrow();
        } catch (...) {
        }
        rows_.clear();
        QWidget* next = std::exchange(pendingTab_, nullptr);
        if (next != tab)
            tab->findChild<QTreeWidget*>()->unsetCursor();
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
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(rows_.size()));
    for (const auto& [caption, value] : rows_) {
        auto* row = new QTreeWidgetItem({caption});
        SetValue(row, value);
        rows << row;
    }
    rows_.clear();
    QTreeWidget* list = tab->findChild<QTreeWidget*>();
    list->addTopLevelItems(rows);
    list->unsetCursor();
    if (tab != TabSheet_Onloan)
        ProgressBar_Stat->hide();
    if (!isVisible())
        connection_.reset();
    Guarded([this] { work_.rethrow(); });
}

void TForm_Stat::Button_CloseClick()
{
    accept();
}
