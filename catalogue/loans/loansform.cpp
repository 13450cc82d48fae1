#include "loans/loansform.h"

#include "common/error_report.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/vocabularies.h"
#include "main_window/catalogue_window.h"
#include "widgets/user_settings.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <set>
#include <unordered_set>

TForm_Loans* Form_Loans = nullptr;

namespace {

constexpr int kKeyRole = Qt::UserRole;       // the book's key, on the title
constexpr int kOrderRole = Qt::UserRole + 1; // what the date and days sort by

// A row that sorts its date and days as dates and numbers (a loan date that
// does not read goes first, as the oldest), its texts as the user's language
// orders them.
class LoanItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == TForm_Loans::ColDate || column == TForm_Loans::ColDays) {
            const QVariant mine = data(column, kOrderRole);
            const QVariant theirs = other.data(column, kOrderRole);
            if (mine.isValid() != theirs.isValid())
                return !mine.isValid();
            if (mine.isValid() && mine != theirs)
                return column == TForm_Loans::ColDate ? mine.toDate() < theirs.toDate()
                                                      : mine.toLongLong() < theirs.toLongLong();
        }
        return QString::localeAwareCompare(text(column), other.text(column)) < 0;
    }
};

QTreeWidget* MakeList(QWidget* tab, const char* name)
{
    auto* list = new QTreeWidget(tab);
    list->setObjectName(QLatin1String(name));
    list->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Author"), QStringLiteral("Friend"),
                           QStringLiteral("Loan Date"), QStringLiteral("Days")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(true);
    list->sortByColumn(TForm_Loans::ColDays, Qt::DescendingOrder);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(TForm_Loans::ColTitle, QHeaderView::Stretch);
    list->setColumnWidth(TForm_Loans::ColAuthor, 150);
    list->setColumnWidth(TForm_Loans::ColFriend, 110);
    list->setColumnWidth(TForm_Loans::ColDate, 90);
    list->setColumnWidth(TForm_Loans::ColDays, 70);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list);
    return list;
}

} // namespace

TForm_Loans::TForm_Loans(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("Form_Loans"));
    setWindowTitle(QStringLiteral("Loans"));
    resize(720, 460);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* friendLabel = new QLabel(QStringLiteral("Friend:"), this);
    ComboBox_LoanFriend = new QComboBox(this);
    ComboBox_LoanFriend->setObjectName(QStringLiteral("ComboBox_LoanFriend"));
    ComboBox_LoanFriend->setMinimumContentsLength(16);
    ComboBox_LoanFriend->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    friendLabel->setBuddy(ComboBox_LoanFriend);
    auto* overdueLabel = new QLabel(QStringLiteral("Overdue after:"), this);
    SpinBox_OverdueDays = new QSpinBox(this);
    SpinBox_OverdueDays->setObjectName(QStringLiteral("SpinBox_OverdueDays"));
    SpinBox_OverdueDays->setRange(1, 36500);
    SpinBox_OverdueDays->setSuffix(QStringLiteral(" days"));
    overdueLabel->setBuddy(SpinBox_OverdueDays);
    top->addWidget(friendLabel);
    top->addWidget(ComboBox_LoanFriend);
    top->addStretch(1);
    top->addWidget(overdueLabel);
    top->addWidget(SpinBox_OverdueDays);
    layout->addLayout(top);

    PageControl_Loans = new QTabWidget(this);
    PageControl_Loans->setObjectName(QStringLiteral("PageControl_Loans"));
    TabSheet_LentOut = new QWidget(PageControl_Loans);
    TabSheet_LentOut->setObjectName(QStringLiteral("TabSheet_LentOut"));
    TabSheet_Borrowed = new QWidget(PageControl_Loans);
    TabSheet_Borrowed->setObjectName(QStringLiteral("TabSheet_Borrowed"));
    PageControl_Loans->addTab(TabSheet_LentOut, QStringLiteral("Lent out"));
    PageControl_Loans->addTab(TabSheet_Borrowed, QStringLiteral("Borrowed"));
    ListView_LentOut = MakeList(TabSheet_LentOut, "ListView_LentOut");
    ListView_Borrowed = MakeList(TabSheet_Borrowed, "ListView_Borrowed");
    layout->addWidget(PageControl_Loans, 1);

    Label_OtherLoanStates = new QLabel(this);
    Label_OtherLoanStates->setObjectName(QStringLiteral("Label_OtherLoanStates"));
    Label_OtherLoanStates->setWordWrap(true);
    layout->addWidget(Label_OtherLoanStates);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    Button_Returned = new QPushButton(QStringLiteral("Returned"), this);
    Button_Returned->setObjectName(QStringLiteral("Button_Returned"));
    Button_Returned->setToolTip(
        QStringLiteral("The selected books are back: their loan state becomes \"%1\"").arg(QLatin1String(kLoanNone)));
    Button_LoansClose = new QPushButton(QIcon(QStringLiteral(":/icons/close.png")), QStringLiteral("Close"), this);
    Button_LoansClose->setObjectName(QStringLiteral("Button_LoansClose"));
    bottom->addWidget(Button_Returned);
    bottom->addWidget(Button_LoansClose);
    layout->addLayout(bottom);
    noDefaultButton();

    connect(ComboBox_LoanFriend, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { ComboBox_LoanFriendChange(); }); });
    connect(SpinBox_OverdueDays, &QSpinBox::valueChanged, this,
            [this] { Guarded([this] { SpinBox_OverdueDaysChange(); }); });
    connect(Button_Returned, &QPushButton::clicked, this, [this] { Guarded([this] { Button_ReturnedClick(); }); });
    connect(Button_LoansClose, &QPushButton::clicked, this, [this] { Guarded([this] { Button_LoansCloseClick(); }); });
    connect(PageControl_Loans, &QTabWidget::currentChanged, this, [this] { updateReturned(); });
    for (QTreeWidget* list : {ListView_LentOut, ListView_Borrowed})
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { updateReturned(); });
}

void TForm_Loans::FormShow()
{
    {
        const QSignalBlocker quiet(SpinBox_OverdueDays);
        bool read = false;
        const int days = UserSettings().value(QLatin1String(kOverdueSetting)).toInt(&read);
        SpinBox_OverdueDays->setValue(read && days >= 1 ? days : kDefaultOverdueDays);
    }
    const QDate today = FixedToday.isValid() ? FixedToday : QDate::currentDate();
    loans_ = ReadLoans(*SharedConnectionOf(CatalogueConnectionString()), today);

    // The friends of the loans, in the user's language's order; the one
    // chosen before stays chosen while it has loans.
    const QString chosen = ComboBox_LoanFriend->currentIndex() > 0 ? ComboBox_LoanFriend->currentText() : QString();
    std::set<QString> names;
    for (const auto* rows : {&loans_.lentOut, &loans_.borrowed})
        for (const LoanRow& row : *rows)
            names.insert(row.friendName);
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    {
        const QSignalBlocker quiet(ComboBox_LoanFriend);
        ComboBox_LoanFriend->clear();
        ComboBox_LoanFriend->addItem(QStringLiteral("(all friends)"));
        for (const QString& name : sorted) {
            ComboBox_LoanFriend->addItem(name.isEmpty() ? QStringLiteral("(no friend given)") : name, name);
            if (!chosen.isEmpty() && name == chosen)
                ComboBox_LoanFriend->setCurrentIndex(ComboBox_LoanFriend->count() - 1);
        }
    }

    if (loans_.otherStates > 0) {
        Label_OtherLoanStates->setText(
            QStringLiteral("%1 more %2 a loan state of %3 own, neither \"%4\" nor \"%5\"; %6 not listed.")
                .arg(QLocale().toString(loans_.otherStates))
                .arg(loans_.otherStates == 1 ? QStringLiteral("book has") : QStringLiteral("books have"),
                     loans_.otherStates == 1 ? QStringLiteral("its") : QStringLiteral("their"), QLatin1String(kLoanOut),
                     QLatin1String(kLoanIn),
                     loans_.otherStates == 1 ? QStringLiteral("it is") : QStringLiteral("they are")));
        Label_OtherLoanStates->show();
    } else {
        Label_OtherLoanStates->clear();
        Label_OtherLoanStates->hide();
    }
    fillLists();
}

void TForm_Loans::fillLists()
{
    const bool all = ComboBox_LoanFriend->currentIndex() <= 0;
    const QString chosen = ComboBox_LoanFriend->currentData().toString();
    const QLocale locale;
    for (const auto& [list, rows] :
         {std::pair{ListView_LentOut, &loans_.lentOut}, std::pair{ListView_Borrowed, &loans_.borrowed}}) {
        list->setSortingEnabled(false);
        list->clear();
        QList<QTreeWidgetItem*> items;
        for (const LoanRow& row : *rows) {
            if (!all && row.friendName != chosen)
                continue;
            auto* item = new LoanItem;
            item->setText(ColTitle, row.title);
            item->setData(ColTitle, kKeyRole, row.book);
            item->setText(ColAuthor, row.author);
            item->setText(ColFriend, row.friendName);
            if (row.date) {
                item->setText(ColDate, locale.toString(*row.date, QLocale::ShortFormat));
                item->setData(ColDate, kOrderRole, *row.date);
            } else {
                item->setText(ColDate, row.storedDate);
                item->setToolTip(
                    ColDate, QStringLiteral("The loan date \"%1\" is no date that can be read").arg(row.storedDate));
            }
            if (row.days) {
                item->setText(ColDays, locale.toString(*row.days));
                item->setData(ColDays, kOrderRole, *row.days);
                item->setTextAlignment(ColDays, Qt::AlignRight | Qt::AlignVCenter);
            }
            items.push_back(item);
        }
        list->addTopLevelItems(items);
        // The tab says how many it lists.
        const int tab = PageControl_Loans->indexOf(list->parentWidget());
        PageControl_Loans->setTabToolTip(
            tab, QStringLiteral("%1 %2").arg(locale.toString(items.size()),
                                             items.size() == 1 ? QStringLiteral("book") : QStringLiteral("books")));
    }
    markOverdue();
    for (QTreeWidget* list : {ListView_LentOut, ListView_Borrowed})
        list->setSortingEnabled(true);
    updateReturned();
}

void TForm_Loans::markOverdue()
{
    const int limit = SpinBox_OverdueDays->value();
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (QTreeWidget* list : {ListView_LentOut, ListView_Borrowed}) {
        // A sorted list would sort itself again at every change of a row.
        const bool sorted = list->isSortingEnabled();
        list->setSortingEnabled(false);
        const auto resort = qScopeGuard([list, sorted] { list->setSortingEnabled(sorted); });
        QFont plain = list->font();
        QFont bold = plain;
        bold.setBold(true);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            const QVariant days = item->data(ColDays, kOrderRole);
            const bool overdue = days.isValid() && days.toLongLong() > limit;
            for (int column = 0; column < ColumnCount; ++column)
                item->setFont(column, overdue ? bold : plain);
            item->setIcon(ColDays, overdue ? warning : QIcon());
            const QString said =
                overdue ? QStringLiteral("%1 days, overdue (more than %2)").arg(days.toLongLong()).arg(limit)
                        : QString();
            item->setToolTip(ColDays, said);
            item->setData(ColDays, Qt::AccessibleTextRole, overdue ? said : QVariant());
        }
    }
}

void TForm_Loans::ComboBox_LoanFriendChange()
{
    fillLists();
}

void TForm_Loans::SpinBox_OverdueDaysChange()
{
    UserSettings().setValue(QLatin1String(kOverdueSetting), SpinBox_OverdueDays->value());
    markOverdue();
}

QTreeWidget* TForm_Loans::currentList() const
{
    return PageControl_Loans->currentWidget() == TabSheet_Borrowed ? ListView_Borrowed : ListView_LentOut;
}

void TForm_Loans::updateReturned()
{
    Button_Returned->setEnabled(!currentList()->selectedItems().isEmpty());
}

void TForm_Loans::Button_ReturnedClick()
{
    std::vector<qint64> books;
    std::unordered_set<std::string> keys;
    for (const QTreeWidgetItem* item : currentList()->selectedItems()) {
        const qint64 book = item->data(ColTitle, kKeyRole).toLongLong();
        books.push_back(book);
        keys.insert(std::to_string(book));
    }
    if (books.empty())
        return;
    MarkReturned(SharedConnectionOf(CatalogueConnectionString()), books);
    if (MainWindowExists())
        MainWindow().LoansChanged(keys, QLatin1String(kLoanNone), std::nullopt);
    FormShow();
}

void TForm_Loans::Button_LoansCloseClick()
{
    close();
}
