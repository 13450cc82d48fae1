#include "search_stats/statform.h"

#include "common/error_report.h"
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
#include <cstring>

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

QTreeWidgetItem* AddRow(QTreeWidget* list, const QString& caption)
{
    auto* row = new QTreeWidgetItem({caption});
    list->addTopLevelItem(row);
    return row;
}

void AddRow(QTreeWidget* list, const QString& caption, const QString& value)
{
    SetValue(AddRow(list, caption), value);
}

// Closes the datasets and hides the progress bar when a count ends early.
template <typename Count>
void Counting(QProgressBar* progress, std::initializer_list<Dataset*> datasets, Count count)
{
    try {
        count();
    } catch (...) {
        for (Dataset* dataset : datasets)
            dataset->close();
        progress->hide();
        throw;
    }
}

} // namespace

TForm_Stat::TForm_Stat(QWidget* parent)
    : DialogForm(parent), ADO_Stat1(CatalogueConnectionString()), ADO_Stat2(CatalogueConnectionString())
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
}

void TForm_Stat::FormShow()
{
    showTab(PageControl_Stat->currentIndex());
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

void TForm_Stat::startProgress(int maximum)
{
    ProgressBar_Stat->setRange(0, maximum);
    ProgressBar_Stat->setValue(0);
}

void TForm_Stat::moveProgress(int position, int maximum)
{
    if (position % std::max(1, maximum / kProgressSteps) != 0)
        return;
    ProgressBar_Stat->setValue(position);
    ProgressBar_Stat->repaint();
}

void TForm_Stat::TabSheet_HowManyShow()
{
    ProgressBar_Stat->show();
    ListView_Stat_HowMany->clear();
    Counting(ProgressBar_Stat, {&ADO_Stat1, &ADO_Stat2}, [this] {
        ADO_Stat1.setCommandText(QStringLiteral("select * from Category"));
        ADO_Stat1.open();
        const int count = ADO_Stat1.recordCount();
        startProgress(count);
        const Field name = ADO_Stat1.fieldByName(QStringLiteral("Category_Name"));
        const Field key = ADO_Stat1.fieldByName(QStringLiteral("Category_ID"));
        for (int i = 0; i < count; ++i) {
            // Only the books filed in the category itself, not in its sub-categories.
            QTreeWidgetItem* row = AddRow(ListView_Stat_HowMany, name.asString());
            ADO_Stat2.setCommandText(QStringLiteral("select * from Book where Book_Category_ID=?1"));
            ADO_Stat2.setParameter(1, key.asString());
            ADO_Stat2.open();
            SetValue(row, QString::number(ADO_Stat2.recordCount()));
            ADO_Stat2.close();
            moveProgress(i, count);
            ADO_Stat1.next();
        }
        ADO_Stat2.setCommandText(QStringLiteral("select * from Book"));
        ADO_Stat2.open();
        AddRow(ListView_Stat_HowMany, QStringLiteral("Total Number"), QString::number(ADO_Stat2.recordCount()));
        ADO_Stat2.close();
        ADO_Stat1.close();
    });
    ProgressBar_Stat->hide();
}

void TForm_Stat::TabSheet_HowMuchShow()
{
    ProgressBar_Stat->show();
    ListView_Stat_HowMuch->clear();
    Counting(ProgressBar_Stat, {&ADO_Stat1}, [this] {
        // Sums exact to the cent: a large collection keeps its cents.
        PriceSum price;
        PriceSum buyPrice;
        ADO_Stat1.setCommandText(QStringLiteral("select * from Book"));
        ADO_Stat1.open();
        const int books = ADO_Stat1.recordCount();
        startProgress(books);
        AddRow(ListView_Stat_HowMuch, QStringLiteral("Book Count"), QString::number(books));
        AddRow(ListView_Stat_HowMuch, QString(), QString());
        const Field priceField = ADO_Stat1.fieldByName(QStringLiteral("Book_Price"));
        const Field buyPriceField = ADO_Stat1.fieldByName(QStringLiteral("Book_BuyPrice"));
        for (int i = 0; i < books; ++i) {
            // An empty price adds nothing, but its book still counts in the averages.
            price.add(priceField.asString());
            buyPrice.add(buyPriceField.asString());
            moveProgress(i, books);
            ADO_Stat1.next();
        }
        const QString none = QStringLiteral("NAN");
        AddRow(ListView_Stat_HowMuch, QStringLiteral("Cost    (Price)"), price.total());
        AddRow(ListView_Stat_HowMuch, QStringLiteral("Average (Price)"), books < 1 ? none : price.average(books));
        AddRow(ListView_Stat_HowMuch, QString(), QString());
        AddRow(ListView_Stat_HowMuch, QStringLiteral("Cost    (Buy Price)"), buyPrice.total());
        AddRow(ListView_Stat_HowMuch, QStringLiteral("Average (Buy Price)"), books < 1 ? none : buyPrice.average(books));
        ADO_Stat1.close();
    });
    ProgressBar_Stat->hide();
}

void TForm_Stat::TabSheet_OnloanShow()
{
    ListView_Stat_Onloan->clear();
    // The books in each loan state, then all of them.
    for (const char* caption : {kLoanNone, kLoanIn, kLoanOut, "Total Number"}) {
        QTreeWidgetItem* row = AddRow(ListView_Stat_Onloan, QLatin1String(caption));
        if (std::strcmp(caption, "Total Number") == 0) {
            ADO_Stat1.setCommandText(QStringLiteral("select * from Book"));
        } else {
            ADO_Stat1.setCommandText(QStringLiteral("select * from Book where Book_Onloan=?1"));
            ADO_Stat1.setParameter(1, QLatin1String(caption));
        }
        ADO_Stat1.open();
        SetValue(row, QString::number(ADO_Stat1.recordCount()));
        ADO_Stat1.close();
    }
}

void TForm_Stat::Button_CloseClick()
{
    accept();
}
